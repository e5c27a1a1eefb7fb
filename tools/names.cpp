/*
 * Translates between names and codes, where a code is the name's place in its list, so reordering
 * a list changes the codes.
 */
#include "names.h"

#include "platform/text.h"

namespace vq::cli {

std::string Listed(Names names) {
    std::string listed;
    for (const char *name : names) listed += (listed.empty() ? "" : ", ") + std::string(name);
    return listed;
}

// A code outside the list, negative ones included, gives a question mark instead of reading past
// the end.
const char *NameOf(Names names, int code) {
    return code >= 0 && static_cast<std::size_t>(code) < names.size() ? names[static_cast<std::size_t>(code)] : "?";
}

int CodeOf(Names names, std::string_view typed) {
    for (std::size_t code = 0; code < names.size(); ++code) {
        if (text::EqualsNoCase(typed, names[code])) return static_cast<int>(code);
    }
    return -1;
}

}  // namespace vq::cli
