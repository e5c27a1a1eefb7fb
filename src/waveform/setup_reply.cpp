#include "waveform/setup_reply.h"

#include <array>
#include <bit>
#include <cstdint>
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
    const void *zero = reply.empty() ? nullptr : std::memchr(reply.data(), '\0', reply.size());
    return {reply.data(),
            zero == nullptr ? reply.size() : static_cast<std::size_t>(static_cast<const char *>(zero) - reply.data())};
}

// The keys of the reply, each read once, in the order of BasicKeys.
enum Key { kType, kFrequency, kAmplitude, kOffset, kPhase, kDuty, kSymmetry, kDelay, kStdev, kMean, kKeyCount };
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {"WVTP", "FRQ", "AMP", "OFST",  "PHSE",
                                                               "DUTY", "SYM", "DLY", "STDEV", "MEAN"};
constexpr std::array<std::optional<double> BasicKeys::*, kKeyCount> kKeyFields = {
    nullptr,          &BasicKeys::frequency, &BasicKeys::amplitude, &BasicKeys::offset, &BasicKeys::phase,
    &BasicKeys::duty, &BasicKeys::symmetry,  &BasicKeys::delay,     &BasicKeys::stdev,  &BasicKeys::mean};

using KeySet = std::uint16_t;  // bit k: Key k
constexpr KeySet kAllKeys = (1u << kKeyCount) - 1;

// The keys each byte can open, in either letter case.
constexpr std::array<KeySet, 256> kKeysOpenedBy = [] {
    std::array<KeySet, 256> opened{};
    for (int key = 0; key < kKeyCount; ++key) {
        const char first = kKeyNames[static_cast<std::size_t>(key)][0];
        for (const char byte : {first, static_cast<char>(first - 'A' + 'a')}) {
            opened[static_cast<unsigned char>(byte)] |= static_cast<KeySet>(1u << key);
        }
    }
    return opened;
}();

// Whether `name` stands at `at` in `text`, letter case ignored.
bool StandsAt(std::string_view text, std::size_t at, std::string_view name) {
    if (text.size() - at < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (text::FoldCase(text[at + i]) != name[i]) return false;
    }
    return true;
}

// The first position of every key in `text`, -1 where it is missing, in one
// pass that ends once every key is found. AMP counts only behind FRQ, which
// it cannot overlap.
std::array<int, kKeyCount> FindKeys(std::string_view text) {
    std::array<int, kKeyCount> positions;
    positions.fill(-1);
    KeySet pending = kAllKeys;
    for (std::size_t at = 0; at < text.size() && pending != 0; ++at) {
        KeySet candidates = kKeysOpenedBy[static_cast<unsigned char>(text[at])] & pending;
        while (candidates != 0) {
            const int key = std::countr_zero(candidates);
            candidates &= static_cast<KeySet>(candidates - 1);
            if (key == kAmplitude && positions[kFrequency] < 0) continue;
            if (!StandsAt(text, at, kKeyNames[static_cast<std::size_t>(key)])) continue;
            positions[static_cast<std::size_t>(key)] = static_cast<int>(at);
            pending &= static_cast<KeySet>(~(1u << key));
        }
    }
    return positions;
}

// The number behind "KEY," of the key found at `position`, or nullopt.
std::optional<double> ValueBehind(std::string_view text, int position, std::string_view name) {
    if (position < 0) return std::nullopt;
    const std::size_t value_at = static_cast<std::size_t>(position) + name.size() + 1;
    double value = 0.0;
    if (value_at > text.size() || !text::Scan(text.substr(value_at), &value)) return std::nullopt;
    return value;
}

// The WaveType code of the type keyword behind "WVTP" at `type_at`, or -1.
int WaveTypeAt(std::string_view text, int type_at) {
    if (type_at < 0) return -1;
    for (int code = 0; code < static_cast<int>(core::kWaveTypeKeywords.size()); ++code) {
        const char *keyword = core::Keyword(core::kWaveTypeKeywords, code);
        if (text::FindPattern(text, type_at + kTypeWindowOffset, kTypeWindowLength, keyword, false) >= 0) {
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
    const std::array<int, kKeyCount> positions = FindKeys(text);
    BasicKeys keys;
    keys.wave = WaveTypeAt(text, positions[kType]);
    for (std::size_t key = kFrequency; key < kKeyCount; ++key) {
        keys.*kKeyFields[key] = ValueBehind(text, positions[key], kKeyNames[key]);
    }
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

bool ReportsOutputOn(std::span<const char> reply) {
    return text::FindPattern(ReplyText(reply), 0, -1, "ON", false) >= 0;
}

}  // namespace vq::waveform
