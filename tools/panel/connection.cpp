/*
 * Opens, drops and reopens the instrument's session and logs its transfers. Record, set as the
 * session's trace callback, passes each transfer to the TrafficLog as text. The log has its own
 * mutex, so it can be read while an operation holds the connection's. Open and Lose take no lock:
 * their callers must already hold mutex_.
 */
#include "connection.h"

#include "front/trace_format.h"

namespace vq::panel {
namespace {

void VQ42XX_CALL Record(void *context, int direction, const char *bytes, size_t count, int status) {
    static_cast<TrafficLog *>(context)->Add(front::DescribeTransfer(direction, std::string_view(bytes, count), status));
}

}  // namespace

void TrafficLog::Add(std::string text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({++last_, std::move(text)});
    if (lines_.size() > kKept) lines_.pop_front();
}

std::vector<TrafficLog::Line> TrafficLog::After(unsigned long long number) const {
    std::lock_guard lock(mutex_);
    std::vector<Line> after;
    for (const Line &line : lines_) {
        if (line.number > number) after.push_back(line);
    }
    return after;
}

unsigned long long TrafficLog::Last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

Connection::Connection(front::Target target) : target_(std::move(target)) {
    std::lock_guard lock(mutex_);
    Open();
}

Connection::~Connection() {
    // traffic_ is declared after instrument_ and so destroyed before it; a trace left on could
    // reach a dead log while the session closes.
    if (instrument_) vq42xx_set_trace(instrument_->session(), nullptr, nullptr);
}

void Connection::Reconnect() {
    std::lock_guard lock(mutex_);
    if (instrument_) vq42xx_set_trace(instrument_->session(), nullptr, nullptr);
    // Without this, a failed Open would leave the old session in place and state() would report it
    // as connected.
    instrument_.reset();
    Open();
}

Connection::State Connection::state() const {
    std::lock_guard lock(mutex_);
    if (!instrument_) return {false, std::nullopt, reason_, status_};
    return {true, instrument_->identity(), "", std::nullopt};
}

bool Connection::ShowsLoss(const std::optional<int> &status) {
    // A failure with no status, or with one not listed below, leaves the session open.
    if (!status) return false;
    switch (*status) {
        case VQ42XX_ERROR_CONN_LOST:
        case VQ42XX_ERROR_IO:
        case VQ42XX_ERROR_TMO:
        case VQ42XX_ERROR_INV_OBJECT:
        case VQ42XX_ERROR_RSRC_NFOUND:
            return true;
        default:
            return false;
    }
}

void Connection::Open() {
    try {
        instrument_ = std::make_unique<front::Instrument>(target_);
    } catch (const front::Failure &failure) {
        reason_ = failure.what();
        status_ = failure.status();
        return;
    }
    reason_.clear();
    status_.reset();
    vq42xx_set_trace(instrument_->session(), Record, &traffic_);
}

void Connection::Lose(const std::string &reason, std::optional<int> status) {
    vq42xx_set_trace(instrument_->session(), nullptr, nullptr);
    instrument_.reset();
    reason_ = reason;
    status_ = status;
}

}  // namespace vq::panel
