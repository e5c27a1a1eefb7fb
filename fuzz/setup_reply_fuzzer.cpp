// Fuzzes the read-back parser with both replies: the input up to and with its
// first line feed is the basic waveform reply, the rest the output reply. Each
// is handed over in a buffer of its exact size, without a closing zero, so
// that the sanitizer catches any read beyond it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "waveform/setup_reply.h"

namespace {

std::span<const char> ExactCopy(const std::uint8_t *data, std::size_t size, std::unique_ptr<char[]> &owner) {
    owner = std::make_unique<char[]>(size);
    std::copy(data, data + size, owner.get());
    return {owner.get(), size};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::uint8_t *line_end = std::find(data, data + size, '\n');
    const std::size_t first_size = line_end == data + size ? size : static_cast<std::size_t>(line_end - data) + 1;

    std::unique_ptr<char[]> first_owner, second_owner;
    const std::span<const char> waveform_reply = ExactCopy(data, first_size, first_owner);
    const std::span<const char> output_reply = ExactCopy(data + first_size, size - first_size, second_owner);

    vq::waveform::SetupValues values;
    vq::waveform::ReadWaveformReply(waveform_reply, values);
    if (values.function < 0 || values.function > 6 || values.state != 0) std::abort();
    vq::waveform::ReportsOutputOn(output_reply);
    return 0;
}
