/*
 * Builds JSON text by joining strings, without a document tree. Each public function writes one
 * object, and texts pass through JsonString and floating-point numbers through JsonNumber, so the
 * escaping and the handling of non-finite values stay in one place. The two helpers for identity
 * and status return bare members without braces, which lets list entries and errors share them.
 * Commas are placed by hand, so the order in which the pieces are joined is part of the format.
 */
#include "front/json_schema.h"

#include <cmath>
#include <cstdio>

#include "front/escapes.h"
#include "front/modes_sent.h"
#include "front/names.h"
#include "front/quantity.h"

namespace vq::front {
namespace {

// The keys of struct vq42xx_identity but the resource.
std::string IdentityFields(const struct vq42xx_identity &identity) {
    // Every member here starts with a comma, so the caller must have written one before it; both
    // callers put the resource first.
    const std::pair<const char *, const char *> texts[] = {{"maker", identity.maker},
                                                           {"model", identity.model},
                                                           {"serial", identity.serial},
                                                           {"firmware", identity.firmware}};
    std::string fields;
    for (const auto &[key, text] : texts) fields += ",\"" + std::string(key) + "\":" + JsonString(text);
    return fields + ",\"max_frequency\":" + JsonNumber(identity.max_frequency);
}

// Unlike IdentityFields this starts without a comma. Both keys appear even without a status, as
// null, so a reader can rely on them.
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

// JSON has no notation for infinity or NaN, hence null.
std::string JsonNumber(double value) { return std::isfinite(value) ? ShortestText(value) : "null"; }

std::string ChannelJson(const ChannelReadback &readback, const struct vq42xx_modes *modes) {
    const struct vq42xx_channel &v = readback.values;
    // The order of the rows is the order of the keys in the output. A wave whose bits are only
    // stdev and mean gets these two keys, whatever the other fields hold.
    const struct {
        unsigned bit;
        const char *key;
        double value;
    } settings[] = {
        {VQ42XX_HAS_FREQUENCY, "frequency", v.frequency},
        {VQ42XX_HAS_AMPLITUDE, "amplitude", v.amplitude},
        {VQ42XX_HAS_OFFSET, "offset", v.offset},
        {VQ42XX_HAS_PHASE, "phase", v.phase},
        {VQ42XX_HAS_DUTY, "duty", v.duty},
        {VQ42XX_HAS_SYMMETRY, "symmetry", v.symmetry},
        {VQ42XX_HAS_DELAY, "delay", v.delay},
        {VQ42XX_HAS_STDEV, "stdev", v.stdev},
        {VQ42XX_HAS_MEAN, "mean", v.mean},
    };
    std::string json =
        "{\"channel\":" + std::to_string(readback.channel) + ",\"wave\":" + JsonString(NameOf(kWaveNames, v.wave));
    for (const auto &setting : settings) {
        if ((v.settings & setting.bit) != 0)
            json += ",\"" + std::string(setting.key) + "\":" + JsonNumber(setting.value);
    }
    // The output state has no bit in the settings and is written for every channel.
    json += ",\"output\":" + std::string(v.output != 0 ? "true" : "false");
    if (modes != nullptr) json += ",\"modes\":" + ModesJson(*modes);
    return json + "}";
}

std::string IdentityJson(const struct vq42xx_identity &identity) {
    return "{\"resource\":" + JsonString(identity.resource) + IdentityFields(identity) + "}";
}

// A null `identity` leaves out its keys altogether. The status is a plain int here, so it is never
// written as null.
std::string ListEntryJson(const std::string &resource, const struct vq42xx_identity *identity, int status,
                          const std::optional<std::string> &error) {
    return "{\"resource\":" + JsonString(resource) + (identity != nullptr ? IdentityFields(*identity) : "") + "," +
           StatusFields(status) + (error ? ",\"error\":" + JsonString(*error) : "") + "}";
}

std::string ErrorJson(const std::string &message, std::optional<int> status) {
    return "{\"error\":" + JsonString(message) + "," + StatusFields(status) + "}";
}

}  // namespace vq::front
