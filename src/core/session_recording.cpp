/*
 * Keeps the timed transfers of a connection's open in memory and, while a file is running, writes
 * each transfer to it as a flushed line. OpenBegan and OpenEnded bracket the open, and Note
 * stores, writes or merely counts by that state. Start puts the header and the kept transfers
 * first, so that Note can append the later ones. A failed write closes the file at once and sets
 * lost_, which the next Stop reports.
 */
#include "core/session_recording.h"

#include "vq4210-4220-codes.h"

namespace vq {

using namespace visa;

void SessionRecording::OpenBegan() {
    opened_at_ = std::chrono::steady_clock::now();
    opening_ = true;
    open_exchanges_.clear();
    transfers_since_open_ = 0;
}

void SessionRecording::OpenEnded() { opening_ = false; }

double SessionRecording::SecondsSinceOpen() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_at_).count();
}

void SessionRecording::Note(recording::Direction direction, std::string_view bytes, ViStatus status) {
    // Counted even while a file is running, so a later recording's header can tell how many
    // transfers came between the open and its start.
    if (!opening_) ++transfers_since_open_;
    if (!opening_ && !file_) return;
    recording::Exchange exchange{SecondsSinceOpen(), direction, std::string(bytes), status, 0};
    if (file_) WriteLine(recording::ExchangeLine(exchange));
    if (opening_) open_exchanges_.push_back(std::move(exchange));
}

bool SessionRecording::WriteLine(const std::string &line) {
    if (std::fwrite(line.data(), 1, line.size(), file_.get()) == line.size() && std::fflush(file_.get()) == 0) {
        return true;
    }
    lost_ = true;
    file_.reset();
    return false;
}

ViStatus SessionRecording::Start(const char *path, recording::Header header) {
    Stop();
    lost_ = false;
    file_.reset(std::fopen(path, "wb"));
    if (!file_) return VQ42XX_ERROR_RECORDING;
    header.unrecorded = transfers_since_open_;
    bool written = WriteLine(recording::HeaderLine(header));
    for (const recording::Exchange &exchange : open_exchanges_) {
        written = written && WriteLine(recording::ExchangeLine(exchange));
    }
    return written ? VI_SUCCESS : VQ42XX_ERROR_RECORDING;
}

ViStatus SessionRecording::Stop() {
    // release() gives up ownership first, so the deleter does not close the file a second time.
    const bool closed = !file_ || std::fclose(file_.release()) == 0;
    const bool whole = closed && !lost_;
    lost_ = false;
    return whole ? VI_SUCCESS : VQ42XX_ERROR_RECORDING;
}

}  // namespace vq
