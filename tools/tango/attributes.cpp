#include "attributes.h"

#include <string>

#include "code_names.h"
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

// By Quantity. The read-back gives the phase and the delay in one field, the
// duty cycle and the symmetry in another, each by wave.
constexpr std::array<Description, kQuantities> kChannelAttributes = {{
    {"wave", Tango::DEV_ENUM, Tango::READ_WRITE, "", "The waveform type"},
    {"frequency", Tango::DEV_DOUBLE, Tango::READ_WRITE, "Hz", "The frequency, up to the model's max_frequency"},
    {"amplitude", Tango::DEV_DOUBLE, Tango::READ_WRITE, "Vpp",
     "The amplitude, volts peak-to-peak; for noise the standard deviation, volts"},
    {"offset", Tango::DEV_DOUBLE, Tango::READ_WRITE, "V", "The offset; for noise the mean"},
    {"phase", Tango::DEV_DOUBLE, Tango::READ_WRITE, "deg",
     "The phase; no value while the wave is a pulse, whose read-back gives its delay"},
    {"duty", Tango::DEV_DOUBLE, Tango::READ_WRITE, "%",
     "The duty cycle of square and pulse waves; no value while the wave is a ramp, whose read-back gives its "
     "symmetry"},
    {"symmetry", Tango::DEV_DOUBLE, Tango::READ_WRITE, "%", "The symmetry of a ramp; no value for other waves"},
    {"delay", Tango::DEV_DOUBLE, Tango::READ, "s",
     "The delay of a pulse, read back; no value for other waves. The session API has no operation that sets it"},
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

// The attribute with its unit, format, description and label, and for an
// enum its labels.
Tango::Attr *Made(const std::string &name, const std::string &label, const Description &description,
                  Vq42xxAttribute::Family family, int item, int channel = -1) {
    auto *attribute = new Vq42xxAttribute(name.c_str(), description.type, description.writable, family, item, channel);
    Tango::UserDefaultAttrProp properties;
    properties.set_label(label.c_str());
    properties.set_description(description.text);
    properties.set_unit(description.unit);
    if (description.type == Tango::DEV_DOUBLE) properties.set_format("%.6f");
    if (description.type == Tango::DEV_ENUM) {
        std::vector<std::string> labels(names::kWaveType.begin(), names::kWaveType.end());
        properties.set_enum_labels(labels);
    }
    attribute->set_default_properties(properties);
    return attribute;
}

}  // namespace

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
