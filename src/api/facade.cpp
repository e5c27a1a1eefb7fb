// The 19 exported functions, each an operation of the default connection,
// under its lock and with nothing thrown crossing them.
#include "api/facade.h"

#include "api/barrier.h"
#include "arb/arb.h"
#include "modes/modes.h"
#include "vq4210-4220.h"
#include "waveform/waveform.h"

namespace vq {

// Initialising a function-local static is thread-safe, so simultaneous first calls make a single
// connection. Holding a pointer means that no destructor is registered for exit. If the
// construction throws, the static stays uninitialised and the next call tries again.
Connection &DefaultConnection() {
    static Connection *const connection = new Connection(Connection::RealChecks::AsTheFunctions);
    return *connection;
}

namespace {

// The connection is made inside the guard: even that may run out of memory.
template <typename Operation>
int OnDefault(Operation &&operation) {
    // The guard must be outside the lock: when an operation throws, the lock is released as the
    // stack unwinds, and only then does the guard turn the exception into a code. The operation
    // runs to its end inside this call, which is why the lambdas below may capture their
    // parameters by reference.
    return api::Guarded([&] { return api::Locked(DefaultConnection(), operation); });
}

}  // namespace
}  // namespace vq

using vq::Connection;
using vq::OnDefault;

// Only 0 or -1, whatever failed; and 0 from close, whatever VISA reports.
int VQ4210_CALL vq4210_init(void) {
    // Folds each nonzero result into -1, including the codes Guarded makes of an exception.
    return OnDefault([](Connection &c) { return c.Open(nullptr, nullptr); }) == 0 ? 0 : -1;
}

int VQ4210_CALL vq4210_close(void) {
    // Locked needs an int from its operation, so the comma drops what Close gives and yields 0.
    // The result of OnDefault is dropped as well, so even a caught exception leaves the return
    // value at 0.
    OnDefault([](Connection &c) { return c.Close(), 0; });
    return 0;
}

// As in the functions below, the result is passed on unchanged, so a caller can also receive
// VI_ERROR_ALLOC or VI_ERROR_SYSTEM_ERROR from the guard.
int VQ4210_CALL vq4210_ConfigMain(int channel, int func) {
    return OnDefault([&](Connection &c) { return vq::waveform::ConfigMain(c, channel, func); });
}

int VQ4210_CALL vq4210_MainFreq(int channel, double frequency) {
    return OnDefault([&](Connection &c) { return vq::waveform::MainFreq(c, channel, frequency); });
}

// The wave is handed on with the value because the amplitude of noise is a different quantity from
// that of the other waves.
int VQ4210_CALL vq4210_MainAmplitude(int channel, int wave, double amplitude) {
    return OnDefault([&](Connection &c) { return vq::waveform::MainAmplitude(c, channel, wave, amplitude); });
}

int VQ4210_CALL vq4210_MainOffset(int channel, int wave, double offset) {
    return OnDefault([&](Connection &c) { return vq::waveform::MainOffset(c, channel, wave, offset); });
}

int VQ4210_CALL vq4210_MainSym(int channel, int wave, double symetry) {
    return OnDefault([&](Connection &c) { return vq::waveform::MainSym(c, channel, wave, symetry); });
}

int VQ4210_CALL vq4210_MainPhase(int channel, double phase) {
    return OnDefault([&](Connection &c) { return vq::waveform::MainPhase(c, channel, phase); });
}

int VQ4210_CALL vq4210_ArbSelect(int channel, int numStore) {
    return OnDefault([&](Connection &c) { return vq::arb::ArbSelect(c, channel, numStore); });
}

// The parameters stand in the same order as in CheckModulation: arg in the place of the depth or
// phase deviation, freqA of the modulation frequency, freqB of the deviation or hop frequency.
int VQ4210_CALL vq4210_setModulation(int channel, int func, double arg, double freqA, double freqB, int shape,
                                     int src) {
    return OnDefault(
        [&](Connection &c) { return vq::modes::SetModulation(c, channel, func, arg, freqA, freqB, shape, src); });
}

int VQ4210_CALL vq4210_setSweep(int channel, double fStart, double fStop, double sTime, int src, int trig, int mode,
                                int direc) {
    return OnDefault(
        [&](Connection &c) { return vq::modes::SetSweep(c, channel, fStart, fStop, sTime, src, trig, mode, direc); });
}

int VQ4210_CALL vq4210_setBurst(int channel, int typeB, double phase, int src, double sDelay, int Edge, int nbCycl,
                                int Polar) {
    return OnDefault(
        [&](Connection &c) { return vq::modes::SetBurst(c, channel, typeB, phase, src, sDelay, Edge, nbCycl, Polar); });
}

int VQ4210_CALL vq4210_MainOut(int channel, int output) {
    return OnDefault([&](Connection &c) { return vq::waveform::MainOut(c, channel, output); });
}

int VQ4210_CALL vq4210_trigSweep(int channel) {
    return OnDefault([&](Connection &c) { return vq::modes::TrigSweep(c, channel); });
}

int VQ4210_CALL vq4210_trigBurst(int channel) {
    return OnDefault([&](Connection &c) { return vq::modes::TrigBurst(c, channel); });
}

// The name and the trace are passed on as raw pointers, untested at this level, and must stay
// valid until the call returns.
int VQ4210_CALL vq4210_ArbStores(int numStore, char *nameStore, double freq, double emf, double dc, int *tabTrace) {
    return OnDefault(
        [&](Connection &c) { return vq::arb::ArbStores(c, numStore, nameStore, freq, emf, dc, tabTrace); });
}

int VQ4210_CALL vq4210_ArbRecall(int numStore, int *tabTrace) {
    return OnDefault([&](Connection &c) { return vq::arb::ArbRecall(c, numStore, tabTrace); });
}

// The output pointers go on untested as well. The lock is held for the whole call, so another
// thread's call on this connection cannot come between the values read.
int VQ4210_CALL vq4210_Setup(int channel, int *function, double *freq, double *ampl, double *offset, double *phase,
                             double *duty, int *state) {
    return OnDefault([&](Connection &c) {
        return vq::waveform::Setup(c, channel, function, freq, ampl, offset, phase, duty, state);
    });
}

// Takes by value, in the same order, what vq4210_Setup hands back through its pointers.
int VQ4210_CALL vq4210_SendSetup(int channel, int func, double freq, double ampl, double offset, double phase,
                                 double duty, int state) {
    return OnDefault([&](Connection &c) {
        return vq::waveform::SendSetup(c, channel, func, freq, ampl, offset, phase, duty, state);
    });
}
