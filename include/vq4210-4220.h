/**
 * @file vq4210-4220.h
 * vq4210-4220: driver for the VQ4210 (25 MHz) and VQ4220 (50 MHz) two-channel
 * function and arbitrary waveform generators. Library libvq4210-4220
 * (vq4210-4220.dll on Windows).
 *
 * Every function returns a status:
 * - 0: success;
 * - positive: a VISA completion code, passed through (for example
 *   VI_SUCCESS_MAX_CNT, 0x3FFF0006, from a read that filled its count);
 * - -1 .. -8: an argument code: -k names the k-th argument that the function
 *   checks (listed at each function); nothing was sent;
 * - other negative: a VISA error status, passed through (VI_ERROR_TMO, ...).
 *
 * vq4210_init returns only 0 or -1, vq4210_close always 0.
 *
 * Every command, query and waveform block goes out whole: when the VISA
 * library's write takes fewer bytes than it was given, the rest follows in
 * further writes while each takes some; a write that takes none gives
 * VI_ERROR_IO (0xBFFF003E) and nothing more is written. The result of the
 * transfer is the status of its last write.
 *
 * Each query meets its own reply. A read that gives up before the end of its
 * reply (a time-out, an error, a reply longer than the read and 1 MiB more)
 * leaves the connection out of step: before its next query it reads away
 * whatever is still pending, in reads of a 50 ms time-out until one brings
 * nothing (at most 2 MiB, within 2 s), and then has the session's own
 * time-out back. A reply that opens with the header of another query's reply
 * (the BSWV or OUTP header of another channel or setting, such as "C2:BSWV"
 * for a query of "C1:OUTP?", or the WVDT header of another store) is read to
 * its end and dropped, and the next one read, at most 8 times. A function whose query gets no reply of its own within these bounds
 * fails with VI_ERROR_IO and writes none of its outputs; when the pending
 * bytes keep coming, it sends nothing. These reads go beyond one read per
 * query so that a late reply is never taken for the next query's.
 *
 * The connection is process-wide: call vq4210_init first and vq4210_close last,
 * from one thread at a time.
 *
 * Channels are 0 (first) and 1 (second). Reals are in SI units: hertz, volts
 * peak-to-peak for amplitudes, volts for offsets, degrees, percent, seconds.
 * They go out in fixed notation with six fraction digits, in the C locale
 * whatever the host's; zero always as "0.000000", also from -0.0 or a
 * negative value that rounds to it, since a parser may refuse "-0.000000".
 * The reals a function does not check (those of vq4210_setModulation,
 * vq4210_setSweep and vq4210_setBurst, and the store header's of
 * vq4210_ArbStores) go out as given, NaN as "nan" and the infinities as "inf"
 * and "-inf", which an instrument is not expected to take; the session API
 * (vq42xx.h) refuses them with their argument code instead.
 */
#ifndef VQ4210_4220_H
#define VQ4210_4220_H

/**
 * @def VQ4210_CALL
 * The calling convention of the functions: __stdcall on Windows, the
 * platform's own elsewhere.
 */
/**
 * @def VQ4210_API
 * Marks the functions that the library exports.
 */
#if defined(_WIN32)
#define VQ4210_CALL __stdcall
#define VQ4210_API
#elif defined(__GNUC__)
#define VQ4210_CALL
#define VQ4210_API __attribute__((visibility("default")))
#else
#define VQ4210_CALL
#define VQ4210_API
#endif

#include "vq4210-4220-codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Initialize ---------------------------------------------------------- */

/**
 * Opens and identifies the instrument.
 *
 * Finds the first USB instrument with manufacturer id 0xF4ED, opens it with an
 * exclusive lock, configures the session (line feed as termination character,
 * 1000 ms time-out), identifies the model from its *IDN? reply and sets the
 * frequency ceiling (25 MHz VQ4210, 50 MHz VQ4220). Returns 0, or -1 when no
 * instrument was found, opened or identified; then every session it opened is
 * closed again and the ceiling keeps its earlier value. When the VISA resource
 * manager does not open (no VISA library loads, for one), it returns -1 at
 * once: nothing is searched on a manager that is not there, and nothing is
 * left to close. The statuses of the session settings are not examined (a VISA library may not support some of
 * them). An identification reply longer than the 100 bytes searched is read to
 * its end and dropped; a reply carrying the header of a setup or store reply
 * is skipped (see the top of this file). Called while connected, it first
 * closes the earlier connection. Takes at least 0.3 s.
 *
 * @retval 0 the instrument is open and identified.
 * @retval -1 no instrument was found, opened or identified.
 */
VQ4210_API int VQ4210_CALL vq4210_init(void);

/* ---- Waveform ------------------------------------------------------------ */

/**
 * Selects the basic waveform type of a channel: func is a WaveType code, 0
 * SINE to 6 DC.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param func the waveform type, a vq4210_WaveType code.
 * @return the status of the write.
 * @retval -1 channel refused (0..1).
 * @retval -2 func refused (0..6).
 */
VQ4210_API int VQ4210_CALL vq4210_ConfigMain(int channel, int func);

/**
 * Sets the frequency, 1e-6 Hz up to the model's ceiling (25e6 VQ4210, 50e6
 * VQ4220); before a model has been identified by vq4210_init every frequency
 * is refused.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param frequency the frequency in hertz.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 frequency refused.
 */
VQ4210_API int VQ4210_CALL vq4210_MainFreq(int channel, double frequency);

/**
 * Sets the amplitude, 0.004 to 20 V peak-to-peak; with wave 4 (NOISE) the
 * noise standard deviation instead, 0.0005 to 20 V. wave, the type the channel
 * has, is not checked: any other value means an amplitude.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave the channel's waveform type, a vq4210_WaveType code.
 * @param amplitude volts peak-to-peak, or the noise standard deviation in volts.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 amplitude refused.
 */
VQ4210_API int VQ4210_CALL vq4210_MainAmplitude(int channel, int wave, double amplitude);

/**
 * Sets the offset, -10 to 10 V; with wave 4 (NOISE) the noise mean instead,
 * same range. wave is not checked.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave the channel's waveform type, a vq4210_WaveType code.
 * @param offset the offset, or the noise mean, in volts.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 offset refused.
 */
VQ4210_API int VQ4210_CALL vq4210_MainOffset(int channel, int wave, double offset);

/**
 * Sets the duty cycle of a square (wave 1) or pulse (wave 3), or the symmetry
 * of a ramp (wave 2), 20 to 80 percent.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave VQ4210_WAVE_SQUARE, VQ4210_WAVE_RAMP or VQ4210_WAVE_PULSE.
 * @param symetry the duty cycle or the symmetry in percent.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 wave refused (1..3).
 * @retval -3 symetry refused.
 */
VQ4210_API int VQ4210_CALL vq4210_MainSym(int channel, int wave, double symetry);

/**
 * Sets the phase, 0 to 360 degrees.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param phase the phase in degrees.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 phase refused.
 */
VQ4210_API int VQ4210_CALL vq4210_MainPhase(int channel, double phase);

/**
 * Selects by index (2 to 59, sent unchanged) the arbitrary waveform of a
 * channel. The channel is checked first.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param numStore the waveform index; 50 to 59 are the user stores 1 to 10.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 numStore refused.
 */
VQ4210_API int VQ4210_CALL vq4210_ArbSelect(int channel, int numStore);

/**
 * Switches the modulation of `channel` off (func VQ4210_MOD_OFF), or on with
 * one of the six ModulationType values and that type's settings: arg is the AM
 * depth or the PM deviation; freqA the modulating frequency (AM, DSB-AM, FM, PM)
 * or the keying frequency (ASK, FSK); freqB the FM deviation or the FSK hop
 * frequency; shape the modulating waveform (ModulationShape; AM, DSB-AM, FM and
 * PM only); src the source (TriggerSource). Reals are sent as given, unchecked
 * (see the top of this file for NaN and infinities).
 * Sends the state command, then, when on, the type's parameter command whatever
 * the first write returned. Returns the state command's error when its write
 * failed, else the status of the last write.
 * Argument codes: -1 channel, -2 func, -3 shape, -4 src. shape and src are
 * checked only where the type sends them; otherwise they may hold anything.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param func VQ4210_MOD_OFF, or the modulation type (vq4210_ModulationType).
 * @param arg the AM depth in percent or the PM deviation in degrees.
 * @param freqA the modulating or keying frequency in hertz.
 * @param freqB the FM deviation or the FSK hop frequency in hertz.
 * @param shape the modulating waveform, a vq4210_ModulationShape code.
 * @param src the modulation source, a vq4210_TriggerSource code.
 * @return the state command's error when its write failed, else the status
 *         of the last write.
 * @retval -1 channel refused.
 * @retval -2 func refused.
 * @retval -3 shape refused.
 * @retval -4 src refused.
 */
VQ4210_API int VQ4210_CALL vq4210_setModulation(int channel, int func, double arg, double freqA, double freqB, int shape, int src);

/**
 * Switches the frequency sweep of `channel` on, from fStart to fStop hertz in
 * sTime seconds, with trigger source src (TriggerSource), the TRMD switch trig
 * (SwitchState), the law mode (SweepMode) and the direction direc
 * (SweepDirection). Reals are sent as given, unchecked (see the top of this
 * file for NaN and infinities). One write; returns its
 * status.
 * Argument codes: -1 channel, -2 src, -3 trig, -4 mode, -5 direc.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param fStart the start frequency in hertz.
 * @param fStop the stop frequency in hertz.
 * @param sTime the sweep time in seconds.
 * @param src the trigger source, a vq4210_TriggerSource code.
 * @param trig the TRMD switch, a vq4210_SwitchState code.
 * @param mode the sweep law, a vq4210_SweepMode code.
 * @param direc the sweep direction, a vq4210_SweepDirection code.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 src refused.
 * @retval -3 trig refused.
 * @retval -4 mode refused.
 * @retval -5 direc refused.
 */
VQ4210_API int VQ4210_CALL vq4210_setSweep(int channel, double fStart, double fStop, double sTime, int src, int trig, int mode, int direc);

/**
 * Switches burst operation of `channel` on with start phase `phase` (degrees).
 * typeB VQ4210_BURST_GATED: a gated burst with gate polarity Polar
 * (BurstPolarity). typeB VQ4210_BURST_NCYCLE: an N-cycle burst with PRD value
 * sDelay (seconds), trigger source src (TriggerSource), trigger edge Edge
 * (TriggerEdge) and nbCycl cycles, sent as a signed integer without a check.
 * Reals are sent as given, unchecked (see the top of this file for NaN and
 * infinities). One write; returns its status.
 * Argument codes: -1 channel, -2 typeB, -3 src, -4 Edge, -5 Polar. src and Edge
 * are checked only for an N-cycle burst, Polar only for a gated one; otherwise
 * they may hold anything.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param typeB the burst kind, a vq4210_BurstType code.
 * @param phase the start phase in degrees.
 * @param src the trigger source of an N-cycle burst, a vq4210_TriggerSource code.
 * @param sDelay the PRD value of an N-cycle burst in seconds.
 * @param Edge the trigger edge of an N-cycle burst, a vq4210_TriggerEdge code.
 * @param nbCycl the cycles of an N-cycle burst.
 * @param Polar the gate polarity of a gated burst, a vq4210_BurstPolarity code.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 typeB refused.
 * @retval -3 src refused.
 * @retval -4 Edge refused.
 * @retval -5 Polar refused.
 */
VQ4210_API int VQ4210_CALL vq4210_setBurst(int channel, int typeB, double phase, int src, double sDelay, int Edge, int nbCycl, int Polar);

/* ---- Action -------------------------------------------------------------- */

/**
 * Switches the channel output: output is a SwitchState code, 0 OFF, 1 ON.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param output VQ4210_OFF or VQ4210_ON.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 output refused (0..1).
 */
VQ4210_API int VQ4210_CALL vq4210_MainOut(int channel, int output);

/**
 * Fires the manual sweep trigger of `channel`, whatever the sweep's trigger
 * source. One write; returns its status. Argument code: -1 channel.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @return the status of the write.
 * @retval -1 channel refused.
 */
VQ4210_API int VQ4210_CALL vq4210_trigSweep(int channel);

/**
 * Fires the manual burst trigger of `channel`, whatever the burst's trigger
 * source. One write; returns its status. Argument code: -1 channel.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @return the status of the write.
 * @retval -1 channel refused.
 */
VQ4210_API int VQ4210_CALL vq4210_trigBurst(int channel);

/* ---- Data ---------------------------------------------------------------- */

/**
 * Stores a waveform of VQ4210_ARB_POINTS points, read from tabTrace, into user
 * store numStore (1 to 10, the instrument's memories M50 to M59) with its
 * name, frequency (Hz), amplitude (Vpp) and offset (V); freq, emf and dc are
 * not checked (see the top of this file for NaN and infinities). Each point
 * travels as its low 14 bits: -8192 to 8191 exactly, any other value reduced
 * modulo 16384 into that range. The name goes out unaltered, blanks and
 * letters of any script included, whatever its length; since it stands between
 * commas of the block's header, a name holding a comma or a control character
 * (a byte below 0x20, or 0x7F) would change what the instrument parses and is
 * refused, and so is a name holding the text WAVEDATA in any letter case,
 * which a recall of the store would take for the start of its samples. Nothing
 * is sent then, nor for a null argument or an exhausted heap. Otherwise the
 * result is the status of the write of the waveform block, which the count
 * written decides too: what one write did not take goes out in the next (see
 * the top of this file).
 *
 * @param numStore the user store, VQ4210_STORE_FIRST to VQ4210_STORE_LAST.
 * @param nameStore the waveform's name, a zero-terminated string.
 * @param freq the waveform's frequency in hertz.
 * @param emf the waveform's amplitude in volts peak-to-peak.
 * @param dc the waveform's offset in volts.
 * @param tabTrace the VQ4210_ARB_POINTS points, -8192 to 8191.
 * @return the status of the write of the waveform block.
 * @retval -1 numStore refused.
 * @retval -2 nameStore refused: it holds a comma, a control character or
 *         the text WAVEDATA.
 * @retval VI_ERROR_INV_PARAMETER (0xBFFF0078) nameStore or tabTrace is null.
 * @retval VI_ERROR_ALLOC (0xBFFF003C) the heap is exhausted.
 */
VQ4210_API int VQ4210_CALL vq4210_ArbStores(int numStore, char *nameStore, double freq, double emf, double dc, int *tabTrace);

/**
 * Fetches the VQ4210_ARB_POINTS points of user store numStore (1 to 10) into
 * tabTrace. Each 16-bit sample word, taken as signed, gives word - 16384 above
 * 8191 and the word itself otherwise, so what vq4210_ArbStores stored comes
 * back as -8192 to 8191. Nothing is sent for a null tabTrace or an exhausted
 * heap. The reply is read whole, whatever the length of its header (a long
 * name): one read of at most 32968 bytes, and when that fills its count
 * further reads until the reply ends (at most 1 MiB more), so that nothing of
 * it is left for the next query.
 * The result is the first error of the query's write and these reads, else the
 * status of the first read (VI_SUCCESS_MAX_CNT when the reply was longer than
 * it). tabTrace receives all points whenever the reply holds the whole block:
 * the text "WAVEDATA" (capitals), one byte, then 32768 sample bytes, the
 * marker taken behind the store's name where the reply carries the name field
 * (",WVNM," up to the next comma), so that a store named with that text before
 * such names were refused recalls its own samples; also when a write or read
 * reported an error, which stays the result. A reply without the whole block
 * (no byte, no marker, samples cut off) leaves tabTrace untouched and gives
 * the error, or VI_ERROR_IO when every exchange itself succeeded; so does a
 * query that gets no reply of its own (a late reply in the way, see
 * the top of this file).
 *
 * @param numStore the user store, VQ4210_STORE_FIRST to VQ4210_STORE_LAST.
 * @param tabTrace receives the VQ4210_ARB_POINTS points.
 * @return the first error of the query's write and the reads, else the status
 *         of the first read.
 * @retval -1 numStore refused.
 * @retval VI_ERROR_INV_PARAMETER tabTrace is null.
 * @retval VI_ERROR_ALLOC the heap is exhausted.
 * @retval VI_ERROR_IO (0xBFFF003E) the reply holds no whole waveform block,
 *         or no reply of its own came.
 */
VQ4210_API int VQ4210_CALL vq4210_ArbRecall(int numStore, int *tabTrace);

/* ---- Configuration ------------------------------------------------------- */

/**
 * Reads back the basic setup and the output state of a channel, the arguments
 * of vq4210_SendSetup in the same order. Asks the basic waveform and the
 * output state and takes the values out of the first 200 bytes of each reply,
 * keys in any letter case, units behind the numbers ignored. What a reply
 * lacks reads as 0: an unknown or missing type as SINE. For NOISE ampl and
 * offset hold the standard deviation and the mean, for PULSE phase holds the
 * delay, for RAMP duty holds the symmetry, unless the reply also carries the
 * common key (AMP after FRQ, OFST, PHSE, DUTY), which then wins. A reply
 * without FRQ yields no AMP either: ampl then keeps what the type-specific key
 * gave (for NOISE the standard deviation), else 0. state is 1 when the output
 * reply contains "ON". A reply longer than 200 bytes is read to its end (at
 * most 1 MiB more) and the rest dropped, so the next query meets its own
 * reply. Both queries are always asked and both replies parsed; the result is
 * the first error of the two writes and the reads (the outputs then hold what
 * the replies gave), else the status of the output query's first read. A query
 * that gets no reply of its own (a late reply in the way, see the top of this
 * file) ends the call, and no output is written; nor is one for a refused
 * argument.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param function receives the waveform type, a vq4210_WaveType code.
 * @param freq receives the frequency in hertz.
 * @param ampl receives the amplitude in volts peak-to-peak (NOISE: the
 *        standard deviation).
 * @param offset receives the offset in volts (NOISE: the mean).
 * @param phase receives the phase in degrees (PULSE: the delay).
 * @param duty receives the duty cycle in percent (RAMP: the symmetry).
 * @param state receives the output state, VQ4210_OFF or VQ4210_ON.
 * @return the first error of the two writes and the reads, else the status
 *         of the output query's first read.
 * @retval -1 channel refused.
 * @retval VI_ERROR_INV_PARAMETER (0xBFFF0078) an output pointer is null,
 *         the channel having passed its check; nothing sent.
 * @retval VI_ERROR_IO (0xBFFF003E) no reply of its own came.
 */
VQ4210_API int VQ4210_CALL vq4210_Setup(int channel, int *function, double *freq, double *ampl, double *offset, double *phase, double *duty, int *state);

/**
 * Writes the whole basic setup of a channel in one command, waits 0.5 s and
 * switches the output. For NOISE ampl and offset are the standard deviation
 * and the mean; duty is the duty cycle of SQUARE and PULSE, the symmetry of
 * RAMP, and not sent for the other types. Every value is held to its range
 * whatever the type. The output command is sent whatever the setup write
 * returned; the result is the setup write's error when it failed, else the
 * output command's status. Takes at least 0.5 s.
 *
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param func the waveform type, a vq4210_WaveType code.
 * @param freq the frequency in hertz.
 * @param ampl the amplitude in volts peak-to-peak (NOISE: the standard
 *        deviation).
 * @param offset the offset in volts (NOISE: the mean).
 * @param phase the phase in degrees.
 * @param duty the duty cycle (SQUARE, PULSE) or symmetry (RAMP) in percent.
 * @param state the output state, VQ4210_OFF or VQ4210_ON.
 * @return the setup write's error when it failed, else the output command's
 *         status.
 * @retval -1 channel refused (0..1).
 * @retval -2 func refused (0..6).
 * @retval -3 freq refused (1e-6 Hz .. ceiling, as vq4210_MainFreq).
 * @retval -4 ampl refused (0.004..20, for NOISE 0.0005..20).
 * @retval -5 offset refused (-10..10).
 * @retval -6 phase refused (0..360).
 * @retval -7 duty refused (0..100).
 * @retval -8 state refused (0..1).
 */
VQ4210_API int VQ4210_CALL vq4210_SendSetup(int channel, int func, double freq, double ampl, double offset, double phase, double duty, int state);

/* ---- Close --------------------------------------------------------------- */

/**
 * Closes the instrument session, then the resource manager session, and
 * returns 0 whatever VISA reports, also before any vq4210_init and when called
 * twice. Both session variables are then cleared, so later calls meet no
 * session: every function that sends returns VISA's error status for that
 * (VI_ERROR_INV_OBJECT). The frequency ceiling of the last model is kept.
 *
 * @return 0.
 */
VQ4210_API int VQ4210_CALL vq4210_close(void);

#ifdef __cplusplus
}
#endif

#endif /* VQ4210_4220_H */
