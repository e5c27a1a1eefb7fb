/*
 * Opens the instrument when a command first asks for it, keeps the trace in step with its option,
 * and turns a replay's standing into the final status.
 */
#include "cli/context.h"

#include <algorithm>

#include "cli/commands.h"
#include "front/json_schema.h"

namespace vq::cli {

Instrument &Context::Connect() {
    if (!instrument_)
        instrument_ = std::make_unique<Instrument>(Target{options.visa, options.resource, options.record});
    // The printer needs the open session, so this follows the opening; a cleared option removes
    // the printer at the next Connect.
    if (options.trace && !trace_) trace_ = std::make_unique<TracePrinter>(instrument_->session(), err);
    if (!options.trace) trace_.reset();
    return *instrument_;
}

int Context::ReplayFinished(int status) const {
    const std::optional<ReplayStanding> replay = instrument_ ? instrument_->replay() : std::nullopt;
    if (!replay || replay->status == VQ42XX_SUCCESS) return status;
    const bool diverged = replay->status != VQ42XX_WARN_REPLAY_UNFINISHED;
    Report((diverged ? "the replay diverged: " : "the replay stopped short of the recording's end: ") + replay->text,
           replay->status);
    return std::max<int>(status, kFailed);
}

void Context::Report(const std::string &message, std::optional<int> status) const {
    if (options.json) {
        err << ErrorJson(message, status) << '\n';
    } else {
        err << "vq42xx: " << message << '\n';
    }
}

}  // namespace vq::cli
