// The "@sim" backend's instruments: one simulated instrument per model for the
// whole process, as an instrument stays switched on across connections. Each
// resource manager of "@sim:<model>" finds it as the one USB resource
// kSimResource.
#pragma once

#include "sim/instrument.h"

namespace vq::visa {

inline constexpr const char *kSimResource = "USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR";

// The instrument behind "@sim:VQ4210" or "@sim:VQ4220" ("@sim" is the VQ4220).
sim::Instrument &SimulatedInstrument(sim::Model model);

}  // namespace vq::visa
