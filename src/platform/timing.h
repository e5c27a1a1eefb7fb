// Waiting. Every pause of the driver goes through Delay, so that tests can
// observe pauses through a handler instead of sleeping.
#pragma once

namespace vq::timing {

using DelayHandler = void (*)(double seconds);

// Returns after `seconds` (no wait for zero, negative or NaN), or hands the
// pause to the installed handler.
void Delay(double seconds);

// Installs a handler that Delay calls instead of sleeping; null restores
// sleeping. Returns the handler that was installed before.
DelayHandler SetDelayHandler(DelayHandler handler);

}  // namespace vq::timing
