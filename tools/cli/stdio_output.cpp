/*
 * Hands each byte or block straight to the C stream, as no put area is set, and keeps the first
 * failure so that a later sync reports it even when its own flush succeeds.
 */
#include "cli/stdio_output.h"

#include <cerrno>

namespace vq::cli {

StdioOutput::int_type StdioOutput::overflow(int_type byte) {
    if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
    const char written = traits_type::to_char_type(byte);
    return xsputn(&written, 1) == 1 ? byte : traits_type::eof();
}

std::streamsize StdioOutput::xsputn(const char *bytes, std::streamsize count) {
    const std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), file_);
    if (written < static_cast<std::size_t>(count)) Remember(errno);
    return static_cast<std::streamsize>(written);
}

int StdioOutput::sync() {
    if (std::fflush(file_) != 0) Remember(errno);
    if (error_ == 0) return 0;
    errno = error_;
    return -1;
}

void StdioOutput::Remember(int error) {
    // A zero errno becomes EIO, since zero here means no failure.
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

}  // namespace vq::cli
