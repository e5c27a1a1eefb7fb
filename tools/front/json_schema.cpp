#include "front/json_schema.h"

#include <cmath>
#include <cstdio>

#include "front/escapes.h"
#include "front/names.h"
#include "front/quantity.h"

namespace vq::front {
namespace {

std::string Nullable(const char *key, double value) { return key != nullptr ? JsonNumber(value) : "null"; }

// The keys of struct vq42xx_identity but the resource.
std::string IdentityFields(const struct vq42xx_identity &identity) {
    const std::pair<const char *, const char *> texts[] = {{"maker", identity.maker},
                                                           {"model", identity.model},
                                                           {"serial", identity.serial},
                                                           {"firmware", identity.firmware}};
    std::string fields;
    for (const auto &[key, text] : texts) fields += ",\"" + std::string(key) + "\":" + JsonString(text);
    return fields + ",\"max_frequency\":" + JsonNumber(identity.max_frequency);
}

std::string StatusFields(std::optional<int> status) {
    if (!status) return "\"status\":null,\"status_name\":null";
    return "\"status\":" + std::to_string(*status) + ",\"status_name\":" + JsonString(vq42xx_status_name(*status));
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (const std::size_t sequence = c >= 0x80 ? PrintableSequence(text.substr(at)) : 0; sequence > 0) {
            json += text.substr(at, sequence);
            at += sequence;
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c == '\n' || c == '\r' || c == '\t') {
            json += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            json += escape;
        } else {
            json += static_cast<char>(c);
        }
        at += 1;
    }
    return json + '"';
}

std::string JsonNumber(double value) { return std::isfinite(value) ? ShortestText(value) : "null"; }

std::string ChannelJson(const ChannelSetup &setup) {
    const WaveFields &fields = FieldsOf(setup.wave);
    std::string json =
        "{\"channel\":" + std::to_string(setup.channel) + ",\"wave\":" + JsonString(NameOf(kWaveNames, setup.wave));
    for (const auto &[key, value] : {std::pair{fields.frequency, setup.frequency},
                                     {fields.amplitude, setup.amplitude},
                                     {fields.offset, setup.offset},
                                     {fields.phase, setup.phase},
                                     {fields.duty, setup.duty}}) {
        if (key != nullptr) json += ",\"" + std::string(key) + "\":" + JsonNumber(value);
    }
    return json + ",\"output\":" + (setup.output != 0 ? "true" : "false") + "}";
}

std::string SetupJson(const ChannelSetup &setup) {
    const WaveFields &fields = FieldsOf(setup.wave);
    return "{\"channel\":" + std::to_string(setup.channel) +
           ",\"function\":" + JsonString(NameOf(kWaveNames, setup.wave)) +
           ",\"freq\":" + Nullable(fields.frequency, setup.frequency) +
           ",\"ampl\":" + Nullable(fields.amplitude, setup.amplitude) +
           ",\"offset\":" + Nullable(fields.offset, setup.offset) +
           ",\"phase\":" + Nullable(fields.phase, setup.phase) + ",\"duty\":" + Nullable(fields.duty, setup.duty) +
           ",\"state\":" + (setup.output != 0 ? "true" : "false") + "}";
}

std::string IdentityJson(const struct vq42xx_identity &identity) {
    return "{\"resource\":" + JsonString(identity.resource) + IdentityFields(identity) + "}";
}

std::string ListEntryJson(const std::string &resource, const struct vq42xx_identity *identity, int status,
                          const std::optional<std::string> &error) {
    return "{\"resource\":" + JsonString(resource) + (identity != nullptr ? IdentityFields(*identity) : "") + "," +
           StatusFields(status) + (error ? ",\"error\":" + JsonString(*error) : "") + "}";
}

std::string ErrorJson(const std::string &message, std::optional<int> status) {
    return "{\"error\":" + JsonString(message) + "," + StatusFields(status) + "}";
}

}  // namespace vq::front
