#include "api/refusal.h"

#include <array>
#include <cstdio>

namespace vq::api {
namespace {

// A thread keeps the refusals of the last few sessions it was refused on;
// sessions are never reused, so an old one's record may go.
struct Refusal {
    vq42xx_session session = 0;
    int status = 0;
    char text[256] = "";
};

struct ThreadRefusals {
    std::array<Refusal, 8> slots;
    std::size_t next = 0;

    Refusal *Of(vq42xx_session session) {
        for (Refusal &slot : slots) {
            if (slot.session == session) return &slot;
        }
        return nullptr;
    }
};

// Trivially destructible, so that no thread's exit runs code for it.
thread_local ThreadRefusals refusals;

}  // namespace

void RecordRefusal(vq42xx_session session, int status, const char *text) {
    Refusal *slot = refusals.Of(session);
    if (slot == nullptr) {
        slot = &refusals.slots[refusals.next];
        refusals.next = (refusals.next + 1) % refusals.slots.size();
    }
    slot->session = session;
    slot->status = status;
    std::snprintf(slot->text, sizeof slot->text, "%s", text);
}

}  // namespace vq::api

int VQ42XX_CALL vq42xx_refusal_text(vq42xx_session session, int status, char *buffer, size_t size) {
    if (buffer == nullptr) return -2;
    if (size == 0) return -3;
    const vq::api::Refusal *refusal = session == 0 ? nullptr : vq::api::refusals.Of(session);
    const char *text = refusal != nullptr && refusal->status == status ? refusal->text : vq42xx_status_text(status);
    const int length = std::snprintf(buffer, size, "%s", text);
    return length >= 0 && static_cast<size_t>(length) < size ? VQ42XX_SUCCESS : VQ42XX_SUCCESS_MAX_CNT;
}
