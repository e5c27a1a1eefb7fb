#include "server.h"

#include <httplib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "api.h"
#include "front/escapes.h"
#include "security.h"

namespace vq::panel {
namespace {

// Headers of every answer: nothing but this server's own files may load in
// the page, nothing may frame it, no type is guessed, nothing is cached, and
// the address (whose fragment holds the token) is never sent as a referrer.
httplib::Headers SecurityHeaders() {
    return {
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Cache-Control", "no-store"},
    };
}

bool ChangesSomething(const std::string &method) { return method != "GET" && method != "HEAD"; }

// Refuses, before any route runs, a request on a connection beyond the
// bound, one whose Host is not this server's address and one that would
// change something without the token.
httplib::Server::HandlerWithResponse Gate(const ConnectionPool &connections, HostCheck hosts, std::string token) {
    return [&connections, hosts = std::move(hosts), token = std::move(token)](const httplib::Request &request,
                                                                              httplib::Response &response) {
        if (connections.Full()) {
            response.set_header("Retry-After", "1");
            SendError(response, 503,
                      "the panel is serving " + std::to_string(kMostConnections) +
                          " connections, the most it holds at once; send this again when one of them is done");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string host = request.get_header_value("Host");
        if (request.get_header_value_count("Host") != 1 || !hosts.Allows(host)) {
            SendError(response, 421, "the Host \"" + front::Quoted(host) + "\" is not this panel's address");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (ChangesSomething(request.method) && !SameToken(request.get_header_value(kTokenHeader), token)) {
            SendError(response, 403,
                      std::string("a request that changes something needs the panel's token in ") + kTokenHeader);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    };
}

// The error object for answers no route made: no such route, a body too large.
httplib::Server::HandlerResponse DescribeError(const httplib::Request &request, httplib::Response &response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const std::string what =
        response.status == 413
            ? "the body is larger than " + std::to_string(kMaxBody) + " bytes, the most the panel takes"
            : "no such route: " + request.method + " " + front::Quoted(request.path);
    SendError(response, response.status, what);
    return httplib::Server::HandlerResponse::Handled;
}

// A port another server listens on stays refused: address reuse only, no
// port sharing.
void ReuseAddressOnly(socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Blocks of kOwnMappingBlock bytes and more get a mapping of their own, which
// goes back to the system when they are freed. Left to itself, glibc raises
// that threshold as large blocks are freed, and its arenas then keep what a
// large body needed long after it was answered.
constexpr int kOwnMappingBlock = 256 * 1024;

void GiveLargeBlocksBack() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBlock);
#endif
}

// Connections the system completes while the server is busy accepting
// others wait for it in the listening socket's backlog. httplib listens
// with a backlog of 5, and a burst of clients beyond it would wait seconds
// for the system to retry their handshakes; listening again on the bound
// socket makes the backlog as large as the connections the panel serves.
void LongerBacklog(socket_t listening) {
    if (listening >= 0) ::listen(listening, kMostConnections + kSpareWorkers);
}

void CheckAddress(const std::string &listen) {
    if (!IsAddress(listen)) {
        throw front::Refusal("--listen " + front::Quoted(listen) + " refused: not an IPv4 or IPv6 address");
    }
}

}  // namespace

PanelServer::PanelServer(const PanelOptions &options)
    : listen_(options.listen), token_(NewToken()), http_(std::make_unique<httplib::Server>()) {
    CheckAddress(listen_);
    GiveLargeBlocksBack();
    instruments_ = std::make_unique<Instruments>(options.target);
    http_->set_default_headers(SecurityHeaders());
    http_->set_payload_max_length(kMaxBody);
    http_->set_error_handler(httplib::Server::HandlerWithResponse(DescribeError));
    AddPageRoutes(*http_);
    AddApiRoutes(*http_, *instruments_, large_bodies_);
    socket_t listening = -1;
    http_->set_socket_options([&listening](socket_t socket) {
        ReuseAddressOnly(socket);
        listening = socket;
    });
    BoundConnections();
    port_ = options.port == 0 ? http_->bind_to_any_port(listen_)
                              : (http_->bind_to_port(listen_, options.port) ? options.port : -1);
    if (port_ < 0) {
        throw front::Failure("cannot listen on " + UrlHost(listen_) + ":" + std::to_string(options.port) +
                             ": the port is in use or the address is not this machine's; give another with --port "
                             "(0: any free port) or --listen");
    }
    LongerBacklog(listening);
    http_->set_pre_routing_handler(Gate(connections_, HostCheck(listen_, port_), token_));
}

PanelServer::~PanelServer() = default;

// Answers go out as soon as they are written: an answer's headers and body
// are two sends, and with Nagle's algorithm the body would wait for the
// client's delayed acknowledgement of the headers (about 40 ms). Accepted
// sockets take the option from the listening socket.
void PanelServer::BoundConnections() {
    http_->set_tcp_nodelay(true);
    http_->set_keep_alive_timeout(kIdleSeconds);
    http_->set_keep_alive_max_count(kMostRequestsPerConnection);
    http_->set_read_timeout(kReadSeconds);
    http_->new_task_queue = [this] { return connections_.NewQueue(); };
}

std::string PanelServer::Address() const {
    const std::string host = !IsWildcard(listen_) ? UrlHost(listen_) : listen_ == "::" ? "[::1]" : "127.0.0.1";
    return "http://" + host + ":" + std::to_string(port_) + "/#token=" + token_;
}

void PanelServer::Serve() { http_->listen_after_bind(); }

void PanelServer::Stop() { http_->stop(); }

}  // namespace vq::panel
