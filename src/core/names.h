// The names people read and type for the codes of every code set, beside the
// keywords the instrument is sent (checks.h and the subsystems' tables):
// indexed by code, in the vocabulary's full words, with the spellings of
// earlier releases accepted as input aliases.
#pragma once

#include <span>
#include <string_view>

namespace vq::core {

// An input spelling kept from earlier releases, and the code it names.
struct NameAlias {
    const char *name;
    int code;
};

struct CodeNames {
    std::span<const char *const> names;  // indexed by code
    std::span<const NameAlias> aliases;
};

// The names of code set `code_set` (a vq42xx_code_set value); null for an
// unknown set.
const CodeNames *NamesOf(int code_set);

// The name of `code`; null outside the set.
const char *NameOfCode(const CodeNames &set, int code);

// The code of `name` or of an alias, in any letter case; -1 when none.
int CodeOfName(const CodeNames &set, std::string_view name);

// "sine, square, ramp": the names of the set, for messages.
void ListNames(const CodeNames &set, std::span<char> target);

}  // namespace vq::core
