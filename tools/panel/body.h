// The JSON body of a request that changes something: an object whose keys
// are the settings of that route. Settings are strings as the user typed
// them ("1.5k") or numbers; flags are booleans; texts (a file's contents)
// are strings taken as they are. Anything else is refused with the reason.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "front/outcome.h"

namespace vq::panel {

enum class KeyKind { kSetting, kFlag, kText };

struct Key {
    const char *name;
    KeyKind kind = KeyKind::kSetting;
};

class Body {
public:
    // Parses `text` for a route that takes `keys`, holding no copy of it: the
    // values are taken from the parser as it reads them, and `text` goes when
    // the body is made. Throws a Refusal for malformed JSON, a body that is no
    // object, an unknown key, a value of the wrong type or a number beyond a
    // double's range. A text with a zero byte is malformed. An empty text is
    // an empty object.
    Body(std::string text, const std::vector<Key> &keys);

    // The setting `key` as given, its name the key; null when absent.
    const front::Given *Setting(const char *key) const;
    bool Flag(const char *key) const;  // false when absent
    const std::string *Text(const char *key) const;
    // The text `key`, moved out of the body; empty when absent.
    std::string TakeText(const char *key);
    bool Has(const char *key) const;
    bool Empty() const { return values_.empty(); }
    // The keys given.
    std::size_t Size() const { return values_.size() + flags_.size(); }

private:
    std::map<std::string, front::Given> values_;
    std::map<std::string, bool> flags_;
};

}  // namespace vq::panel
