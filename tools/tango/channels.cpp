// The channels' attributes: the read-back each read takes, the change
// events it pushes, and the writes.
#include <limits>

#include "vq4210-4220-codes.h"
#include "vq42xx_device.h"

namespace vq::tango {
namespace {

constexpr std::array<const char *, kChannels> kReadingBack = {"reading back channel 1", "reading back channel 2"};

std::size_t At(Quantity quantity) { return static_cast<std::size_t>(quantity); }

template <typename Value>
Value WriteValue(Tango::WAttribute &attribute) {
    Value value{};
    attribute.get_write_value(value);
    return value;
}

}  // namespace

// Each setting of the read-back that the wave has; a new wave brings the
// limits of its ranges.
void Vq42xx::Refresh(int channel) {
    const auto c = static_cast<std::size_t>(channel);
    struct vq42xx_channel readback {};
    Check(vq42xx_read_channel(session_, channel, &readback), kReadingBack[c]);
    ChannelShown &shown = shown_[c];
    const bool named_wave = vq42xx_code_name(VQ42XX_CODES_WAVE, readback.wave) != nullptr;
    shown[At(Quantity::kWave)] =
        named_wave ? Shown{static_cast<Tango::DevShort>(readback.wave), 0.0, false, true} : Shown{};
    for (const ChannelSetting &setting : kChannelSettings) {
        const bool has = (readback.settings & setting.bit) != 0;
        shown[At(setting.quantity)] = has ? Shown{0, readback.*setting.field, false, true} : Shown{};
    }
    shown[At(Quantity::kOutput)] = Shown{0, 0.0, readback.output != VQ4210_OFF, true};
    if (named_wave && readback.wave != limits_wave_[c]) ApplyLimits(channel, readback.wave);
    PushChanges(channel);
}

void Vq42xx::RefreshModes(int channel) {
    struct vq42xx_modes modes {};
    Check(vq42xx_modes(session_, channel, &modes), "reading the modes as sent");
    modes_shown_[static_cast<std::size_t>(channel)] = ShowModes(modes);
}

void Vq42xx::ReadMode(int channel, std::size_t field, Tango::Attribute &attribute) {
    ModeShown &shown = modes_shown_[static_cast<std::size_t>(channel)][field];
    if (!shown.valid) {
        attribute.set_quality(Tango::ATTR_INVALID);
        return;
    }
    switch (kModeAttributes[field].type) {
        case Tango::DEV_ENUM:
            attribute.set_value(&shown.code);
            break;
        case Tango::DEV_LONG:
            attribute.set_value(&shown.whole);
            break;
        case Tango::DEV_BOOLEAN:
            attribute.set_value(&shown.flag);
            break;
        default:
            attribute.set_value(&shown.real);
            break;
    }
}

// A change event for every attribute whose value differs from the last one
// pushed; the first read-back after Init only sets what later ones compare
// with, as a subscriber gets its first event from the subscription itself.
void Vq42xx::PushChanges(int channel) {
    const auto c = static_cast<std::size_t>(channel);
    for (std::size_t quantity = 0; quantity < kQuantities; ++quantity) {
        const Shown &now = shown_[c][quantity];
        if (pushed_known_[c] && now == pushed_[c][quantity]) continue;
        pushed_[c][quantity] = now;
        if (!pushed_known_[c]) continue;
        Tango::Attribute &attribute = dev_attr->get_attr_by_ind(attribute_index_[c][quantity]);
        if (!attribute.change_event_subscribed()) continue;
        ReadChannel(channel, static_cast<Quantity>(quantity), attribute);
        attribute.fire_change_event();
    }
    pushed_known_[c] = true;
}

bool Vq42xx::AnyChangeSubscribed(int channel) {
    for (const long index : attribute_index_[static_cast<std::size_t>(channel)]) {
        if (dev_attr->get_attr_by_ind(index).change_event_subscribed()) return true;
    }
    return false;
}

// The wave the channel plays now, which some settings are sent for.
int Vq42xx::PresentWave(int channel) {
    Refresh(channel);
    return shown_[static_cast<std::size_t>(channel)][At(Quantity::kWave)].code;
}

void Vq42xx::ReadChannel(int channel, Quantity quantity, Tango::Attribute &attribute) {
    Shown &shown = shown_[static_cast<std::size_t>(channel)][At(quantity)];
    if (!shown.valid) {
        attribute.set_quality(Tango::ATTR_INVALID);
        return;
    }
    switch (quantity) {
        case Quantity::kWave:
            attribute.set_value(&shown.code);
            break;
        case Quantity::kOutput:
            attribute.set_value(&shown.flag);
            break;
        default:
            attribute.set_value(&shown.real);
            break;
    }
}

// Amplitude, offset and duty cycle are sent for a wave (the standard
// deviation and the mean are noise's amplitude and offset, the symmetry a
// ramp's duty cycle): the wave the channel plays when it has the setting,
// else the first wave that has it.
void Vq42xx::WriteChannel(int channel, Quantity quantity, Tango::WAttribute &attribute) {
    const ChannelSetting *setting = SettingOf(quantity);
    const auto wave = [&] { return WaveFor(*setting, PresentWave(channel)); };
    int status = VQ42XX_SUCCESS;
    switch (quantity) {
        case Quantity::kWave:
            status = vq42xx_ConfigMain(session_, channel, WriteValue<Tango::DevShort>(attribute));
            break;
        case Quantity::kFrequency:
            status = vq42xx_MainFreq(session_, channel, WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kAmplitude:
        case Quantity::kStdev:
            status = vq42xx_MainAmplitude(session_, channel, wave(), WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kOffset:
        case Quantity::kMean:
            status = vq42xx_MainOffset(session_, channel, wave(), WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kPhase:
            status = vq42xx_MainPhase(session_, channel, WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kDuty:
        case Quantity::kSymmetry:
            status = vq42xx_MainSym(session_, channel, wave(), WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kDelay:
            status = vq42xx_set_delay(session_, channel, WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kOutput:
            status =
                vq42xx_MainOut(session_, channel, WriteValue<Tango::DevBoolean>(attribute) ? VQ4210_ON : VQ4210_OFF);
            break;
    }
    Check(status, attribute.get_name().c_str());
    written_[static_cast<std::size_t>(channel)] = true;
}

void Vq42xx::ReadIdentity(IdentityField field, Tango::Attribute &attribute) {
    if (field == IdentityField::kMaxFrequency) {
        attribute.set_value(&identity_.max_frequency);
    } else {
        attribute.set_value(&identity_texts_[static_cast<std::size_t>(field)]);
    }
}

// The header's reals start with its frequency.
Tango::DevDouble &Vq42xx::StoreHeader::RealOf(HeaderField field) {
    return reals[static_cast<std::size_t>(field) - static_cast<std::size_t>(HeaderField::kFrequency)];
}

double Vq42xx::StoreHeader::Sent(HeaderField field) {
    return given[static_cast<std::size_t>(field)] ? RealOf(field) : std::numeric_limits<double>::quiet_NaN();
}

void Vq42xx::ReadHeader(HeaderField field, Tango::Attribute &attribute) {
    const auto f = static_cast<std::size_t>(field);
    if (!header_.given[f]) {
        attribute.set_quality(Tango::ATTR_INVALID);
        return;
    }
    switch (field) {
        case HeaderField::kStore:
            attribute.set_value(&header_.store);
            break;
        case HeaderField::kName:
            attribute.set_value(&header_.name_shown);
            break;
        default:
            attribute.set_value(&header_.RealOf(field));
            break;
    }
}

void Vq42xx::WriteHeader(HeaderField field, Tango::WAttribute &attribute) {
    const auto f = static_cast<std::size_t>(field);
    switch (field) {
        case HeaderField::kStore:
            header_.store = WriteValue<Tango::DevShort>(attribute);
            break;
        case HeaderField::kName:
            header_.name = WriteValue<Tango::DevString>(attribute);
            header_.name_shown = header_.name.data();
            break;
        default:
            header_.RealOf(field) = WriteValue<Tango::DevDouble>(attribute);
            break;
    }
    header_.given[f] = true;
}

}  // namespace vq::tango
