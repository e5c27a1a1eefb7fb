// Feeds arbitrary bytes to the panel's parser of request bodies, with keys of
// every kind, and checks it against nlohmann-json's own tree of the same
// text: a body is taken exactly when the text is a JSON object (or blank)
// whose keys are known and whose values have their keys' types, and then it
// holds each value as the tree does. A key given twice keeps its last value
// in the tree, while the parser refuses the body when any of its values has
// the wrong type: there, only a body taken is checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "front/quantity.h"
#include "panel/body.h"

namespace {

using vq::panel::Body;
using vq::panel::Key;
using vq::panel::KeyKind;

const std::vector<Key> kKeys = {{"freq"}, {"amp"}, {"volts", KeyKind::kFlag}, {"file", KeyKind::kText}};

// What the body must hold for `value` under `key`; nullopt when the key's
// kind refuses a value of that type.
std::optional<std::string> Expected(const Key &key, const nlohmann::json &value) {
    switch (key.kind) {
        case KeyKind::kFlag:
            if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
            return std::nullopt;
        case KeyKind::kText:
            if (value.is_string()) return value.get<std::string>();
            return std::nullopt;
        case KeyKind::kSetting:
            if (value.is_string()) return value.get<std::string>();
            if (value.is_number()) return vq::front::ShortestText(value.get<double>());
            if (value.is_boolean()) return std::string(value.get<bool>() ? "on" : "off");
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> Held(const Body &body, const Key &key) {
    if (!body.Has(key.name)) return std::nullopt;
    if (key.kind == KeyKind::kFlag) return std::string(body.Flag(key.name) ? "true" : "false");
    const vq::front::Given *given = body.Setting(key.name);
    if (given == nullptr || given->name != key.name) std::abort();
    return given->text;
}

// The values the tree gives each key; nullopt when the text must be refused.
std::optional<std::vector<std::optional<std::string>>> FromTree(const std::string &text, bool &repeated_key) {
    std::vector<std::optional<std::string>> values(kKeys.size());
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return values;
    // JSON has no zero byte, which nlohmann-json takes for the end of the
    // text; most texts are no JSON, which accept() tells without a tree.
    if (text.find('\0') != std::string::npos || !nlohmann::json::accept(text)) return std::nullopt;
    std::vector<std::string> names;
    const auto note_key = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json &parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1) {
            for (const std::string &name : names) repeated_key = repeated_key || name == parsed;
            names.push_back(parsed);
        }
        return true;
    };
    const nlohmann::json tree = nlohmann::json::parse(text, note_key, false);
    if (!tree.is_object()) return std::nullopt;
    for (const auto &[name, value] : tree.items()) {
        std::size_t index = 0;
        while (index < kKeys.size() && name != kKeys[index].name) ++index;
        if (index == kKeys.size()) return std::nullopt;
        values[index] = Expected(kKeys[index], value);
        if (!values[index]) return std::nullopt;
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    bool repeated_key = false;
    const std::optional<std::vector<std::optional<std::string>>> expected = FromTree(text, repeated_key);
    std::optional<Body> body;
    try {
        body.emplace(text, kKeys);
    } catch (const vq::front::Refusal &) {
    }
    if (body && !expected) std::abort();
    if (!body && expected && !repeated_key) std::abort();
    if (!body) return 0;
    for (std::size_t index = 0; index < kKeys.size(); ++index) {
        if (Held(*body, kKeys[index]) != (*expected)[index]) std::abort();
    }
    return 0;
}
