// The C entry points' guard: nothing thrown crosses them, and an operation on
// a connection holds that connection's lock for the whole of its run.
#pragma once

#include <mutex>
#include <new>

#include "core/connection.h"

namespace vq::api {

// The result of `operation`; VI_ERROR_ALLOC when it ran out of memory,
// VI_ERROR_SYSTEM_ERROR when anything else was thrown.
template <typename Operation>
int Guarded(Operation &&operation) noexcept {
    try {
        return operation();
    } catch (const std::bad_alloc &) {
        return visa::VI_ERROR_ALLOC;
    } catch (...) {
        return visa::VI_ERROR_SYSTEM_ERROR;
    }
}

// Runs `operation` on `connection` under its lock.
template <typename Operation>
int Locked(Connection &connection, Operation &&operation) {
    std::lock_guard lock(connection.mutex());
    return operation(connection);
}

}  // namespace vq::api
