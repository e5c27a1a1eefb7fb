// Fuzzes the read-back parser with both replies: the input up to and with its
// first line feed is the basic waveform reply, the rest the output reply. Each
// is handed over in a buffer of its exact size, without a closing zero, so
// that the sanitizer catches any read beyond it. The one-pass scan must find
// what the search of each key on its own finds (the reference).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "setup_reply_reference.h"
#include "waveform/setup_reply.h"

namespace {

std::span<const char> ExactCopy(const std::uint8_t *data, std::size_t size, std::unique_ptr<char[]> &owner) {
    owner = std::make_unique<char[]>(size);
    std::copy(data, data + size, owner.get());
    return {owner.get(), size};
}

// Equal, NaN equal to NaN: a reply may spell "nan".
bool Same(double a, double b) { return a == b || (a != a && b != b); }

bool Same(const std::optional<double> &a, const std::optional<double> &b) {
    return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

bool SameValues(const vq::waveform::SetupValues &a, const vq::waveform::SetupValues &b) {
    return a.function == b.function && Same(a.freq, b.freq) && Same(a.ampl, b.ampl) && Same(a.offset, b.offset) &&
           Same(a.phase, b.phase) && Same(a.duty, b.duty) && a.state == b.state;
}

bool SameKeys(const vq::waveform::BasicKeys &a, const vq::waveform::BasicKeys &b) {
    return a.wave == b.wave && Same(a.frequency, b.frequency) && Same(a.amplitude, b.amplitude) &&
           Same(a.offset, b.offset) && Same(a.phase, b.phase) && Same(a.duty, b.duty) && Same(a.symmetry, b.symmetry) &&
           Same(a.delay, b.delay) && Same(a.stdev, b.stdev) && Same(a.mean, b.mean);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::uint8_t *line_end = std::find(data, data + size, '\n');
    const std::size_t first_size = line_end == data + size ? size : static_cast<std::size_t>(line_end - data) + 1;

    std::unique_ptr<char[]> first_owner, second_owner;
    const std::span<const char> waveform_reply = ExactCopy(data, first_size, first_owner);
    const std::span<const char> output_reply = ExactCopy(data + first_size, size - first_size, second_owner);

    vq::waveform::SetupValues values, reference;
    vq::waveform::ReadWaveformReply(waveform_reply, values);
    if (values.function < 0 || values.function > 6 || values.state != 0) std::abort();
    vq::fuzz::ReferenceWaveformReply(waveform_reply, reference);
    if (!SameValues(values, reference)) std::abort();
    if (!SameKeys(vq::waveform::ReadBasicKeys(waveform_reply), vq::fuzz::ReferenceKeys(waveform_reply))) std::abort();
    vq::waveform::ReportsOutputOn(output_reply);
    return 0;
}
