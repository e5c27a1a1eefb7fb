// How many connections the panel holds and for how long, so that idle or
// slow clients cannot take every worker: each connection holds a worker
// while it is open, the pool has kSpareWorkers more workers than the
// connections it serves, and a request that comes on a connection beyond
// kMostConnections is answered at once with 503 and its connection closed.
// An idle kept-alive connection is closed after kIdleSeconds, one that stops
// in the middle of a request after kReadSeconds, and every connection after
// kMostRequestsPerConnection requests.
#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>

namespace httplib {
class TaskQueue;
}

namespace vq::panel {

inline constexpr int kMostConnections = 128;
inline constexpr int kSpareWorkers = 16;
inline constexpr std::time_t kIdleSeconds = 2;
inline constexpr std::time_t kReadSeconds = 5;
inline constexpr std::size_t kMostRequestsPerConnection = 100;

// The server's workers (an httplib task queue), counting the connections
// that are served or waiting for a worker.
class ConnectionPool {
public:
    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // The task queue for httplib::Server::new_task_queue, which the server
    // owns and deletes; its connections are counted here.
    httplib::TaskQueue *NewQueue();

    // The connections open now, served or waiting for a worker.
    int open() const { return open_.load(); }
    bool Full() const { return open() > kMostConnections; }

private:
    class Queue;
    std::atomic<int> open_{0};
};

}  // namespace vq::panel
