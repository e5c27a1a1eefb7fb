// The session API's argument checks, one per operation: the checks of the 19
// functions and the instrument's ranges (core/ranges.h) by the session's model
// and wave, every argument in parameter order. Each returns 0 when all pass,
// else the argument code -k of the first refused, whose reason it records
// for vq42xx_refusal_text. Nothing is sent when one fails.
#pragma once

#include "core/connection.h"
#include "vq42xx.h"

namespace vq::api {

int CheckChannel(vq42xx_session session, const Connection &connection, int channel);
int CheckStore(vq42xx_session session, const Connection &connection, int store);
int CheckDelay(vq42xx_session session, const Connection &connection, int channel, double delay);
int CheckPlay(vq42xx_session session, const Connection &connection, int channel, int store);
int CheckConfigMain(vq42xx_session session, const Connection &connection, int channel, int wave);
int CheckMainFreq(vq42xx_session session, const Connection &connection, int channel, double frequency);
int CheckMainAmplitude(vq42xx_session session, const Connection &connection, int channel, int wave, double amplitude);
int CheckMainOffset(vq42xx_session session, const Connection &connection, int channel, int wave, double offset);
int CheckMainSym(vq42xx_session session, const Connection &connection, int channel, int wave, double duty);
int CheckMainPhase(vq42xx_session session, const Connection &connection, int channel, double phase);
int CheckMainOut(vq42xx_session session, const Connection &connection, int channel, int output);
int CheckArbSelect(vq42xx_session session, const Connection &connection, int channel, int index);
int CheckModulation(vq42xx_session session, const Connection &connection, int channel, int type,
                    double depth_or_phase_deviation, double frequency, double deviation_or_hop_frequency, int shape,
                    int source);
int CheckSweep(vq42xx_session session, const Connection &connection, int channel, double start, double stop,
               double time, int source, int trigger_output, int law, int direction);
int CheckBurst(vq42xx_session session, const Connection &connection, int channel, int burst_kind, double phase,
               int source, double period, int edge, int cycles, int polarity);
int CheckArbStores(vq42xx_session session, const Connection &connection, int store, const char *name, double frequency,
                   double amplitude, double offset);
int CheckSendSetup(vq42xx_session session, const Connection &connection, int channel, int wave, double frequency,
                   double amplitude, double offset, double phase, double duty, int output);

}  // namespace vq::api
