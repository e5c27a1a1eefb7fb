// The device's commands: the modes of a channel, their triggers, the
// arbitrary waveforms, and the pass-through for experts.
#include <cmath>
#include <limits>
#include <string>

#include "vq42xx_device.h"

namespace vq::tango {
namespace {

constexpr ArgumentNames kChannelArgument = {"channel", "", "", "", "", "", "", ""};
constexpr ArgumentNames kSelectArguments = {"channel", "index", "", "", "", "", "", ""};
constexpr ArgumentNames kPlayArguments = {"channel", "store", "", "", "", "", "", ""};
constexpr ArgumentNames kStoreArgument = {"store", "", "", "", "", "", "", ""};
constexpr ArgumentNames kUploadArguments = {"arb_store", "arb_name", "arb_frequency", "arb_amplitude", "arb_offset", "",
                                            "",          ""};

Names NamesOf(const Tango::DevVarDoubleStringArray &settings) {
    return {settings.svalue.get_buffer(), settings.svalue.length()};
}

Values ValuesOf(const Tango::DevVarDoubleStringArray &settings) {
    return {settings.dvalue.get_buffer(), settings.dvalue.length()};
}

// What `read` makes of a command's argument; what it refuses raises as the
// session API's refusals do, with the setting named.
template <typename Reading>
auto Read(Reading read, const char *command) {
    try {
        return read();
    } catch (const SettingError &error) {
        Tango::Except::throw_exception(error.reason(), error.what(), std::string("Vq42xx::") + command);
    }
}

template <typename Reader>
auto Read(Reader reader, const Tango::DevVarDoubleStringArray *settings, const char *command) {
    return Read([&] { return reader(NamesOf(*settings), ValuesOf(*settings)); }, command);
}

int Channel(Tango::DevShort channel, const char *command) {
    return Read([&] { return DriverChannel(channel); }, command);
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

void Vq42xx::ModulationOff(Tango::DevShort channel) {
    Check(vq42xx_modulation_off(session_, Channel(channel, "modulation_off")), "modulation_off", &kChannelArgument);
}

void Vq42xx::SweepOn(const Tango::DevVarDoubleStringArray *settings) {
    const SweepCall call = Read(ReadSweep, settings, "sweep_on");
    Check(vq42xx_setSweep(session_, call.channel, call.start, call.stop, call.time, call.source, call.trigger_output,
                          call.law, call.direction),
          "sweep_on", &call.arguments);
}

void Vq42xx::SweepOff(Tango::DevShort channel) {
    Check(vq42xx_sweep_off(session_, Channel(channel, "sweep_off")), "sweep_off", &kChannelArgument);
}

void Vq42xx::BurstOn(const Tango::DevVarDoubleStringArray *settings) {
    const BurstCall call = Read(ReadBurst, settings, "burst_on");
    Check(vq42xx_setBurst(session_, call.channel, call.kind, call.phase, call.source, call.period, call.edge,
                          call.cycles, call.polarity),
          "burst_on", &call.arguments);
}

void Vq42xx::BurstOff(Tango::DevShort channel) {
    Check(vq42xx_burst_off(session_, Channel(channel, "burst_off")), "burst_off", &kChannelArgument);
}

void Vq42xx::TriggerSweep(Tango::DevShort channel) {
    Check(vq42xx_trigSweep(session_, Channel(channel, "trigger_sweep")), "trigger_sweep", &kChannelArgument);
}

void Vq42xx::TriggerBurst(Tango::DevShort channel) {
    Check(vq42xx_trigBurst(session_, Channel(channel, "trigger_burst")), "trigger_burst", &kChannelArgument);
}

void Vq42xx::ArbSelect(const Tango::DevVarShortArray *channel_and_index) {
    RequireLength(channel_and_index->length(), 2, "arb_select", "numbers (the channel and the waveform index)");
    Check(vq42xx_ArbSelect(session_, Channel((*channel_and_index)[0], "arb_select"), (*channel_and_index)[1]),
          "arb_select", &kSelectArguments);
}

void Vq42xx::ArbPlay(const Tango::DevVarShortArray *channel_and_store) {
    RequireLength(channel_and_store->length(), 2, "arb_play", "numbers (the channel and the store)");
    Check(vq42xx_play(session_, Channel((*channel_and_store)[0], "arb_play"), (*channel_and_store)[1]), "arb_play",
          &kPlayArguments);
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

// Volts, any number of points, resampled to the store's points and scaled
// to codes by the session API for the header's amplitude and offset; one of
// them never written is derived from the volts' extremes, as the session API
// derives it, and goes into the store's header.
void Vq42xx::ArbUploadVolts(const Tango::DevVarDoubleArray *volts) {
    volts_.assign(volts->get_buffer(), volts->get_buffer() + volts->length());
    double amplitude = header_.Sent(HeaderField::kAmplitude);
    double offset = header_.Sent(HeaderField::kOffset);
    size_t first_bad = volts_.size();
    int status = vq42xx_volts_to_codes(volts_.data(), volts_.size(), amplitude, offset, samples_.data(), &first_bad);
    if (status == VQ42XX_SUCCESS) status = vq42xx_volts_scale(volts_.data(), volts_.size(), &amplitude, &offset);
    if (status != VQ42XX_SUCCESS) RefuseVolts(status, first_bad, amplitude, offset);
    Check(vq42xx_ArbStores(session_, header_.store, header_.name.c_str(), header_.Sent(HeaderField::kFrequency),
                           amplitude, offset, samples_.data()),
          "arb_upload_volts", &kUploadArguments);
}

// The scaling has no session to keep a refusal text in: the text says what
// was refused of the volts or the header.
void Vq42xx::RefuseVolts(int status, size_t first_bad, double amplitude, double offset) {
    std::string description;
    if (status == -1 && first_bad < volts_.size() && !std::isfinite(volts_[first_bad])) {
        description = "volts: point " + std::to_string(first_bad) + " is not a finite number";
    } else if (status == -1 && first_bad < volts_.size()) {
        vq42xx_volts_scale(volts_.data(), volts_.size(), &amplitude, &offset);  // the scale a NaN stood for
        description = "volts: point " + std::to_string(first_bad) + " (" + ShortestText(volts_[first_bad]) +
                      " V) is outside arb_offset +- arb_amplitude / 2: " + ShortestText(offset) + " +- " +
                      ShortestText(amplitude / 2) + " V";
    } else if (status == -2) {
        description = "volts: " + std::to_string(volts_.size()) + " points, not " +
                      std::to_string(VQ42XX_VOLTS_POINTS_MIN) + " to " + std::to_string(VQ42XX_VOLTS_POINTS_MAX);
    } else {
        const char *argument = status == -3 ? "arb_amplitude: " : status == -4 ? "arb_offset: " : "volts: ";
        description = argument + std::string(vq42xx_status_text(status));
    }
    Tango::Except::throw_exception(vq42xx_status_name(status), description, "Vq42xx::arb_upload_volts");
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
