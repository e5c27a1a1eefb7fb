// vq42xx panel: a front panel in the browser for every instrument its
// backend finds, each on a connection of its own. The page and its assets are built into the program. The
// server listens on one address, answers only requests whose Host names it,
// takes requests that change something only with the token it prints in its
// address, bounds request bodies in size and the large ones in number, and
// sends no CORS headers, so that pages of other sites can neither read its
// answers nor act on the instrument. It bounds its connections in number and
// idle time (connection_limits.h) and sends every answer without delay.
#pragma once

#include <memory>
#include <string>

#include "body_limits.h"
#include "connection.h"
#include "connection_limits.h"
#include "front/instrument.h"
#include "instruments.h"

namespace httplib {
class Server;
}

namespace vq::panel {

// The header that carries the token.
inline constexpr const char *kTokenHeader = "X-Panel-Token";

struct PanelOptions {
    front::Target target;
    std::string listen = "127.0.0.1";  // an IPv4 or IPv6 literal
    int port = 4210;                   // 0: any free port
};

class PanelServer {
public:
    // Finds the instruments of the target's backend (or takes the one its
    // resource names), opens the first (a failure leaves it disconnected,
    // with the reason) and binds the address. Throws a Refusal for an address that is
    // no IP literal, a Failure when it cannot be bound.
    explicit PanelServer(const PanelOptions &options);
    ~PanelServer();
    PanelServer(const PanelServer &) = delete;
    PanelServer &operator=(const PanelServer &) = delete;

    int port() const { return port_; }
    const std::string &token() const { return token_; }
    // The address to open, the token in its fragment, which browsers never send.
    std::string Address() const;

    // Serves until Stop is called.
    void Serve();
    void Stop();

    // The first instrument's connection, and every instrument's.
    Connection &connection() { return instruments_->First(); }
    Instruments &instruments() { return *instruments_; }
    // The large bodies received or being read now (body_limits.h).
    int LargeBodiesInFlight() const { return large_bodies_.taken(); }
    // The connections open now (connection_limits.h).
    int OpenConnections() const { return connections_.open(); }

private:
    void BoundConnections();

    std::string listen_;
    int port_ = 0;
    std::string token_;
    std::unique_ptr<Instruments> instruments_;
    LargeBodies large_bodies_;
    ConnectionPool connections_;  // outlives the server, whose workers count in it
    std::unique_ptr<httplib::Server> http_;
};

}  // namespace vq::panel
