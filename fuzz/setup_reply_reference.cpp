/*
 * Turns a basic waveform reply into values by one text search per key. Both entry points first cut
 * the reply at its zero byte, then share the type lookup and the number reader. One reports each
 * key separately, with absent ones empty; the other folds them into a caller's SetupValues, where
 * the order of the reads decides which key wins.
 */
#include "setup_reply_reference.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/checks.h"
#include "platform/text.h"
#include "vq4210-4220-codes.h"

namespace vq::fuzz {
namespace {

// Without a zero byte the text is the whole span, so the reply needs no terminator.
std::string_view ReplyText(std::span<const char> reply) {
    return {reply.data(), static_cast<std::size_t>(std::find(reply.begin(), reply.end(), '\0') - reply.begin())};
}

int Find(std::string_view reply, const char *key, int start = 0) {
    return text::FindPattern(reply, start, -1, key, false);
}

// The number behind "KEY," at the first `key` from `start`; `position` the key's.
std::optional<double> Value(std::string_view reply, const char *key, int start = 0, int *position = nullptr) {
    const int at = Find(reply, key, start);
    // Stored before the early return, so a missing key hands its negative position to the caller.
    if (position != nullptr) *position = at;
    if (at < 0) return std::nullopt;
    const std::size_t value_at = static_cast<std::size_t>(at) + std::strlen(key) + 1;
    double value = 0.0;
    // A key that ends the text puts value_at one past its size, where substr would throw.
    if (value_at > reply.size() || !text::Scan(reply.substr(value_at), &value)) return std::nullopt;
    return value;
}

int WaveTypeOf(std::string_view reply) {
    const int type_at = Find(reply, "WVTP");
    if (type_at < 0) return -1;
    for (int code = 0; code < static_cast<int>(core::kWaveTypeKeywords.size()); ++code) {
        // The 5 steps over "WVTP,"; codes are tried in ascending order, so the lowest match wins.
        if (text::FindPattern(reply, type_at + 5, 7, core::Keyword(core::kWaveTypeKeywords, code), false) >= 0) {
            return code;
        }
    }
    return -1;
}

// The read-back as the 19 functions' Setup took it before: a known type's
// own keys first, then the common keys, which win.
void Read(std::string_view reply, const char *key, double &value, int start = 0) {
    // A missing or unreadable number leaves the caller's value as it was.
    if (const std::optional<double> read = Value(reply, key, start)) value = *read;
}

}  // namespace

waveform::BasicKeys ReferenceKeys(std::span<const char> reply) {
    const std::string_view text = ReplyText(reply);
    waveform::BasicKeys keys;
    keys.wave = WaveTypeOf(text);
    int frequency_at = -1;
    keys.frequency = Value(text, "FRQ", 0, &frequency_at);
    // AMP is searched from where FRQ was found.
    keys.amplitude = Value(text, "AMP", frequency_at);
    keys.offset = Value(text, "OFST");
    keys.phase = Value(text, "PHSE");
    keys.duty = Value(text, "DUTY");
    keys.symmetry = Value(text, "SYM");
    keys.delay = Value(text, "DLY");
    keys.stdev = Value(text, "STDEV");
    keys.mean = Value(text, "MEAN");
    return keys;
}

void ReferenceWaveformReply(std::span<const char> reply, waveform::SetupValues &values) {
    const std::string_view text = ReplyText(reply);
    const int wave = WaveTypeOf(text);
    if (wave >= 0) {
        values.function = wave;
        if (wave == VQ4210_WAVE_RAMP) Read(text, "SYM", values.duty);
        // For a pulse with DLY,2.5e-06S and PHSE,90, phase is first 2.5e-06, then 90.
        if (wave == VQ4210_WAVE_PULSE) Read(text, "DLY", values.phase);
        if (wave == VQ4210_WAVE_NOISE) {
            Read(text, "STDEV", values.ampl);
            Read(text, "MEAN", values.offset);
        }
    }
    int frequency_at = -1;
    if (const std::optional<double> frequency = Value(text, "FRQ", 0, &frequency_at)) values.freq = *frequency;
    Read(text, "AMP", values.ampl, frequency_at);
    Read(text, "OFST", values.offset);
    Read(text, "PHSE", values.phase);
    Read(text, "DUTY", values.duty);
}

}  // namespace vq::fuzz
