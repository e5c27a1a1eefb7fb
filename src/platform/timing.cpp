#include "platform/timing.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vq::timing {
namespace {

// Set by tests before the calls it affects; read by every thread.
std::atomic<DelayHandler> installed_handler{nullptr};

}  // namespace

void Delay(double seconds) {
    if (const DelayHandler handler = installed_handler.load(); handler != nullptr) {
        handler(seconds);
        return;
    }
    if (!(seconds > 0.0)) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

DelayHandler SetDelayHandler(DelayHandler handler) { return installed_handler.exchange(handler); }

}  // namespace vq::timing
