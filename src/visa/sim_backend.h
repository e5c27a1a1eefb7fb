// The "@sim" backend's instruments. Each lives for the whole process, as an
// instrument stays switched on across connections, and is known by its
// serial number and model. A resource manager of "@sim:<models>", a
// comma-separated list of VQ4210 and VQ4220 ("@sim" alone: the VQ4220),
// finds one USB resource per listed model, in list order, with the serial
// numbers SIM0001, SIM0002, ...; so "@sim" and the first of
// "@sim:VQ4220,VQ4210" reach the same instrument, while SIM0001 as a VQ4210 is
// another one.
#pragma once

#include <string_view>

#include "sim/instrument.h"

namespace vq::visa {

// The resource of the first listed instrument.
inline constexpr const char *kSimResource = "USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR";

// The instrument with serial number `serial` as a `model`, at power-on when
// no resource manager has reached it yet.
sim::Instrument &SimulatedInstrument(sim::Model model, std::string_view serial = "SIM0001");

}  // namespace vq::visa
