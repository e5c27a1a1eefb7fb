// How much of request bodies the panel holds: no body beyond kMaxBody, no
// more than kLargeBodiesAtOnce bodies over kLargeBody at a time, and of
// those one parsed and read at a time, so that a few uploads of big files at
// once cannot exhaust memory. Settings and waveforms of the store's 16384
// points are far below kLargeBody and are never held back.
#pragma once

#include <cstddef>
#include <mutex>

namespace vq::panel {

// The largest request body, bytes: a waveform file of 4194304 points (the
// most a file may hold) fits while its lines average under 16 bytes, as one
// column of codes or short volts does. Larger bodies get 413.
inline constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

// A body over this many bytes, or of a length not given in advance (chunked),
// is large: the panel holds at most kLargeBodiesAtOnce of them and refuses
// one more with 503. Parsing one takes about three times its size (the body,
// the parser's token and its copy of the token's text), so they take turns:
// two bodies of kMaxBody take at most five times its size together.
inline constexpr std::size_t kLargeBody = 1024 * 1024;
inline constexpr int kLargeBodiesAtOnce = 2;

// The places for large bodies, taken while a body is received and read, and
// the turn to parse and read one, for every thread of the server.
class LargeBodies {
public:
    // A taken place, given back when it goes; empty when none was free.
    class Place {
    public:
        Place() = default;
        Place(Place &&other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Place &operator=(Place &&other) noexcept;
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;
        ~Place() { GiveBack(); }

        explicit operator bool() const { return owner_ != nullptr; }

    private:
        friend class LargeBodies;
        explicit Place(LargeBodies *owner) : owner_(owner) {}
        void GiveBack();

        LargeBodies *owner_ = nullptr;
    };

    // A place, or an empty one when kLargeBodiesAtOnce are taken.
    Place Take();
    // The places taken now.
    int taken() const;
    // The turn to parse and read a large body, held while the lock lives.
    std::unique_lock<std::mutex> Turn() { return std::unique_lock<std::mutex>(turn_); }

private:
    mutable std::mutex mutex_;
    int taken_ = 0;
    std::mutex turn_;
};

}  // namespace vq::panel
