#include "waveform/setup_reply.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/checks.h"
#include "platform/text.h"
#include "vq4210-4220-codes.h"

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

// The number behind "KEY," at the first occurrence of `key` from `start`, or
// nullopt; `position` receives the key's position, or -1.
std::optional<double> ReadValue(std::string_view reply, const char *key, int &position, int start = 0) {
    position = Find(reply, key, start);
    if (position < 0) return std::nullopt;
    const std::size_t value_at = static_cast<std::size_t>(position) + std::strlen(key) + 1;
    double value = 0.0;
    if (value_at > reply.size() || !text::Scan(reply.substr(value_at), &value)) return std::nullopt;
    return value;
}

std::optional<double> ReadValue(std::string_view reply, const char *key) {
    int position = -1;
    return ReadValue(reply, key, position);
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

// `target` takes `value` where there is one.
void Take(double &target, const std::optional<double> &value) {
    if (value) target = *value;
}

}  // namespace

BasicKeys ReadBasicKeys(std::span<const char> reply) {
    const std::string_view text = ReplyText(reply);
    BasicKeys keys;
    keys.wave = WaveTypeOf(text);
    int frequency_at = -1;
    keys.frequency = ReadValue(text, "FRQ", frequency_at);
    int amplitude_at = -1;
    keys.amplitude = ReadValue(text, "AMP", amplitude_at, frequency_at);
    keys.offset = ReadValue(text, "OFST");
    keys.phase = ReadValue(text, "PHSE");
    keys.duty = ReadValue(text, "DUTY");
    keys.symmetry = ReadValue(text, "SYM");
    keys.delay = ReadValue(text, "DLY");
    keys.stdev = ReadValue(text, "STDEV");
    keys.mean = ReadValue(text, "MEAN");
    return keys;
}

void TakeWaveformKeys(const BasicKeys &keys, SetupValues &values) {
    if (keys.wave >= 0) {
        values.function = keys.wave;
        if (keys.wave == VQ4210_WAVE_RAMP) Take(values.duty, keys.symmetry);
        if (keys.wave == VQ4210_WAVE_PULSE) Take(values.phase, keys.delay);
        if (keys.wave == VQ4210_WAVE_NOISE) {
            Take(values.ampl, keys.stdev);
            Take(values.offset, keys.mean);
        }
    }
    Take(values.freq, keys.frequency);
    Take(values.ampl, keys.amplitude);
    Take(values.offset, keys.offset);
    Take(values.phase, keys.phase);
    Take(values.duty, keys.duty);
}

void ReadWaveformReply(std::span<const char> reply, SetupValues &values) {
    TakeWaveformKeys(ReadBasicKeys(reply), values);
}

bool ReportsOutputOn(std::span<const char> reply) { return Find(ReplyText(reply), "ON") >= 0; }

}  // namespace vq::waveform
