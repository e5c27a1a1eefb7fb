// The recording of one connection's traffic (visa/recording.h): the
// transfers of the open, kept for a recording that starts later, and the file
// that a running recording writes each transfer to as it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "visa/recording.h"

namespace vq {

class SessionRecording {
public:
    // An open begins: the clock of the recording starts, and the transfers
    // until OpenEnded are the open's own.
    void OpenBegan();
    void OpenEnded();

    // One transfer as it ended, with its bytes and status.
    void Note(visa::recording::Direction direction, std::string_view bytes, visa::ViStatus status);

    // Starts writing to `path`, replacing its contents: `header`, the
    // transfers of the open, then every transfer from now on. A running
    // recording is stopped first. VI_SUCCESS, or VQ42XX_ERROR_RECORDING when
    // the file cannot be created or written.
    visa::ViStatus Start(const char *path, visa::recording::Header header);

    // Ends a running recording. VQ42XX_ERROR_RECORDING when a line of it
    // could not be written (the file then ends before that line), else
    // VI_SUCCESS, also when none runs.
    visa::ViStatus Stop();

private:
    struct FileCloser {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };

    double SecondsSinceOpen() const;
    bool WriteLine(const std::string &line);

    std::chrono::steady_clock::time_point opened_at_ = std::chrono::steady_clock::now();
    bool opening_ = false;
    std::vector<visa::recording::Exchange> open_exchanges_;
    std::uint64_t transfers_since_open_ = 0;
    std::unique_ptr<std::FILE, FileCloser> file_;
    bool lost_ = false;  // a line of the running recording could not be written
};

}  // namespace vq
