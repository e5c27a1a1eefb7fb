// The routes of the panel: the page and its assets, and the JSON API under
// /api/ that the page uses (see docs/panel.md for each route).
#pragma once

#include <optional>
#include <string>

#include "body_limits.h"
#include "connection.h"
#include "instruments.h"

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace vq::panel {

// The reason phrase of an HTTP status the panel answers with.
const char *StatusText(int http_status);

// Answers with the error object: the message, the driver's status and its
// name (null when none caused it), the HTTP status and its text.
void SendError(httplib::Response &response, int http_status, const std::string &message,
               std::optional<int> status = std::nullopt);

void AddPageRoutes(httplib::Server &http);
// The routes of each instrument of `instruments`, under
// /api/instruments/{name}/ and, for the first, under /api/. The routes that
// change something receive their bodies within the bounds of
// body_limits.h, taking places for large ones from `large`.
void AddApiRoutes(httplib::Server &http, Instruments &instruments, LargeBodies &large);

}  // namespace vq::panel
