// The simulator's instrument model behind the emulated USBTMC interface.
#pragma once

#include "sim/instrument.h"
#include "tmc_device.h"

namespace vq::test::usb {

class ModelInstrument final : public Instrument {
public:
    explicit ModelInstrument(sim::Model model) : model_(model) {}

    void Receive(std::string_view message) override { model_.Receive(message); }
    std::optional<std::string> TakeReply() override { return model_.TakeReply(); }

    sim::Instrument &model() { return model_; }

private:
    sim::Instrument model_;
};

}  // namespace vq::test::usb
