// The device's commands: the modes of a channel, their triggers, the
// arbitrary waveforms, and the pass-through for experts.
#include <cmath>
#include <limits>

#include "vq42xx_device.h"

namespace vq::tango {
namespace {

constexpr ArgumentNames kChannelArgument = {"channel", "", "", "", "", "", "", ""};
constexpr ArgumentNames kModulationOffArguments = {"channel", "type", "", "", "", "", "", ""};
constexpr ArgumentNames kSelectArguments = {"channel", "index", "", "", "", "", "", ""};
constexpr ArgumentNames kStoreArgument = {"store", "", "", "", "", "", "", ""};
constexpr ArgumentNames kUploadArguments = {"arb_store", "arb_name", "arb_frequency", "arb_amplitude", "arb_offset", "",
                                            "",          ""};

// The channel a person counts from 1 as the session API counts it, from 0.
int DriverChannel(Tango::DevShort channel) { return channel - 1; }

Names NamesOf(const Tango::DevVarDoubleStringArray &settings) {
    return {settings.svalue.get_buffer(), settings.svalue.length()};
}

Values ValuesOf(const Tango::DevVarDoubleStringArray &settings) {
    return {settings.dvalue.get_buffer(), settings.dvalue.length()};
}

// Reads the settings of one mode; what the form refuses raises as the
// session API's refusals do, with the setting named.
template <typename Reader>
auto Read(Reader reader, const Tango::DevVarDoubleStringArray *settings, const char *command) {
    try {
        return reader(NamesOf(*settings), ValuesOf(*settings));
    } catch (const SettingError &error) {
        Tango::Except::throw_exception(error.reason(), error.what(), std::string("Vq42xx::") + command);
    }
}

void RequireLength(unsigned long length, unsigned long expected, const char *command, const char *what) {
    if (length == expected) return;
    Tango::Except::throw_exception(
        "WRONG_LENGTH",
        std::string(command) + " takes " + std::to_string(expected) + " " + what + ", not " + std::to_string(length),
        std::string("Vq42xx::") + command);
}

}  // namespace

void Vq42xx::ModulationOn(const Tango::DevVarDoubleStringArray *settings) {
    const ModulationCall call = Read(ReadModulation, settings, "modulation_on");
    Check(vq42xx_setModulation(session_, call.channel, call.type, call.arg, call.frequency, call.frequency_b,
                               call.shape, call.source),
          "modulation_on", &call.arguments);
}

// Switching off sends the type alone; the reals are not sent.
void Vq42xx::ModulationOff(Tango::DevShort channel) {
    const double unused = std::numeric_limits<double>::quiet_NaN();
    Check(vq42xx_setModulation(session_, DriverChannel(channel), VQ4210_MOD_OFF, unused, unused, unused, 0, 0),
          "modulation_off", &kModulationOffArguments);
}

void Vq42xx::SweepOn(const Tango::DevVarDoubleStringArray *settings) {
    const SweepCall call = Read(ReadSweep, settings, "sweep_on");
    Check(vq42xx_setSweep(session_, call.channel, call.start, call.stop, call.time, call.source, call.trigger_output,
                          call.law, call.direction),
          "sweep_on", &call.arguments);
}

void Vq42xx::BurstOn(const Tango::DevVarDoubleStringArray *settings) {
    const BurstCall call = Read(ReadBurst, settings, "burst_on");
    Check(vq42xx_setBurst(session_, call.channel, call.kind, call.phase, call.source, call.period, call.edge,
                          call.cycles, call.polarity),
          "burst_on", &call.arguments);
}

void Vq42xx::TriggerSweep(Tango::DevShort channel) {
    Check(vq42xx_trigSweep(session_, DriverChannel(channel)), "trigger_sweep", &kChannelArgument);
}

void Vq42xx::TriggerBurst(Tango::DevShort channel) {
    Check(vq42xx_trigBurst(session_, DriverChannel(channel)), "trigger_burst", &kChannelArgument);
}

void Vq42xx::ArbSelect(const Tango::DevVarShortArray *channel_and_index) {
    RequireLength(channel_and_index->length(), 2, "arb_select", "numbers (the channel and the waveform index)");
    Check(vq42xx_ArbSelect(session_, DriverChannel((*channel_and_index)[0]), (*channel_and_index)[1]), "arb_select",
          &kSelectArguments);
}

// The header comes from the arb_ attributes; one that was never written
// goes as 0 (store) or NaN (reals), which the session API refuses.
void Vq42xx::ArbUpload(const Tango::DevVarShortArray *codes) {
    RequireLength(codes->length(), VQ4210_ARB_POINTS, "arb_upload", "codes");
    for (std::size_t point = 0; point < samples_.size(); ++point) samples_[point] = (*codes)[point];
    Check(vq42xx_ArbStores(session_, header_.store, header_.name.c_str(), header_.Sent(HeaderField::kFrequency),
                           header_.Sent(HeaderField::kAmplitude), header_.Sent(HeaderField::kOffset), samples_.data()),
          "arb_upload", &kUploadArguments);
}

Tango::DevVarShortArray *Vq42xx::ArbDownload(Tango::DevShort store) {
    Check(vq42xx_ArbRecall(session_, store, samples_.data()), "arb_download", &kStoreArgument);
    auto *codes = new Tango::DevVarShortArray(VQ4210_ARB_POINTS);
    codes->length(VQ4210_ARB_POINTS);
    for (std::size_t point = 0; point < samples_.size(); ++point) {
        (*codes)[static_cast<CORBA::ULong>(point)] = static_cast<Tango::DevShort>(samples_[point]);
    }
    return codes;
}

void Vq42xx::RequirePassThrough(const char *command) {
    if (properties_.allow_pass_through) return;
    Tango::Except::throw_exception(
        "API_CommandNotAllowed",
        std::string(command) + " is disabled: set the device property AllowPassThrough to true and run Init",
        std::string("Vq42xx::") + command);
}

void Vq42xx::Write(const char *text) {
    RequirePassThrough("write");
    Check(vq42xx_write(session_, text), "write");
}

// A reply longer than the buffer arrives cut, as the session API cuts it.
const char *Vq42xx::Query(const char *text) {
    RequirePassThrough("query");
    size_t length = 0;
    Check(vq42xx_query(session_, text, reply_.data(), reply_.size(), &length), "query");
    return reply_.data();
}

}  // namespace vq::tango
