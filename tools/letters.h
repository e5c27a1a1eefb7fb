// Comparisons of ASCII text regardless of letter case.
#pragma once

#include <string_view>

namespace vq::cli {

// Only the ASCII capitals change, whatever the locale; bytes of other characters stay as they are.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

constexpr bool ContainsNoCase(std::string_view text, std::string_view word) {
    // Adding to the position rather than subtracting the sizes keeps a word longer than the text
    // from wrapping around; an empty word is found in any text.
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (EqualsNoCase(text.substr(at, word.size()), word)) return true;
    }
    return false;
}

}  // namespace vq::cli
