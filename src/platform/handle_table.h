// Objects reached by handles: 32-bit numbers counted up from 1 and never
// reused, so that a stale handle never reaches an object added later.
//
// Looking a handle up takes no lock that lookups of other handles contend
// for: the slots are atomic shared pointers, each on a cache line of its own,
// and a handle's slot is its number modulo the table's size, so threads on
// different objects share nothing. Adding and removing, which opens and
// closes do, take the table's own lock. A looked-up object stays alive while
// the caller holds it, after its removal too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vq::handles {

using Handle = std::uint32_t;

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
        Handle handle = 0;
        do {
            if (next_ == 0) return 0;
            handle = next_++;
        } while (slots.At(handle).load() != nullptr);
        slots.At(handle).store(std::make_shared<Record>(handle, std::move(object)));
        count_.fetch_add(1, std::memory_order_relaxed);
        return handle;
    }

    // The object of `handle`; null when the handle is unknown or removed.
    std::shared_ptr<T> Find(Handle handle) const {
        for (;;) {
            const Slots *slots = slots_.load();
            std::shared_ptr<Record> record = slots->At(handle).load();
            if (record != nullptr && record->handle == handle) return Held(std::move(record));
            // A table that grew meanwhile has moved the records: look there.
            if (slots_.load() == slots) return nullptr;
        }
    }

    // Takes `handle` out of the table; its object, or null when it was not
    // in it.
    std::shared_ptr<T> Remove(Handle handle) {
        std::lock_guard lock(writer_);
        std::atomic<std::shared_ptr<Record>> &slot = slots_.load()->At(handle);
        std::shared_ptr<Record> record = slot.load();
        if (record == nullptr || record->handle != handle) return nullptr;
        slot.store(nullptr);
        count_.fetch_sub(1, std::memory_order_relaxed);
        return Held(std::move(record));
    }

    bool empty() const { return count_.load(std::memory_order_relaxed) == 0; }

private:
    static constexpr std::size_t kFirstSize = 64;

    struct Record {
        Record(Handle handle, std::shared_ptr<T> object) : handle(handle), object(std::move(object)) {}
        Handle handle;
        std::shared_ptr<T> object;
    };

    // A slot per cache line, so that threads on neighbouring handles do not
    // write the same line.
    static constexpr std::size_t kCacheLine = 64;
    struct alignas(kCacheLine) Slot {
        std::atomic<std::shared_ptr<Record>> record;
    };

    class Slots {
    public:
        explicit Slots(std::size_t size) : slots_(size) {}
        std::size_t size() const { return slots_.size(); }
        std::atomic<std::shared_ptr<Record>> &At(Handle handle) { return slots_[handle & (size() - 1)].record; }
        const std::atomic<std::shared_ptr<Record>> &At(Handle handle) const {
            return slots_[handle & (size() - 1)].record;
        }
        std::vector<Slot> &all() { return slots_; }

    private:
        std::vector<Slot> slots_;
    };

    // The object, kept alive by its record, which the caller now holds.
    static std::shared_ptr<T> Held(std::shared_ptr<Record> record) {
        T *object = record->object.get();
        return std::shared_ptr<T>(std::move(record), object);
    }

    // Moves every record into a table of twice the size (handles that differ
    // modulo a size differ modulo its double), then empties the old one, so
    // that a lookup that still reads it finds nothing there and looks again.
    // The old table stays allocated for such lookups until the table goes.
    void Grow() {
        Slots *old_slots = slots_.load();
        auto grown = std::make_unique<Slots>(2 * old_slots->size());
        for (Slot &slot : old_slots->all()) {
            if (std::shared_ptr<Record> record = slot.record.load()) grown->At(record->handle).store(std::move(record));
        }
        retired_.reserve(retired_.size() + 1);
        slots_.store(grown.release());
        for (Slot &slot : old_slots->all()) slot.record.store(nullptr);
        retired_.emplace_back(old_slots);
    }

    std::atomic<Slots *> slots_;
    std::vector<std::unique_ptr<Slots>> retired_;  // tables that grew, under writer_
    std::atomic<std::size_t> count_{0};            // objects in the table, changed under writer_
    std::mutex writer_;                            // held to add and remove
    Handle next_ = 1;                              // under writer_; 0 once every handle is used
};

}  // namespace vq::handles
