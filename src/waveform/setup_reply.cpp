#include "waveform/setup_reply.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/checks.h"
#include "vq4210-4220-codes.h"
#include "platform/text.h"

namespace vq::waveform {
namespace {

// The type keyword stands in the 7 characters behind "WVTP,".
constexpr int kTypeWindowOffset = 5;
constexpr int kTypeWindowLength = 7;

std::string_view ReplyText(std::span<const char> reply) {
    return {reply.data(), static_cast<std::size_t>(std::find(reply.begin(), reply.end(), '\0') - reply.begin())};
}

// The position of `key` in `reply` at or after `start`, letter case ignored;
// -1 when it is missing, and for a negative `start`.
int Find(std::string_view reply, const char *key, int start = 0) {
    return text::FindPattern(reply, start, -1, key, false);
}

// Searches `key` from `start` and, when it is there, reads the number behind
// "KEY," into *value; a text that holds no number there leaves *value as it
// was. Returns the key's position, or -1.
int ReadValue(std::string_view reply, const char *key, double *value, int start = 0) {
    const int position = Find(reply, key, start);
    if (position < 0) return position;
    const std::size_t value_at = static_cast<std::size_t>(position) + std::strlen(key) + 1;
    if (value_at <= reply.size()) text::Scan(reply.substr(value_at), value);
    return position;
}

// The WaveType code of the reply's type keyword, or -1.
int WaveTypeOf(std::string_view reply) {
    const int type_at = Find(reply, "WVTP");
    if (type_at < 0) return -1;
    for (int code = 0; code < static_cast<int>(core::kWaveTypeKeywords.size()); ++code) {
        const char *keyword = core::Keyword(core::kWaveTypeKeywords, code);
        if (text::FindPattern(reply, type_at + kTypeWindowOffset, kTypeWindowLength, keyword, false) >= 0) {
            return code;
        }
    }
    return -1;
}

void ReadTypeSpecificValues(std::string_view reply, int wave, SetupValues &values) {
    switch (wave) {
        case VQ4210_WAVE_RAMP:
            ReadValue(reply, "SYM", &values.duty);
            break;
        case VQ4210_WAVE_PULSE:
            ReadValue(reply, "DLY", &values.phase);
            break;
        case VQ4210_WAVE_NOISE:
            ReadValue(reply, "STDEV", &values.ampl);
            ReadValue(reply, "MEAN", &values.offset);
            break;
        default:
            break;
    }
}

}  // namespace

void ReadWaveformReply(std::span<const char> reply, SetupValues &values) {
    const std::string_view text = ReplyText(reply);
    const int wave = WaveTypeOf(text);
    if (wave >= 0) {
        values.function = wave;
        ReadTypeSpecificValues(text, wave, values);
    }
    // The common keys come last and win. "AMP" is searched only from "FRQ" on,
    // so that the letters inside "RAMP" are not taken for it; without "FRQ"
    // there is no amplitude to read.
    const int frequency_at = ReadValue(text, "FRQ", &values.freq);
    ReadValue(text, "AMP", &values.ampl, frequency_at);
    ReadValue(text, "OFST", &values.offset);
    ReadValue(text, "PHSE", &values.phase);
    ReadValue(text, "DUTY", &values.duty);
}

bool ReportsOutputOn(std::span<const char> reply) { return Find(ReplyText(reply), "ON") >= 0; }

}  // namespace vq::waveform
