// The Tango class Vq42xx: its device properties, attributes and commands,
// and its devices.
#pragma once

#include <tango.h>

#include <string>
#include <vector>

namespace vq::tango {

class Vq42xxClass : public Tango::DeviceClass {
public:
    static Vq42xxClass *init(const char *name);

protected:
    explicit Vq42xxClass(std::string &name);
    void attribute_factory(std::vector<Tango::Attr *> &attributes) override;
    void command_factory() override;

private:
    void device_factory(const Tango::DevVarStringArray *names) override;
};

}  // namespace vq::tango
