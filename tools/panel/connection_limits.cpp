/*
 * Counts a connection from the moment httplib queues it until it has been served. The queues share
 * the pool object's counter by reference, so that object must outlive them.
 */
#include "connection_limits.h"

#include <httplib.h>

namespace vq::panel {

class ConnectionPool::Queue : public httplib::TaskQueue {
public:
    explicit Queue(std::atomic<int> &open) : open_(open), workers_(kMostConnections + kSpareWorkers) {}

    // `serve` serves one connection to its end and closes it.
    void enqueue(std::function<void()> serve) override {
        // Counted before the hand-over, so one still waiting is included.
        ++open_;
        workers_.enqueue([this, serve = std::move(serve)] {
            serve();
            --open_;
        });
    }

    void shutdown() override { workers_.shutdown(); }

private:
    std::atomic<int> &open_;
    httplib::ThreadPool workers_;
};

ConnectionPool::ConnectionPool() = default;
ConnectionPool::~ConnectionPool() = default;

httplib::TaskQueue *ConnectionPool::NewQueue() { return new Queue(open_); }

}  // namespace vq::panel
