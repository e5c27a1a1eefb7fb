// Stands in for the instrument model behind the emulated USBTMC interface:
// answers the identification query, keeps the waveform blocks written to the
// user stores and sends them back when asked. Other queries go unanswered.
#pragma once

#include <map>
#include <utility>

#include "tmc_device.h"

namespace vq::test::usb {

class MinimalInstrument final : public Instrument {
public:
    explicit MinimalInstrument(std::string idn = "VQ Instruments,VQ4220,SN0001,1.0\n") : idn_(std::move(idn)) {}

    void Receive(std::string_view message) override {
        if (message == "*IDN?\n") reply_ = idn_;
        if (!message.starts_with("WVDT M") || message.size() < 9) return;
        const std::string memory(message.substr(6, 2));
        if (message[8] != '?') {
            stores_[memory] = message;
        } else if (const auto stored = stores_.find(memory); stored != stores_.end()) {
            reply_ = stored->second;
        }
    }

    std::optional<std::string> TakeReply() override { return std::exchange(reply_, std::nullopt); }

private:
    std::string idn_;
    std::map<std::string, std::string> stores_;
    std::optional<std::string> reply_;
};

}  // namespace vq::test::usb
