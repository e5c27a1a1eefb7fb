// The driver against the simulated instrument (VQ4210_VISA=@sim...): both
// simulated instruments at power-on, pauses recorded instead of slept, the
// driver connected. At the end of every test the error records of both
// instruments, over the whole test, must be empty: the instrument refused
// nothing the driver sent.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "sim/instrument.h"
#include "visa/sim_backend.h"

namespace vq::sim {

// Readable failure messages of channel comparisons.
void PrintTo(const Channel &channel, std::ostream *out);

}  // namespace vq::sim

namespace vq::test {

// A call on one channel and how it changes that channel's state.
struct ChannelChange {
    const char *what;
    std::function<int(int channel)> call;
    std::function<void(sim::Channel &)> change;
};

class SimIntegration : public ::testing::Test {
public:
    static std::vector<double> delays;  // the pauses of the test so far, in seconds

protected:
    void SetUp() override;
    void TearDown() override;

    // Connects through `setting` ("@sim", "@sim:VQ4210", ...); returns what
    // vq4210_init returned.
    int Connect(const char *setting);

    // The instrument that the last Connect reached.
    sim::Instrument &Instrument() { return visa::SimulatedInstrument(model_); }

    // Runs each call on each channel in turn and expects it to return 0 and
    // to change that channel's state from power-on exactly as its `change`
    // does, leaving the other channel at power-on.
    void ExpectOnlyChanges(std::initializer_list<ChannelChange> changes);

    // Puts both instruments back to power-on, keeping what their error
    // records held for the check at the end of the test.
    void ResetInstruments();

private:
    sim::Model model_ = sim::Model::VQ4220;
    std::vector<std::string> errors_;
};

}  // namespace vq::test
