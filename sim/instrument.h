// The simulated instrument: a model of the instrument's side of its command
// language, independent of the driver. It takes the messages a host writes,
// keeps the state of both channels and of the ten user stores, and produces
// the replies to queries as the instrument does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::sim {

enum class Model { VQ4210, VQ4220 };

class Instrument {
public:
    explicit Instrument(Model model);
    ~Instrument();
    Instrument(const Instrument &) = delete;
    Instrument &operator=(const Instrument &) = delete;

    Model model() const;

    // Takes one message as the host wrote it, the END indicator on its last
    // byte. Malformed input is recorded in the error record, never fatal.
    void Receive(std::string_view message);

    // The reply waiting for the host, whole, and removes it; nullopt when no
    // query is waiting for its answer.
    std::optional<std::string> TakeReply();

    // The error record, oldest first, as an instrument's error queue keeps it.
    const std::vector<std::string> &errors() const;
    void ClearErrors();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vq::sim
