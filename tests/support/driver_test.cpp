#include "driver_test.h"

#include "api/facade.h"

namespace vq::test {

using namespace visa;

void DriverTest::SetUp() {
    UseFakeVisa(&fake);
    DefaultConnection().Reset();
    // A successful open clears what the layer remembers of a missing library
    // from an earlier test.
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    viClose(rm);
    fake = FakeVisa{};
}

void DriverTest::TearDown() {
    vq4210_close();
    UseFakeVisa(nullptr);
}

double Ceiling() {
    for (const double ceiling : {50e6, 25e6}) {
        if (vq4210_MainFreq(0, ceiling) != -2) return ceiling;
    }
    return 0.0;
}

double DriverTest::Ceiling() {
    const std::size_t calls = fake.calls().size();
    const double ceiling = test::Ceiling();
    fake.TruncateCalls(calls);
    return ceiling;
}

int DriverTest::Connect(const std::string &idn) {
    fake.QueueReply(idn);
    const int status = vq4210_init();
    fake.ClearCalls();
    return status;
}

}  // namespace vq::test
