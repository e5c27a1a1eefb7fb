#include "cli/context.h"

#include "front/json_schema.h"

namespace vq::cli {

Instrument &Context::Connect() {
    if (!instrument_) instrument_ = std::make_unique<Instrument>(Target{options.visa, options.resource});
    if (options.trace && !trace_) trace_ = std::make_unique<TracePrinter>(instrument_->session(), err);
    if (!options.trace) trace_.reset();
    return *instrument_;
}

void Context::Report(const std::string &message, std::optional<int> status) const {
    if (options.json) {
        err << ErrorJson(message, status) << '\n';
    } else {
        err << "vq42xx: " << message << '\n';
    }
}

}  // namespace vq::cli
