/*
 * Turns the codes of a set into names and typed names back into codes. A set that carries a
 * session API code set is looked up by the API; the program's own sets are searched here, ignoring
 * letter case.
 */
#include "front/names.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace vq::front {

Names LibraryNames(int code_set) {
    // The returned Names only points at its array, so the arrays stay in a static deque, which
    // moves no element when another is added at the end.
    static std::deque<std::vector<const char *>> kept;
    std::vector<const char *> &names = kept.emplace_back();
    for (int code = 0; code < vq42xx_code_count(code_set); ++code) names.push_back(vq42xx_code_name(code_set, code));
    return {names, code_set};
}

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
    if (names.code_set() >= 0) {
        const int code = vq42xx_code_of(names.code_set(), std::string(typed).c_str());
        // c_str() ends for the API at the first NUL, so a text with one inside would pass as the
        // name before it.
        return code >= 0 && typed.find('\0') == std::string_view::npos ? code : -1;
    }
    for (std::size_t code = 0; code < names.size(); ++code) {
        if (EqualsNoCase(typed, names[code])) return static_cast<int>(code);
    }
    return -1;
}

}  // namespace vq::front
