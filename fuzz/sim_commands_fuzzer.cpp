// Fuzzes the simulated instrument's command parser through a session of the
// "@sim" backend. The first input byte is a separator: the rest is split at
// it into messages, each one write with END, each followed by a read that
// takes whatever reply it produced. The instrument starts each input at
// power-on; whatever it accepted must stay inside its ranges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/timing.h"
#include "visa/visa.h"
#include "visa/sim_backend.h"

namespace {

using namespace vq::visa;

bool Prepare() {
    setenv("VQ4210_VISA", "@sim", 1);
    vq::timing::SetDelayHandler([](double) {});
    return true;
}

void CheckInvariants(const vq::sim::Instrument &instrument) {
    if (instrument.errors().size() > 20) std::abort();
    for (const int number : {1, 2}) {
        const vq::sim::BasicWave &wave = instrument.channel(number).wave;
        if (!(wave.frequency >= 1e-6 && wave.frequency <= 50e6)) std::abort();
        if (!(wave.amplitude >= 0.004 && wave.amplitude <= 20)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool prepared = Prepare();
    if (!prepared || size == 0) return 0;
    vq::sim::Instrument &instrument = SimulatedInstrument(vq::sim::Model::VQ4220);
    instrument.Reset();

    ViSession rm = VI_NULL, session = VI_NULL;
    if (viOpenDefaultRM(&rm) != VI_SUCCESS) std::abort();
    if (viOpen(rm, kSimResource, VI_EXCLUSIVE_LOCK, 0, &session) != VI_SUCCESS) std::abort();
    viSetAttribute(session, VI_ATTR_TMO_VALUE, VI_TMO_IMMEDIATE);

    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const char separator = static_cast<char>(data[0]);
    static unsigned char reply[40000];
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find(separator, start), input.size());
        const std::string_view message = input.substr(start, end - start);
        viWrite(session, reinterpret_cast<const unsigned char *>(message.data()),
                static_cast<ViUInt32>(message.size()), nullptr);
        ViUInt32 received = 0;
        const ViStatus status = viRead(session, reply, sizeof reply, &received);
        if (status == VI_SUCCESS && (received == 0 || reply[received - 1] != '\n')) std::abort();
        CheckInvariants(instrument);
        start = end + 1;
    }
    viClose(rm);
    return 0;
}
