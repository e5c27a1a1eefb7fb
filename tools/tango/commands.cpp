#include "commands.h"

#include <string>
#include <type_traits>

#include "vq42xx_device.h"

namespace vq::tango {
namespace {

// A command that runs a method of the device on its argument, while the
// instrument can be used.
template <typename In, typename Out>
class MethodCommand : public Tango::Command {
public:
    using Method = Out (Vq42xx::*)(In);

    MethodCommand(const char *name, Tango::CmdArgType in, Tango::CmdArgType out, const std::string &in_text,
                  const char *out_text, Tango::DispLevel level, Method method)
        : Tango::Command(name, in, out, in_text.c_str(), out_text, level), method_(method) {}

    CORBA::Any *execute(Tango::DeviceImpl *device, const CORBA::Any &in_any) override {
        In argument{};
        extract(in_any, argument);
        Vq42xx &vq42xx = *static_cast<Vq42xx *>(device);
        if constexpr (std::is_void_v<Out>) {
            (vq42xx.*method_)(argument);
            return insert();
        } else {
            return insert((vq42xx.*method_)(argument));
        }
    }

    bool is_allowed(Tango::DeviceImpl *device, const CORBA::Any &) override {
        return static_cast<Vq42xx *>(device)->Usable();
    }

private:
    Method method_;
};

using Settings = const Tango::DevVarDoubleStringArray *;
using Shorts = const Tango::DevVarShortArray *;
using Doubles = const Tango::DevVarDoubleArray *;

template <typename In, typename Out>
void Add(std::vector<Tango::Command *> &commands, const char *name, Tango::CmdArgType in, Tango::CmdArgType out,
         const std::string &in_text, const char *out_text, Out (Vq42xx::*method)(In),
         Tango::DispLevel level = Tango::OPERATOR) {
    commands.push_back(new MethodCommand<In, Out>(name, in, out, in_text, out_text, level, method));
}

std::string SettingsText(const char *mode, const std::string &settings) {
    return "The " + std::string(mode) +
           " settings: names in the strings, a number for each bare name among the doubles in order, "
           "keywords written name=keyword. Settings: " +
           settings;
}

}  // namespace

void AddCommands(std::vector<Tango::Command *> &commands) {
    using Tango::DEV_SHORT, Tango::DEV_STRING, Tango::DEV_VOID, Tango::DEVVAR_DOUBLEARRAY,
        Tango::DEVVAR_DOUBLESTRINGARRAY, Tango::DEVVAR_SHORTARRAY;
    const std::string channel = "The channel, 1 or 2";
    Add<Settings, void>(commands, "modulation_on", DEVVAR_DOUBLESTRINGARRAY, DEV_VOID,
                        SettingsText("modulation", ModulationSettings()), "", &Vq42xx::ModulationOn);
    Add<Tango::DevShort, void>(commands, "modulation_off", DEV_SHORT, DEV_VOID, channel, "", &Vq42xx::ModulationOff);
    Add<Settings, void>(commands, "sweep_on", DEVVAR_DOUBLESTRINGARRAY, DEV_VOID,
                        SettingsText("sweep", SweepSettings()), "", &Vq42xx::SweepOn);
    Add<Tango::DevShort, void>(commands, "sweep_off", DEV_SHORT, DEV_VOID, channel, "", &Vq42xx::SweepOff);
    Add<Settings, void>(commands, "burst_on", DEVVAR_DOUBLESTRINGARRAY, DEV_VOID,
                        SettingsText("burst", BurstSettings()), "", &Vq42xx::BurstOn);
    Add<Tango::DevShort, void>(commands, "burst_off", DEV_SHORT, DEV_VOID, channel, "", &Vq42xx::BurstOff);
    Add<Tango::DevShort, void>(commands, "trigger_sweep", DEV_SHORT, DEV_VOID, channel, "", &Vq42xx::TriggerSweep);
    Add<Tango::DevShort, void>(commands, "trigger_burst", DEV_SHORT, DEV_VOID, channel, "", &Vq42xx::TriggerBurst);
    Add<Shorts, void>(commands, "arb_select", DEVVAR_SHORTARRAY, DEV_VOID,
                      "The channel (1 or 2) and the index of the waveform it plays, as the session API "
                      "numbers waveforms",
                      "", &Vq42xx::ArbSelect);
    Add<Shorts, void>(commands, "arb_play", DEVVAR_SHORTARRAY, DEV_VOID,
                      "The channel (1 or 2) and the user store (1 to 10) whose waveform it plays as its arb wave", "",
                      &Vq42xx::ArbPlay);
    Add<Shorts, void>(commands, "arb_upload", DEVVAR_SHORTARRAY, DEV_VOID,
                      "The " + std::to_string(VQ4210_ARB_POINTS) +
                          " codes of the waveform, into the store arb_store with the header arb_name, "
                          "arb_frequency, arb_amplitude, arb_offset",
                      "", &Vq42xx::ArbUpload);
    Add<Doubles, void>(commands, "arb_upload_volts", DEVVAR_DOUBLEARRAY, DEV_VOID,
                       "The waveform in volts, any number of points from 2 (resampled to " +
                           std::to_string(VQ4210_ARB_POINTS) +
                           "), into the store arb_store with the header arb_name, arb_frequency, arb_amplitude, "
                           "arb_offset; amplitude and offset not written: from the volts' extremes",
                       "", &Vq42xx::ArbUploadVolts);
    Add<Tango::DevShort, Tango::DevVarShortArray *>(commands, "arb_download", DEV_SHORT, DEVVAR_SHORTARRAY,
                                                    "The user store", "Its codes", &Vq42xx::ArbDownload);
    Add<const char *, void>(commands, "write", DEV_STRING, DEV_VOID,
                            "A message sent to the instrument as it is, its terminator included "
                            "(needs AllowPassThrough)",
                            "", &Vq42xx::Write, Tango::EXPERT);
    Add<const char *, const char *>(commands, "query", DEV_STRING, DEV_STRING,
                                    "A message sent as write sends it (needs AllowPassThrough)",
                                    "The instrument's whole reply", &Vq42xx::Query, Tango::EXPERT);
}

}  // namespace vq::tango
