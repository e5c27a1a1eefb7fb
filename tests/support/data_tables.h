// The tables of tests/data (checks, volts, read-back keys), which the
// library's tests and every front end's run through themselves.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace vq::test {

// The table `name` ("checks.json"); a missing file fails the test.
inline nlohmann::json DataTable(const std::string &name) {
    std::ifstream in(std::string(VQ42XX_TEST_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    return nlohmann::json::parse(in);
}

}  // namespace vq::test
