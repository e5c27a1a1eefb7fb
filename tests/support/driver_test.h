// The tests' fixture on the scripted backend: the driver on a fresh FakeVisa
// and the default connection as at load.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fake_visa.h"
#include "vq4210-4220.h"

namespace vq::test {

// The frequency ceiling that the 19 functions show: the highest of the two
// models' that vq4210_MainFreq accepts (which sends it), 0 when it accepts
// neither.
double Ceiling();

// Puts the driver on a fresh FakeVisa: VQ4210_VISA=@fake, pauses recorded
// instead of slept, the default connection as at load.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs vq4210_init against an instrument answering `idn`, then forgets
    // the calls it made. Returns the init's result.
    int Connect(const std::string &idn = "VQ Instruments,VQ4220,SN0001,1.0\n");

    // Ceiling(), its probe taken off the record of calls.
    double Ceiling();

    FakeVisa fake;
};

}  // namespace vq::test
