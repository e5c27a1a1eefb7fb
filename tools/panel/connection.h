// The panel's one connection to its instrument: operations run one at a
// time, every transfer is kept for the traffic pane, and a connection that
// was lost (the instrument unplugged, switched off, no longer answering)
// stays lost until the user asks to connect again.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "front/instrument.h"
#include "front/outcome.h"

namespace vq::panel {

// The instrument is not connected; the message says why.
class Disconnected : public front::Failure {
public:
    using Failure::Failure;
};

// The last transfers of the session as --trace shows them, numbered from 1.
class TrafficLog {
public:
    static constexpr std::size_t kKept = 1000;

    struct Line {
        unsigned long long number;
        std::string text;
    };

    void Add(std::string text);
    // The lines after `number`, oldest first.
    std::vector<Line> After(unsigned long long number) const;
    unsigned long long Last() const;

private:
    mutable std::mutex mutex_;
    std::deque<Line> lines_;
    unsigned long long last_ = 0;
};

class Connection {
public:
    // Opens `target`; when that fails the connection starts lost, with the reason.
    explicit Connection(front::Target target);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs `operation` on the instrument while no other operation runs.
    // Throws Disconnected when the connection is lost; a Failure of the
    // operation that shows the connection lost marks it lost, and goes on.
    template <typename Operation>
    auto Use(Operation &&operation) {
        std::lock_guard lock(mutex_);
        if (!instrument_) throw Disconnected("the instrument is not connected: " + reason_, status_);
        try {
            return operation(static_cast<const front::Instrument &>(*instrument_));
        } catch (const front::Failure &failure) {
            if (ShowsLoss(failure.status())) Lose(failure.what(), failure.status());
            throw;
        }
    }

    // Closes the session, if any, and opens the target again.
    void Reconnect();

    struct State {
        bool connected;
        std::optional<struct vq42xx_identity> identity;
        std::string reason;  // why it is not connected; empty when it is
        std::optional<int> status;
    };
    State state() const;

    const TrafficLog &traffic() const { return traffic_; }

private:
    static bool ShowsLoss(const std::optional<int> &status);
    void Open();
    void Lose(const std::string &reason, std::optional<int> status);

    front::Target target_;
    mutable std::mutex mutex_;
    std::unique_ptr<front::Instrument> instrument_;
    std::string reason_;
    std::optional<int> status_;
    TrafficLog traffic_;
};

}  // namespace vq::panel
