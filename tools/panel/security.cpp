/*
 * Makes and compares the panel's token and decides which Host values it answers. HostCheck::Allows
 * splits the value into address and port, compares the port, then judges the address by the one
 * listened on. Addresses are compared in binary form, so their spelling does not matter.
 */
#include "security.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vq::panel {
namespace {

constexpr std::size_t kTokenBytes = 16;

bool IsIpv6(const std::string &address) {
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

bool IsIpv4(const std::string &address) {
    in_addr parsed{};
    return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

// The address of a Host value without its port: "[::1]:80" gives "::1".
struct HostParts {
    std::string address;
    std::string port;
    bool bracketed = false;
};

bool SplitHost(std::string_view host, HostParts &parts) {
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        // A port must follow the bracket: "[::1]" and "[::1]80" both fail.
        if (close == std::string_view::npos || close + 1 >= host.size() || host[close + 1] != ':') return false;
        parts = {std::string(host.substr(1, close - 1)), std::string(host.substr(close + 2)), true};
        return true;
    }
    const std::size_t colon = host.rfind(':');
    // Exactly one colon passes: "localhost" has none, and "::1:80" has several because it lacks
    // brackets.
    if (colon == std::string_view::npos || host.find(':') != colon) return false;
    parts = {std::string(host.substr(0, colon)), std::string(host.substr(colon + 1)), false};
    return true;
}

bool IsIpLiteral(const HostParts &parts) { return parts.bracketed ? IsIpv6(parts.address) : IsIpv4(parts.address); }

// The same address in any of its spellings ("::1" and "0::1").
bool SameAddress(const HostParts &parts, const std::string &address) {
    if (!IsIpLiteral(parts)) return false;
    // Zeroed, so comparing all 16 bytes also works for IPv4, which fills only the first 4.
    unsigned char a[sizeof(in6_addr)] = {}, b[sizeof(in6_addr)] = {};
    const int family = parts.bracketed ? AF_INET6 : AF_INET;
    return inet_pton(family, parts.address.c_str(), a) == 1 && inet_pton(family, address.c_str(), b) == 1 &&
           std::memcmp(a, b, sizeof a) == 0;
}

}  // namespace

std::string NewToken() {
    unsigned char bytes[kTokenBytes];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        // A signal interrupted the call before it gave any bytes, so the same request is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(std::string("no random bytes for the token: ") + std::strerror(errno));
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        // High half first: 0xA7 becomes "a7".
        token += kDigits[byte >> 4];
        token += kDigits[byte & 0xF];
    }
    return token;
}

bool SameToken(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    // Differences are gathered over the whole length; returning at the first one would let the
    // time tell how many leading characters match.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    }
    return difference == 0;
}

bool IsLoopback(const std::string &address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool IsAddress(const std::string &address) { return IsIpv4(address) || IsIpv6(address); }

bool IsWildcard(const std::string &address) { return address == "0.0.0.0" || address == "::"; }

std::string UrlHost(const std::string &address) { return IsIpv6(address) ? "[" + address + "]" : address; }

bool HostCheck::Allows(std::string_view host) const {
    HostParts parts;
    // Ports are compared as text, so "080" does not match 80.
    if (!SplitHost(host, parts) || parts.port != std::to_string(port_)) return false;
    if (IsWildcard(address_)) return IsIpLiteral(parts);
    if (!parts.bracketed && parts.address == "localhost") return IsLoopback(address_);
    return SameAddress(parts, address_);
}

}  // namespace vq::panel
