// The channels' attributes: the read-back each read takes, the change
// events it pushes, and the writes.
#include <limits>

#include "code_names.h"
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

// The read-back gives the delay of a pulse in the phase's place and the
// symmetry of a ramp in the duty cycle's.
void Vq42xx::Refresh(int channel) {
    int wave = 0;
    int output = 0;
    double frequency = 0.0, amplitude = 0.0, offset = 0.0, phase = 0.0, duty = 0.0;
    Check(vq42xx_Setup(session_, channel, &wave, &frequency, &amplitude, &offset, &phase, &duty, &output),
          kReadingBack[static_cast<std::size_t>(channel)]);
    const bool pulse = wave == VQ4210_WAVE_PULSE;
    const bool ramp = wave == VQ4210_WAVE_RAMP;
    const auto real = [](double value, bool valid = true) { return valid ? Shown{0, value, false, true} : Shown{}; };
    ChannelShown &shown = shown_[static_cast<std::size_t>(channel)];
    const bool named_wave = wave >= 0 && static_cast<std::size_t>(wave) < names::kWaveType.size();
    shown[At(Quantity::kWave)] = named_wave ? Shown{static_cast<Tango::DevShort>(wave), 0.0, false, true} : Shown{};
    shown[At(Quantity::kFrequency)] = real(frequency);
    shown[At(Quantity::kAmplitude)] = real(amplitude);
    shown[At(Quantity::kOffset)] = real(offset);
    shown[At(Quantity::kPhase)] = real(phase, !pulse);
    shown[At(Quantity::kDelay)] = real(phase, pulse);
    shown[At(Quantity::kDuty)] = real(duty, !ramp);
    shown[At(Quantity::kSymmetry)] = real(duty, ramp);
    shown[At(Quantity::kOutput)] = Shown{0, 0.0, output != VQ4210_OFF, true};
    PushChanges(channel);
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

// The amplitude and the offset of noise are its standard deviation and
// mean: the session API sends them by the wave the channel has now.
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

// Duty cycle and symmetry are one argument of the session API, told apart by
// the wave it is given: a square's duty cycle (also a pulse's) or a ramp's
// symmetry.
void Vq42xx::WriteChannel(int channel, Quantity quantity, Tango::WAttribute &attribute) {
    int status = VQ42XX_SUCCESS;
    switch (quantity) {
        case Quantity::kWave:
            status = vq42xx_ConfigMain(session_, channel, WriteValue<Tango::DevShort>(attribute));
            break;
        case Quantity::kFrequency:
            status = vq42xx_MainFreq(session_, channel, WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kAmplitude:
            status =
                vq42xx_MainAmplitude(session_, channel, PresentWave(channel), WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kOffset:
            status =
                vq42xx_MainOffset(session_, channel, PresentWave(channel), WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kPhase:
            status = vq42xx_MainPhase(session_, channel, WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kDuty:
            status = vq42xx_MainSym(session_, channel, VQ4210_WAVE_SQUARE, WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kSymmetry:
            status = vq42xx_MainSym(session_, channel, VQ4210_WAVE_RAMP, WriteValue<Tango::DevDouble>(attribute));
            break;
        case Quantity::kOutput:
            status =
                vq42xx_MainOut(session_, channel, WriteValue<Tango::DevBoolean>(attribute) ? VQ4210_ON : VQ4210_OFF);
            break;
        case Quantity::kDelay:
            return;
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
