// Who may use the panel: a secret token that every request that changes
// something carries, and the Host names a request may give, so that a page
// of another site can neither send such a request nor reach the panel
// through a name of its own (DNS rebinding).
#pragma once

#include <string>
#include <string_view>

namespace vq::panel {

// 32 hex digits (128 bits) from the operating system's random source; a new
// one for every server. Throws std::runtime_error when the source fails.
std::string NewToken();

// Whether `given` is `token`, in a time that depends on the lengths alone.
bool SameToken(std::string_view given, std::string_view token);

// Whether `address` is an IPv4 or IPv6 literal ("127.0.0.1", "::1").
bool IsAddress(const std::string &address);

// Whether `address` (an IPv4 or IPv6 literal) is a loopback address.
bool IsLoopback(const std::string &address);

// Whether `address` is the wildcard 0.0.0.0 or ::.
bool IsWildcard(const std::string &address);

// `address` as the host of a URL: IPv6 literals in brackets.
std::string UrlHost(const std::string &address);

// The Host header values a server listening on `address` and `port` answers:
// exactly "<address>:<port>"; with a loopback address also
// "localhost:<port>"; with a wildcard address any IP literal with that port,
// never a name, since a name can be made to point anywhere.
class HostCheck {
public:
    HostCheck(std::string address, int port) : address_(std::move(address)), port_(port) {}

    bool Allows(std::string_view host) const;

private:
    std::string address_;
    int port_;
};

}  // namespace vq::panel
