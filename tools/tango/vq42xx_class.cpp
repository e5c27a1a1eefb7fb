/*
 * Describes the device class to Tango and creates its devices. The constructor registers the
 * wizard's property table; the factory overrides, which Tango calls, fill the attribute and
 * command lists and then build one Vq42xx per name. Each device connects to its instrument in its
 * own constructor, so that happens before any device of the batch is exported.
 */
#include "vq42xx_class.h"

#include "attributes.h"
#include "commands.h"
#include "vq42xx_device.h"

namespace vq::tango {
namespace {

// One row of the wizard's table. The name must match the one Vq42xx::ReadProperties asks the
// database for, or the value entered is not read.
struct PropertyDescription {
    const char *name;
    const char *text;
    const char *default_value;
};

// What Jive's wizard shows for each device property.
constexpr std::array<PropertyDescription, 4> kProperties = {{
    {"Resource", "The instrument's VISA resource name; empty: the first instrument the backend finds", ""},
    {"Backend",
     "The backend, as the variable VQ4210_VISA names one: @usb, @sim, @sim:VQ4220,VQ4210, or the path of a VISA "
     "library; empty: what VQ4210_VISA says",
     ""},
    {"TimeoutMs", "The time-out of the instrument's reads and writes, milliseconds; empty: the session API's", ""},
    {"AllowPassThrough", "Whether the expert commands write and query may send messages of their own", "false"},
}};

}  // namespace

Vq42xxClass *Vq42xxClass::init(const char *name) {
    static Vq42xxClass *instance = nullptr;
    // Only the first call's name counts; later calls return the same object.
    if (instance == nullptr) {
        std::string class_name = name;
        instance = new Vq42xxClass(class_name);
    }
    return instance;
}

Vq42xxClass::Vq42xxClass(std::string &name) : Tango::DeviceClass(name) {
    for (const PropertyDescription &property : kProperties) {
        // Named strings are needed because add_wiz_dev_prop takes non-const references.
        std::string property_name = property.name, text = property.text, default_value = property.default_value;
        add_wiz_dev_prop(property_name, text, default_value);
    }
}

void Vq42xxClass::attribute_factory(std::vector<Tango::Attr *> &attributes) { AddAttributes(attributes); }

void Vq42xxClass::command_factory() { AddCommands(command_list); }

// Each device is exported once all are made, under its name when there is
// no database to register it in.
void Vq42xxClass::device_factory(const Tango::DevVarStringArray *names) {
    for (CORBA::ULong index = 0; index < names->length(); ++index) {
        std::string name = (*names)[index].in();
        device_list.push_back(new Vq42xx(this, name));
    }
    for (CORBA::ULong index = 0; index < names->length(); ++index) {
        // The new devices are the last ones in device_list: with 5 in the list and 2 names, they
        // sit at 3 and 4.
        Tango::DeviceImpl *device = device_list[device_list.size() - names->length() + index];
        if (Tango::Util::_UseDb && !Tango::Util::_FileDb) {
            export_device(device);
        } else {
            export_device(device, device->get_name().c_str());
        }
    }
}

}  // namespace vq::tango
