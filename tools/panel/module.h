// The panel as a module of its own, which `vq42xx panel` loads when it runs,
// so that the program's other commands load no HTTP or TLS library. The
// module exports one function, kServeSymbol, of the type Serve.
#pragma once

#include <ostream>
#include <string>

#include "front/instrument.h"

namespace vq::panel {

struct ServeRequest {
    front::Target target;
    int port;
    std::string listen;
};

// Opens the instrument, says on `out` where the panel is (on `err` why it is
// not connected) and serves until SIGINT or SIGTERM. Throws a front::Refusal
// for an address it cannot listen on, a front::Failure when it cannot bind.
using Serve = void (*)(const ServeRequest &request, std::ostream &out, std::ostream &err);

inline constexpr const char *kServeSymbol = "vq42xx_panel_serve";
// The module's file name.
inline constexpr const char *kModuleName = "vq42xx-panel.so";

}  // namespace vq::panel
