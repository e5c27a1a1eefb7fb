#include "attributes.h"

#include <string>

#include "modes.h"
#include "vq4210-4220-codes.h"
#include "vq42xx_device.h"

namespace vq::tango {
namespace {

struct Description {
    const char *name;
    long type;
    Tango::AttrWriteType writable;
    const char *unit;
    const char *text;
};

// By Quantity. Units, limits and formats of the settings come from the
// session API's ranges; the class's defaults are the widest of the models,
// each device narrows them to its model and its channel's wave.
constexpr std::array<Description, kQuantities> kChannelAttributes = {{
    {"wave", Tango::DEV_ENUM, Tango::READ_WRITE, "", "The waveform type"},
    {"frequency", Tango::DEV_DOUBLE, Tango::READ_WRITE, "", "The frequency; no value for noise and dc"},
    {"amplitude", Tango::DEV_DOUBLE, Tango::READ_WRITE, "", "The amplitude, peak-to-peak; no value for noise and dc"},
    {"offset", Tango::DEV_DOUBLE, Tango::READ_WRITE, "", "The offset; no value for noise"},
    {"phase", Tango::DEV_DOUBLE, Tango::READ_WRITE, "", "The phase; no value for pulse, noise and dc"},
    {"duty", Tango::DEV_DOUBLE, Tango::READ_WRITE, "",
     "The duty cycle of square and pulse waves (written on another wave: the square's)"},
    {"symmetry", Tango::DEV_DOUBLE, Tango::READ_WRITE, "", "The symmetry of a ramp"},
    {"delay", Tango::DEV_DOUBLE, Tango::READ_WRITE, "", "The delay of a pulse"},
    {"stdev", Tango::DEV_DOUBLE, Tango::READ_WRITE, "", "The standard deviation of noise"},
    {"mean", Tango::DEV_DOUBLE, Tango::READ_WRITE, "", "The mean of noise"},
    {"output", Tango::DEV_BOOLEAN, Tango::READ_WRITE, "", "Whether the output is on"},
}};

// By IdentityField.
constexpr std::array<Description, 4> kIdentityAttributes = {{
    {"model", Tango::DEV_STRING, Tango::READ, "", "The model the instrument names in its identification"},
    {"serial", Tango::DEV_STRING, Tango::READ, "", "The serial number the instrument names in its identification"},
    {"firmware", Tango::DEV_STRING, Tango::READ, "", "The firmware version the instrument names in its identification"},
    {"max_frequency", Tango::DEV_DOUBLE, Tango::READ, "Hz", "The model's frequency ceiling"},
}};

// By HeaderField.
constexpr std::array<Description, kHeaderFields> kHeaderAttributes = {{
    {"arb_store", Tango::DEV_SHORT, Tango::READ_WRITE, "", "The user store arb_upload writes"},
    {"arb_name", Tango::DEV_STRING, Tango::READ_WRITE, "", "The name arb_upload gives the waveform"},
    {"arb_frequency", Tango::DEV_DOUBLE, Tango::READ_WRITE, "Hz", "The frequency arb_upload gives the waveform"},
    {"arb_amplitude", Tango::DEV_DOUBLE, Tango::READ_WRITE, "Vpp", "The amplitude arb_upload gives the waveform"},
    {"arb_offset", Tango::DEV_DOUBLE, Tango::READ_WRITE, "V", "The offset arb_upload gives the waveform"},
}};

Vq42xx &DeviceOf(Tango::DeviceImpl *device) { return *static_cast<Vq42xx *>(device); }

// A channel setting's class defaults: its unit and the widest range of the
// models for the wave that has it first.
void SetWidestRange(const ChannelSetting &setting, Tango::UserDefaultAttrProp &properties) {
    struct vq42xx_range range {};
    if (vq42xx_range(nullptr, setting.checked, WaveFor(setting, VQ4210_WAVE_SINE), &range) != VQ42XX_SUCCESS) return;
    properties.set_unit(range.unit);
    properties.set_min_value(ShortestText(range.min).c_str());
    properties.set_max_value(ShortestText(range.max).c_str());
}

// The attribute with its unit, format, description and label, and for an
// enum the names of its code set.
Tango::Attr *Made(const std::string &name, const std::string &label, const Description &description,
                  Vq42xxAttribute::Family family, int item, int channel = -1, int code_set = VQ42XX_CODES_WAVE) {
    auto *attribute = new Vq42xxAttribute(name.c_str(), description.type, description.writable, family, item, channel);
    Tango::UserDefaultAttrProp properties;
    properties.set_label(label.c_str());
    properties.set_description(description.text);
    properties.set_unit(description.unit);
    if (description.type == Tango::DEV_DOUBLE) properties.set_format("%.6f");
    if (description.type == Tango::DEV_ENUM) {
        std::vector<std::string> labels = CodeNames(code_set);
        properties.set_enum_labels(labels);
    }
    const ChannelSetting *setting =
        family == Vq42xxAttribute::Family::kChannel ? SettingOf(static_cast<Quantity>(item)) : nullptr;
    if (setting != nullptr) SetWidestRange(*setting, properties);
    attribute->set_default_properties(properties);
    return attribute;
}

void AddModeAttributes(std::vector<Tango::Attr *> &attributes, int channel, const std::string &prefix,
                       const std::string &label_prefix) {
    for (std::size_t field = 0; field < kModeFields; ++field) {
        const ModeField &mode = kModeAttributes[field];
        const Description description{mode.name, mode.type, Tango::READ, mode.unit, mode.text};
        attributes.push_back(Made(prefix + mode.name, label_prefix + mode.name, description,
                                  Vq42xxAttribute::Family::kMode, static_cast<int>(field), channel, mode.code_set));
    }
}

}  // namespace

const ChannelSetting *SettingOf(Quantity quantity) {
    for (const ChannelSetting &setting : kChannelSettings) {
        if (setting.quantity == quantity) return &setting;
    }
    return nullptr;
}

int WaveFor(const ChannelSetting &setting, int present) {
    if ((vq42xx_wave_settings(present) & setting.bit) != 0) return present;
    const int waves = vq42xx_code_count(VQ42XX_CODES_WAVE);
    for (int wave = 0; wave < waves; ++wave) {
        if ((vq42xx_wave_settings(wave) & setting.bit) != 0) return wave;
    }
    return present;
}

Vq42xxAttribute::Vq42xxAttribute(const char *name, long type, Tango::AttrWriteType writable, Family family, int item,
                                 int channel)
    : Tango::Attr(name, type, writable), family_(family), item_(item), channel_(channel) {}

void Vq42xxAttribute::read(Tango::DeviceImpl *device, Tango::Attribute &attribute) {
    DeviceOf(device).ReadAttribute(*this, attribute);
}

void Vq42xxAttribute::write(Tango::DeviceImpl *device, Tango::WAttribute &attribute) {
    DeviceOf(device).WriteAttribute(*this, attribute);
}

bool Vq42xxAttribute::is_allowed(Tango::DeviceImpl *device, Tango::AttReqType) {
    return family_ == Family::kHeader || DeviceOf(device).Usable();
}

void AddAttributes(std::vector<Tango::Attr *> &attributes) {
    for (int channel = 0; channel < kChannels; ++channel) {
        const std::string prefix = "ch" + std::to_string(channel + 1) + "_";
        const std::string label_prefix = "channel " + std::to_string(channel + 1) + " ";
        for (std::size_t quantity = 0; quantity < kQuantities; ++quantity) {
            const Description &description = kChannelAttributes[quantity];
            Tango::Attr *attribute = Made(prefix + description.name, label_prefix + description.name, description,
                                          Vq42xxAttribute::Family::kChannel, static_cast<int>(quantity), channel);
            // The device pushes a change event whenever a read-back shows a
            // new value, polled or asked for by a client.
            attribute->set_change_event(true, false);
            attributes.push_back(attribute);
        }
        AddModeAttributes(attributes, channel, prefix, label_prefix);
    }
    for (std::size_t field = 0; field < kIdentityAttributes.size(); ++field) {
        const Description &description = kIdentityAttributes[field];
        attributes.push_back(Made(description.name, description.name, description, Vq42xxAttribute::Family::kIdentity,
                                  static_cast<int>(field)));
    }
    for (std::size_t field = 0; field < kHeaderAttributes.size(); ++field) {
        const Description &description = kHeaderAttributes[field];
        attributes.push_back(Made(description.name, description.name, description, Vq42xxAttribute::Family::kHeader,
                                  static_cast<int>(field)));
    }
}

}  // namespace vq::tango
