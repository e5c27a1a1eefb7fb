// vq42xx-tango: the Tango device server of the VQ4210 and VQ4220 function
// generators, one device of class Vq42xx per instrument.
#include <tango.h>

#include <iostream>

#include "vq42xx_class.h"

void Tango::DServer::class_factory() { add_class(vq::tango::Vq42xxClass::init("Vq42xx")); }

int main(int argc, char *argv[]) {
    try {
        Tango::Util *tango = Tango::Util::init(argc, argv);
        tango->server_init(false);
        std::cout << "Ready to accept request" << std::endl;
        tango->server_run();
    } catch (const std::bad_alloc &) {
        std::cerr << "vq42xx-tango: out of memory" << std::endl;
        return 1;
    } catch (const CORBA::Exception &error) {
        Tango::Except::print_exception(error);
        return 1;
    }
    Tango::Util::instance()->server_cleanup();
    return 0;
}
