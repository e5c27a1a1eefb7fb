/*
 * Counts places for large bodies under a mutex; a Place points to its owner until it is given
 * back.
 */
#include "body_limits.h"

namespace vq::panel {

LargeBodies::Place &LargeBodies::Place::operator=(Place &&other) noexcept {
    if (this != &other) {
        // The old place is given back first; overwriting owner_ alone would leave it counted as
        // taken.
        GiveBack();
        owner_ = other.owner_;
        other.owner_ = nullptr;
    }
    return *this;
}

void LargeBodies::Place::GiveBack() {
    if (owner_ == nullptr) return;
    const std::lock_guard<std::mutex> lock(owner_->mutex_);
    --owner_->taken_;
    owner_ = nullptr;
}

LargeBodies::Place LargeBodies::Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (taken_ == kLargeBodiesAtOnce) return Place();
    ++taken_;
    return Place(this);
}

int LargeBodies::taken() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
}

}  // namespace vq::panel
