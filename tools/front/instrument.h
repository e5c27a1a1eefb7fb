// An instrument reached through the session API: the session, what it knows
// of the instrument, and why an instrument could not be reached.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "front/value_limits.h"
#include "vq42xx.h"

namespace vq::front {

// Where the instrument is: the backend as VQ4210_VISA names one (empty: what
// VQ4210_VISA says) and its resource name (empty: the first one found); and
// the file to record the session's traffic to (empty: none).
struct Target {
    std::string backend;
    std::string resource;
    std::string record = {};
};

// Where a session on a replay stands: the status and text of
// vq42xx_replay_divergence.
struct ReplayStanding {
    int status;
    std::string text;
};

// One open session, closed with the object.
class Instrument {
public:
    // Opens the session and starts its recording, if the target names one;
    // throws a Failure that says why the instrument could not be reached or
    // the recording not be written.
    explicit Instrument(const Target &target);
    ~Instrument();
    Instrument(const Instrument &) = delete;
    Instrument &operator=(const Instrument &) = delete;

    vq42xx_session session() const { return session_; }
    const struct vq42xx_identity &identity() const { return identity_; }
    const Model &model() const { return model_; }

    // Where the replay stands; nullopt for a session on no replay.
    std::optional<ReplayStanding> replay() const;

private:
    vq42xx_session session_ = 0;
    struct vq42xx_identity identity_ {};
    Model model_;
};

// The resource names of the instruments `backend` offers; throws a Failure
// when the backend cannot be reached.
std::vector<std::string> FindInstruments(const std::string &backend);

// The message for `target` that vq42xx_open or vq42xx_find failed to reach
// with `status`: no backend (with the loader's reason), no instrument (with
// the USB nodes this user may not open, and away from the simulator how to
// try it), in use, no answer, an unknown model.
std::string WhyNotReached(const Target &target, int status);

// The USB device nodes of manufacturer id 0xF4ED under the sysfs directory
// `devices` that `may_open` refuses (on Linux; elsewhere none), as
// "/dev/bus/usb/001/004".
std::vector<std::string> UnopenableUsbNodes(const std::string &devices,
                                            const std::function<bool(const std::string &node)> &may_open);

}  // namespace vq::front
