// Objects reached by handles: 32-bit numbers counted up from 1 and never
// reused, so that a stale handle never reaches an object added later.
//
// Looking a handle up takes no lock that lookups of other handles contend
// for: a handle's slot is its number modulo the table's size, each slot has a
// lock of its own on a cache line of its own, and a slot holds one object at a
// time, so threads on different objects share nothing. Adding and removing,
// which opens and closes do, also take the table's own lock. A looked-up
// object stays alive while the caller holds it, after its removal too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vq::handles {

using Handle = std::uint32_t;

// The size of a cache line: what is written per call on one object is kept
// on lines of its own, so that threads on other objects do not share them.
constexpr std::size_t kCacheLine = 64;

template <typename T>
class Table {
public:
    Table() : slots_(new Slots(kFirstSize)) {}
    ~Table() { delete slots_.load(); }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    // The handle that now reaches `object`; 0 when every handle is used up.
    Handle Add(std::shared_ptr<T> object) {
        std::lock_guard lock(writer_);
        if (2 * (count_.load(std::memory_order_relaxed) + 1) > slots_.load()->size()) Grow();
        Slots &slots = *slots_.load();
        // The next number whose slot is free: a slot that an older object
        // still holds is passed over, and handles only grow.
        for (;;) {
            if (next_ == 0) return 0;
            const Handle handle = next_++;
            Slot &slot = slots.At(handle);
            std::lock_guard slot_lock(slot.mutex);
            if (slot.object != nullptr) continue;
            slot.handle = handle;
            slot.object = std::move(object);
            count_.fetch_add(1, std::memory_order_relaxed);
            return handle;
        }
    }

    // The object of `handle`; null when the handle is unknown or removed.
    std::shared_ptr<T> Find(Handle handle) const {
        for (;;) {
            const Slots *slots = slots_.load(std::memory_order_acquire);
            if (std::shared_ptr<T> object = slots->At(handle).Holding(handle)) return object;
            // A table that grew meanwhile has moved the objects: look there.
            if (slots_.load(std::memory_order_acquire) == slots) return nullptr;
        }
    }

    // Takes `handle` out of the table; its object, or null when it was not
    // in it.
    std::shared_ptr<T> Remove(Handle handle) {
        std::lock_guard lock(writer_);
        Slot &slot = slots_.load()->At(handle);
        std::lock_guard slot_lock(slot.mutex);
        if (slot.object == nullptr || slot.handle != handle) return nullptr;
        count_.fetch_sub(1, std::memory_order_relaxed);
        return std::move(slot.object);
    }

    bool empty() const { return count_.load(std::memory_order_relaxed) == 0; }

private:
    static constexpr std::size_t kFirstSize = 64;

    struct alignas(kCacheLine) Slot {
        std::shared_ptr<T> Holding(Handle wanted) const {
            std::lock_guard lock(mutex);
            return object != nullptr && handle == wanted ? object : nullptr;
        }

        mutable std::mutex mutex;  // guards the handle and the object
        Handle handle = 0;
        std::shared_ptr<T> object;
    };

    class Slots {
    public:
        explicit Slots(std::size_t size) : slots_(size) {}
        std::size_t size() const { return slots_.size(); }
        Slot &At(Handle handle) { return slots_[handle & (size() - 1)]; }
        const Slot &At(Handle handle) const { return slots_[handle & (size() - 1)]; }
        std::vector<Slot> &all() { return slots_; }

    private:
        std::vector<Slot> slots_;
    };

    // Moves every object into a table of twice the size (handles that differ
    // modulo a size differ modulo its double), then empties the old one, so
    // that a lookup that still reads it finds nothing there and looks again.
    // The old table stays allocated for such lookups until the table goes.
    void Grow() {
        Slots *old_slots = slots_.load();
        auto grown = std::make_unique<Slots>(2 * old_slots->size());
        for (Slot &slot : old_slots->all()) {
            std::lock_guard slot_lock(slot.mutex);
            if (slot.object == nullptr) continue;
            Slot &moved = grown->At(slot.handle);
            moved.handle = slot.handle;
            moved.object = slot.object;
        }
        retired_.reserve(retired_.size() + 1);
        slots_.store(grown.release(), std::memory_order_release);
        for (Slot &slot : old_slots->all()) {
            std::lock_guard slot_lock(slot.mutex);
            slot.object = nullptr;
        }
        retired_.emplace_back(old_slots);
    }

    std::atomic<Slots *> slots_;
    std::vector<std::unique_ptr<Slots>> retired_;  // tables that grew, under writer_
    std::atomic<std::size_t> count_{0};            // objects in the table, changed under writer_
    std::mutex writer_;                            // held to add and remove
    Handle next_ = 1;                              // under writer_; 0 once every handle is used
};

}  // namespace vq::handles
