#include "body.h"

#include <nlohmann/json.hpp>

#include "front/escapes.h"
#include "front/quantity.h"

namespace vq::panel {
namespace {

std::string KeyList(const std::vector<Key> &keys) {
    std::string listed;
    for (const Key &key : keys) listed += (listed.empty() ? "" : ", ") + std::string(key.name);
    return listed.empty() ? "none" : listed;
}

const Key *Find(const std::vector<Key> &keys, const std::string &name) {
    for (const Key &key : keys) {
        if (name == key.name) return &key;
    }
    return nullptr;
}

// The text of a setting: a string as it is, a number in its shortest form,
// a boolean as the switch names say it.
std::string SettingText(const std::string &key, const nlohmann::json &value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return front::ShortestText(value.get<double>());
    if (value.is_boolean()) return value.get<bool>() ? "on" : "off";
    throw front::Refusal("the value of " + front::Quoted(key) + " must be a string or a number, not " +
                         value.type_name());
}

// The bodies hold an object of values: nothing deeper is read, so that a
// body of nested brackets cannot make the parser build a huge tree.
constexpr int kMostNesting = 2;

bool NestsTooDeep(const std::string &text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMostNesting) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

}  // namespace

Body::Body(const std::string &text, const std::vector<Key> &keys) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    if (NestsTooDeep(text)) throw front::Refusal("the body nests deeper than an object of values");
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error &error) {
        throw front::Refusal(std::string("malformed JSON: ") + error.what());
    }
    if (!json.is_object()) throw front::Refusal(std::string("the body must be a JSON object, not ") + json.type_name());
    for (const auto &[name, value] : json.items()) {
        const Key *key = Find(keys, name);
        if (key == nullptr) {
            throw front::Refusal("unknown key " + front::Quoted(name) + "; this request takes " + KeyList(keys));
        }
        if (key->kind == KeyKind::kFlag) {
            if (!value.is_boolean()) throw front::Refusal("the value of " + name + " must be true or false");
            flags_[name] = value.get<bool>();
        } else if (key->kind == KeyKind::kText) {
            if (!value.is_string()) throw front::Refusal("the value of " + name + " must be a string");
            values_[name] = front::Given{name, value.get<std::string>()};
        } else {
            values_[name] = front::Given{name, SettingText(name, value)};
        }
    }
}

const front::Given *Body::Setting(const char *key) const {
    const auto found = values_.find(key);
    return found != values_.end() ? &found->second : nullptr;
}

bool Body::Flag(const char *key) const {
    const auto found = flags_.find(key);
    return found != flags_.end() && found->second;
}

const std::string *Body::Text(const char *key) const {
    const front::Given *given = Setting(key);
    return given != nullptr ? &given->text : nullptr;
}

bool Body::Has(const char *key) const { return values_.count(key) > 0 || flags_.count(key) > 0; }

}  // namespace vq::panel
