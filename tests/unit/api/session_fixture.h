// The session API's tests' fixture on the scripted backend: sessions opened
// on the fake's instrument and closed at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "driver_test.h"
#include "vq42xx.h"

namespace vq::test {

inline constexpr char kIdn[] = "VQ Instruments,VQ4220,SN0001,1.0\n";

class SessionApi : public DriverTest {
protected:
    void TearDown() override {
        for (const vq42xx_session session : opened_) vq42xx_close(session);
        DriverTest::TearDown();
    }

    // Opens the fake's instrument answering `idn`, then forgets the calls.
    vq42xx_session Open(const char *idn = kIdn, const char *resource = nullptr) {
        fake.QueueReply(idn);
        vq42xx_session session = 0;
        EXPECT_EQ(vq42xx_open(resource, "@fake", &session), visa::VI_SUCCESS);
        opened_.push_back(session);
        fake.ClearCalls();
        return session;
    }

private:
    std::vector<vq42xx_session> opened_;
};

}  // namespace vq::test
