#include "platform/timing.h"

#include <chrono>
#include <thread>

namespace vq::timing {
namespace {

DelayHandler installed_handler = nullptr;

}  // namespace

void Delay(double seconds) {
    if (installed_handler != nullptr) {
        installed_handler(seconds);
        return;
    }
    if (!(seconds > 0.0)) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

DelayHandler SetDelayHandler(DelayHandler handler) {
    const DelayHandler previous = installed_handler;
    installed_handler = handler;
    return previous;
}

}  // namespace vq::timing
