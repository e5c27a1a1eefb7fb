#include "front/names.h"

#include <algorithm>

namespace vq::front {

std::string Listed(Names names) {
    std::string listed;
    for (const char *name : names) listed += (listed.empty() ? "" : ", ") + std::string(name);
    return listed;
}

const char *NameOf(Names names, int code) {
    return code >= 0 && static_cast<std::size_t>(code) < names.size() ? names[static_cast<std::size_t>(code)] : "?";
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return fold(x) == fold(y); });
}

int CodeOf(Names names, std::string_view typed) {
    for (std::size_t code = 0; code < names.size(); ++code) {
        if (EqualsNoCase(typed, names[code])) return static_cast<int>(code);
    }
    const std::span<const char *const> aliases = names.aliases();
    for (std::size_t code = 0; code < aliases.size(); ++code) {
        if (EqualsNoCase(typed, aliases[code])) return static_cast<int>(code);
    }
    return -1;
}

}  // namespace vq::front
