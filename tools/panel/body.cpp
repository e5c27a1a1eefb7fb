#include "body.h"

#include <nlohmann/json.hpp>
#include <optional>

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

// The bodies hold an object of values: nothing deeper is read, so that a
// body of nested brackets cannot make the parser keep a deep stack.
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

// Takes the values of the body's object as the parser meets them (nlohmann's
// SAX interface), so that no tree of the body is built and a string, a
// file's contents above all, is moved out of the parser instead of copied.
// The first value refused is kept and thrown once the whole text has parsed,
// so that malformed JSON is reported first, as it would be with a tree.
class BodyParser {
public:
    using json = nlohmann::json;

    BodyParser(const std::vector<Key> &keys, std::map<std::string, front::Given> &values,
               std::map<std::string, bool> &flags)
        : keys_(keys), values_(values), flags_(flags) {}

    void Finish() const {
        if (refusal_) throw front::Refusal(*refusal_);
    }

    bool null() {
        if (const Key *key = Target("null")) WrongType(*key, "null");
        return true;
    }

    bool boolean(bool value) {
        if (const Key *key = Target("boolean")) {
            if (key->kind == KeyKind::kFlag) {
                flags_[key->name] = value;
            } else if (key->kind == KeyKind::kSetting) {
                values_[key->name] = front::Given{key->name, value ? "on" : "off"};
            } else {
                WrongType(*key, "boolean");
            }
        }
        return true;
    }

    bool number_integer(json::number_integer_t value) { return Number(static_cast<double>(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return Number(static_cast<double>(value)); }
    bool number_float(json::number_float_t value, const std::string &) { return Number(value); }

    bool string(std::string &value) {
        if (const Key *key = Target("string")) {
            if (key->kind == KeyKind::kFlag) {
                WrongType(*key, "string");
            } else {
                values_[key->name] = front::Given{key->name, std::move(value)};
            }
        }
        return true;
    }

    bool binary(json::binary_t &) {
        if (const Key *key = Target("binary")) WrongType(*key, "binary");
        return true;
    }

    bool start_object(std::size_t) {
        if (depth_ == 0 && !refusal_) {
            depth_ = 1;
            return true;
        }
        return Open("object");
    }

    bool start_array(std::size_t) { return Open("array"); }

    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(std::string &name) {
        if (refusal_ || depth_ != 1) return true;
        key_ = Find(keys_, name);
        if (key_ == nullptr) Refuse("unknown key " + front::Quoted(name) + "; this request takes " + KeyList(keys_));
        return true;
    }

    // Malformed JSON, or a number beyond a double's range (the parser reads
    // it as such and calls it an error), which is refused under its key.
    bool parse_error(std::size_t, const std::string &token, const json::exception &error) {
        if (dynamic_cast<const json::out_of_range *>(&error) == nullptr) {
            throw front::Refusal(std::string("malformed JSON: ") + error.what());
        }
        Finish();
        if (depth_ == 1 && key_ != nullptr) {
            throw front::Refusal(std::string(key_->name) + " " + front::Quoted(token) +
                                 " refused: a number must be from -1.8e308 to 1.8e308");
        }
        throw front::Refusal("the body must be a JSON object, not number");
    }

private:
    // The key a value at this place belongs to; null when the value is
    // refused, or lies inside a value already refused.
    const Key *Target(const char *type) {
        if (refusal_) return nullptr;
        if (depth_ == 0) {
            Refuse(std::string("the body must be a JSON object, not ") + type);
            return nullptr;
        }
        return depth_ == 1 ? key_ : nullptr;
    }

    bool Number(double value) {
        if (const Key *key = Target("number")) {
            if (key->kind == KeyKind::kSetting) {
                values_[key->name] = front::Given{key->name, front::ShortestText(value)};
            } else {
                WrongType(*key, "number");
            }
        }
        return true;
    }

    bool Open(const char *type) {
        if (const Key *key = Target(type)) WrongType(*key, type);
        ++depth_;
        return true;
    }

    bool Close() {
        --depth_;
        return true;
    }

    void WrongType(const Key &key, const char *type) {
        const std::string name = key.name;
        switch (key.kind) {
            case KeyKind::kFlag:
                Refuse("the value of " + name + " must be true or false");
                break;
            case KeyKind::kText:
                Refuse("the value of " + name + " must be a string");
                break;
            case KeyKind::kSetting:
                Refuse("the value of " + front::Quoted(name) + " must be a string or a number, not " + type);
                break;
        }
    }

    void Refuse(std::string why) {
        if (!refusal_) refusal_ = std::move(why);
    }

    const std::vector<Key> &keys_;
    std::map<std::string, front::Given> &values_;
    std::map<std::string, bool> &flags_;
    int depth_ = 0;             // 1 inside the body's object
    const Key *key_ = nullptr;  // the key of the value that follows
    std::optional<std::string> refusal_;
};

}  // namespace

Body::Body(std::string text, const std::vector<Key> &keys) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    // JSON has no place for a zero byte, which nlohmann-json would take for
    // the end of the text and so accept whatever follows it.
    if (text.find('\0') != std::string::npos) throw front::Refusal("malformed JSON: the body holds a zero byte");
    if (NestsTooDeep(text)) throw front::Refusal("the body nests deeper than an object of values");
    BodyParser parser(keys, values_, flags_);
    nlohmann::json::sax_parse(text, &parser);
    parser.Finish();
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

std::string Body::TakeText(const char *key) {
    const auto found = values_.find(key);
    return found != values_.end() ? std::move(found->second.text) : std::string();
}

bool Body::Has(const char *key) const { return values_.count(key) > 0 || flags_.count(key) > 0; }

}  // namespace vq::panel
