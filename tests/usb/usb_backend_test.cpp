// The @usb backend through real libusb, against USBTMC devices emulated with
// umockdev: discovery, open and claim and what they cost the bus, the
// driver's traffic, time-outs, locking, two instruments driven at once and a
// device that goes away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver_test.h"
#include "emulator/emulated_bus.h"
#include "emulator/model_instrument.h"
#include "visa/visa.h"
#include "vq4210-4220.h"
#include "vq42xx.h"

namespace vq::test::usb {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The name the tests expect for a device plugged in with the default description: vendor, product,
// serial number and interface number.
constexpr char kResource[] = "USB0::0xF4ED::0xEE3A::SN0001::0::INSTR";
// The model's serial number, SIM0001, differs from the SN0001 in the resource name, so a reply
// shows which of the two it came from.
constexpr char kIdn[] = "VQ Instruments,VQ4220,SIM0001,1.0\n";

// The driver on the @usb backend, devices plugged in by each test and the
// simulator's instrument model behind them. The scripted backend of the
// driver's unit tests stays at hand to compare against.
class UsbBackend : public DriverTest {
protected:
    // The backend is chosen after the base class has set up. A test that wants the scripted
    // backend has to switch the variable itself and switch it back.
    void SetUp() override {
        DriverTest::SetUp();
        SetEnvironment("VQ4210_VISA", "@usb");
    }

    // Managers are closed before the faults are collected, so framing errors in the closing
    // traffic count too. The results of viClose are ignored because a test may already have closed
    // its manager.
    void TearDown() override {
        DriverTest::TearDown();
        for (const ViSession rm : managers_) viClose(rm);
        // Applies to each device that came through Plug, also those unplugged since. Any test here
        // therefore fails if the host sent a badly framed transfer or request, even when its own
        // checks passed.
        for (EmulatedDevice *device : devices_) {
            EXPECT_THAT(device->With([](TmcDevice &tmc) { return tmc.faults(); }), IsEmpty());
        }
    }

    // Puts the fixture's VQ4220 model behind the device. That model is shared by all devices
    // plugged in this way, so its settings carry over from one to the next within a test.
    EmulatedDevice &Plug(const DeviceDescription &description = {}) { return Plug(description, instrument); }
    // TmcDevice keeps a reference to its instrument, so `behind` has to live as long as traffic
    // can reach the device; tests declare their own models before plugging in.
    EmulatedDevice &Plug(const DeviceDescription &description, Instrument &behind) {
        devices_.push_back(&bus.Add(description, behind));
        return *devices_.back();
    }

    // Remembers the manager for TearDown, so the test need not close it. A failure is reported but
    // does not stop the test, and VI_NULL comes back.
    ViSession OpenManager() {
        ViSession rm = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        managers_.push_back(rm);
        return rm;
    }

    // The session is not remembered: the test closes it, or it ends with its manager. On failure
    // the test goes on with VI_NULL.
    ViSession OpenInstrument(ViSession rm, const char *resource = kResource) {
        ViSession session = VI_NULL;
        EXPECT_EQ(viOpen(rm, resource, VI_EXCLUSIVE_LOCK, 0, &session), VI_SUCCESS);
        return session;
    }

    // The length is passed explicitly, so `bytes` needs no terminator. The number of bytes written
    // is not asked for; callers judge by the status alone.
    static ViStatus Write(ViSession session, std::string_view bytes) {
        return viWrite(session, reinterpret_cast<const unsigned char *>(bytes.data()),
                       static_cast<ViUInt32>(bytes.size()), nullptr);
    }

    struct ReadResult {
        ViStatus status;
        std::string bytes;
    };

    // Cuts the buffer to what was received, so a read that times out with nothing gives an empty
    // string. A reply longer than `count` is returned in part, and the next call can fetch more.
    static ReadResult Read(ViSession session, ViUInt32 count = 200) {
        std::string buffer(count, '\0');
        ViUInt32 received = 0;
        const ViStatus status = viRead(session, reinterpret_cast<unsigned char *>(buffer.data()), count, &received);
        buffer.resize(received);
        return {status, buffer};
    }

    // The lambda returns the list by value, so the caller holds a snapshot that later traffic does
    // not change.
    static std::vector<std::string> Messages(EmulatedDevice &device) {
        return device.With([](TmcDevice &tmc) { return tmc.messages(); });
    }

    // The first resource that `expression` finds; empty when the find fails.
    static std::string FindFirst(ViSession rm, const char *expression = "USB?*INSTR") {
        ViFindList list = VI_NULL;
        char desc[VI_FIND_BUFLEN] = {};
        return viFindRsrc(rm, expression, &list, nullptr, desc) == VI_SUCCESS ? desc : "";
    }

    // Failures come back as text instead of assertions, so the caller's comparison shows what went
    // wrong. A reply of more than 200 bytes also ends as "(read failed)", because the status is
    // then not plain success.
    static std::string Query(ViSession session, std::string_view query) {
        if (Write(session, query) != VI_SUCCESS) return "(write failed)";
        const ReadResult reply = Read(session);
        return reply.status == VI_SUCCESS ? reply.bytes : "(read failed)";
    }

    // The device's open handles once umockdev has seen the closes made so
    // far (it learns of each a little later, in its own thread); gives up
    // waiting after five seconds.
    static int OpenHandlesSettled(EmulatedDevice &device, int expected) {
        // Returns without sleeping when the count is already right. After the last wait the actual
        // count is returned, so the caller's comparison fails with the real number.
        for (int waited_ms = 0; device.open_handles() != expected && waited_ms < 5000; ++waited_ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return device.open_handles();
    }

    EmulatedBus bus;
    ModelInstrument instrument{sim::Model::VQ4220};

private:
    // Entries are not removed on Unplug, because TearDown still asks those devices for their
    // faults.
    std::vector<EmulatedDevice *> devices_;
    // Holds just the managers from OpenManager. A test that calls viOpenDefaultRM itself has to
    // close the result itself.
    std::vector<ViSession> managers_;
};

// Runs the same start-up against both models, which differ in their highest frequency: 25 MHz and
// 50 MHz. Each device is unplugged before the next is plugged in, so init meets one at a time.
TEST_F(UsbBackend, InitFindsOpensAndIdentifiesTheInstrument) {
    ModelInstrument vq4210(sim::Model::VQ4210);
    struct Case {
        Instrument *behind;
        double max_frequency;
    };
    for (const Case c : {Case{&vq4210, 25e6}, Case{&instrument, 50e6}}) {
        EmulatedDevice &device = Plug({}, *c.behind);
        ASSERT_EQ(vq4210_init(), 0);
        // The whole list is compared, so any additional message sent while opening fails the test.
        EXPECT_THAT(Messages(device), ElementsAre("\n", "*IDN?\n"));
        EXPECT_EQ(Ceiling(), c.max_frequency);
        for (const ControlSetup &request : device.With([](TmcDevice &tmc) { return tmc.control_requests(); })) {
            EXPECT_NE(request.request, 5) << "no device clear (INITIATE_CLEAR) at open";
        }
        EXPECT_EQ(vq4210_close(), 0);
        device.Unplug();
    }
}

// What each way of opening costs the device: enumerations (each reads the
// serial number), opens of its node and claims. Whatever the way, the manager
// leaves no handle open once it is closed.
TEST_F(UsbBackend, OpeningEnumeratesOnceAndOpensTheNodeOnce) {
    // `open` runs between opening and closing the manager, and `visits` holds the totals expected
    // for that whole span.
    struct Case {
        const char *way;
        std::function<void(ViSession rm)> open;
        Visits visits;
    };
    const auto find = [](ViSession rm) {
        EXPECT_EQ(FindFirst(rm, "USB?*INSTR{VI_ATTR_MANF_ID == 0xF4ED}"), kResource);
    };
    // An ASSERT inside a lambda leaves only the lambda. The loop below still closes the manager
    // and compares the counts.
    const auto open_and_query = [](ViSession rm) {
        ViSession session = VI_NULL;
        ASSERT_EQ(viOpen(rm, kResource, VI_EXCLUSIVE_LOCK, 0, &session), VI_SUCCESS);
        EXPECT_EQ(Query(session, "*IDN?\n"), kIdn);
        EXPECT_EQ(viClose(session), VI_SUCCESS);
    };
    // A find leaves a handle open and the next open takes it over, so the pair costs one open.
    // Opening again after a close needs a new handle (2 opens) but no new enumeration (1 serial
    // read). A second find enumerates again and replaces the handle (2 and 2), yet claims nothing,
    // so the claims stay at 1.
    const Case cases[] = {
        {"vq4210_init",
         [](ViSession) {
             // The driver call is not given the loop's manager. Setting a frequency between init
             // and close shows that ordinary traffic adds no opens or claims.
             ASSERT_EQ(vq4210_init(), 0);
             EXPECT_EQ(test::Ceiling(), 50e6);
             EXPECT_EQ(vq4210_MainFreq(0, 1234.5), 0);
             EXPECT_EQ(vq4210_close(), 0);
         },
         {.opens = 1, .serial_reads = 1, .claims = 1}},
        {"viOpen by name, no find", open_and_query, {.opens = 1, .serial_reads = 1, .claims = 1}},
        {"find, then open",
         [&](ViSession rm) {
             find(rm);
             open_and_query(rm);
         },
         {.opens = 1, .serial_reads = 1, .claims = 1}},
        {"find, then open, close and open again",
         [&](ViSession rm) {
             find(rm);
             open_and_query(rm);
             open_and_query(rm);
         },
         {.opens = 2, .serial_reads = 1, .claims = 2}},
        {"find twice, then open",
         [&](ViSession rm) {
             find(rm);
             find(rm);
             open_and_query(rm);
         },
         {.opens = 2, .serial_reads = 2, .claims = 1}},
        {"find only", find, {.opens = 1, .serial_reads = 1, .claims = 0}},
    };
    for (const Case &c : cases) {
        // A new device for each case keeps the visits of one way of opening out of the next one's
        // totals.
        EmulatedDevice &device = Plug();
        ViSession rm = VI_NULL;
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        c.open(rm);
        // Closed here and not in TearDown, because the check for open handles below makes sense
        // only afterwards.
        EXPECT_EQ(viClose(rm), VI_SUCCESS);
        const Visits visits = device.visits();
        EXPECT_EQ(visits.serial_reads, c.visits.serial_reads) << c.way;
        EXPECT_EQ(visits.opens, c.visits.opens) << c.way;
        EXPECT_EQ(visits.claims, c.visits.claims) << c.way;
        EXPECT_EQ(OpenHandlesSettled(device, 0), 0) << c.way;
        device.Unplug();
    }
}

TEST_F(UsbBackend, WhatAFindKeptIsReleasedByTheNextFindAndByClosingTheManager) {
    EmulatedDevice &device = Plug();
    const ViSession rm = OpenManager();
    // Each step changes the number of open handles in a known way: a find holds one, a failed find
    // none, a session one, and closing the session or the manager brings it back to none.
    ASSERT_EQ(FindFirst(rm), kResource);
    ASSERT_EQ(FindFirst(rm), kResource);
    EXPECT_EQ(OpenHandlesSettled(device, 1), 1) << "a new find replaces what the last one kept";
    ASSERT_EQ(FindFirst(rm, "USB?*INSTR{VI_ATTR_USB_SERIAL_NUM == \"OTHER\"}"), "");
    EXPECT_EQ(OpenHandlesSettled(device, 0), 0) << "a find without a match keeps nothing";

    ASSERT_EQ(FindFirst(rm), kResource);
    // Had the session opened the node itself while the find's handle stayed, the count would be 2.
    const ViSession session = OpenInstrument(rm);
    EXPECT_EQ(OpenHandlesSettled(device, 1), 1) << "the session took the kept handle over";
    EXPECT_EQ(viClose(session), VI_SUCCESS);
    // Zero also shows that a closed session does not hand its handle back to the manager for later
    // use.
    EXPECT_EQ(OpenHandlesSettled(device, 0), 0);

    ASSERT_EQ(FindFirst(rm), kResource);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(OpenHandlesSettled(device, 0), 0) << "closing the manager closes what its find kept";
}

// The handle a find keeps claims nothing: another manager, or another
// program, opens and claims the device meanwhile; the resource, once free,
// opens on the handle kept.
TEST_F(UsbBackend, AHandleAFindKeptStopsNoOneElse) {
    EmulatedDevice &device = Plug();
    const ViSession finder = OpenManager();
    ASSERT_EQ(FindFirst(finder), kResource);

    libusb_context *usb = nullptr;
    // A libusb context of the test's own plays the other program, so its claim is unknown to the
    // backend.
    ASSERT_EQ(libusb_init(&usb), 0);
    libusb_device_handle *program = libusb_open_device_with_vid_pid(usb, 0xF4ED, 0xEE3A);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(libusb_claim_interface(program, 0), 0);
    ViSession refused = VI_NULL;
    // The interface is claimed outside the backend, which shows up as busy. The failed open must
    // leave the kept handle usable, since the last part of the test relies on it.
    EXPECT_EQ(viOpen(finder, kResource, VI_EXCLUSIVE_LOCK, 0, &refused), VI_ERROR_RSRC_BUSY);
    // The claim goes first, then the handle, then the context: libusb wants handles closed before
    // libusb_exit.
    libusb_release_interface(program, 0);
    libusb_close(program);
    libusb_exit(usb);

    const ViSession other_rm = OpenManager();
    const ViSession other = OpenInstrument(other_rm);
    EXPECT_EQ(Query(other, "*IDN?\n"), kIdn);
    // This time the holder is a session of the same backend, and the status is locked instead of
    // busy.
    EXPECT_EQ(viOpen(finder, kResource, VI_EXCLUSIVE_LOCK, 0, &refused), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viClose(other), VI_SUCCESS);

    // Taken after the other program and the other manager have opened the node, so the comparison
    // at the end covers just the open by `finder`.
    const int opens = device.visits().opens;
    const ViSession session = OpenInstrument(finder);
    EXPECT_EQ(Query(session, "*IDN?\n"), kIdn);
    EXPECT_EQ(device.visits().opens, opens) << "opened on the handle kept";
}

// A device is new to libusb when it is plugged in again: the handle kept for
// it is dead, and the open finds the device anew. The manager's libusb learns
// of the device a little later, as it would of a real one; until then the
// resource is not found.
TEST_F(UsbBackend, AFoundDevicePluggedInAgainIsFoundAnew) {
    EmulatedDevice &gone = Plug();
    const ViSession rm = OpenManager();
    ASSERT_EQ(FindFirst(rm), kResource);
    gone.Unplug();
    // Has the same description and therefore the same resource name as the device that is gone.
    // The name alone cannot tell the two apart.
    EmulatedDevice &back = Plug();
    ViSession session = VI_NULL;
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    // Only "not found" is worth another try. Any other status ends the loop at once and is judged
    // by the assertion below.
    for (int waited_ms = 0; status == VI_ERROR_RSRC_NFOUND && waited_ms < 5000; ++waited_ms) {
        status = viOpen(rm, kResource, VI_EXCLUSIVE_LOCK, 0, &session);
        if (status == VI_ERROR_RSRC_NFOUND) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(Query(session, "*IDN?\n"), kIdn);
    // The query arrived at the new device, and nothing was sent to it before that.
    EXPECT_THAT(Messages(back), ElementsAre("*IDN?\n"));
}

// Two instruments, each through its own manager, driven from two threads at
// once: every reply is the instrument's own (its model, and the frequency its
// thread set last), and closing one manager while the other thread works
// leaves the other instrument answering.
TEST_F(UsbBackend, TwoInstrumentsDrivenFromTwoThreadsAtOnce) {
    ModelInstrument vq4210(sim::Model::VQ4210);
    // The second side has twice as many rounds, so it should still be working when the first
    // thread closes its manager.
    struct Side {
        const char *resource;
        const char *model;
        int rounds;
    };
    // Each thread writes to its own element alone, and the test reads both after the joins, so no
    // lock is needed.
    struct Run {
        ViSession rm = VI_NULL;
        ViSession session = VI_NULL;
        int right = 0;
        std::string first_wrong;
    };
    const Side sides[] = {
        {"USB0::0xF4ED::0xEE3A::SN0001::0::INSTR", "VQ4220", 100},
        {"USB0::0xF4ED::0xEE3A::SN0002::0::INSTR", "VQ4210", 200},
    };
    // Vendor and product are the same for both; the serial number is what tells the two resource
    // names apart.
    EmulatedDevice &first = Plug({.serial = "SN0001", .tmc = {}}, instrument);
    EmulatedDevice &second = Plug({.serial = "SN0002", .tmc = {}}, vq4210);
    Run runs[2];
    for (int i = 0; i < 2; ++i) {
        // These managers are not known to TearDown. The first is closed in its thread and the
        // second at the end of the test.
        ASSERT_EQ(viOpenDefaultRM(&runs[i].rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(runs[i].rm, sides[i].resource, VI_EXCLUSIVE_LOCK, 0, &runs[i].session), VI_SUCCESS);
    }
    const auto drive = [&](int i) {
        for (int round = 0; round < sides[i].rounds; ++round) {
            // The two ranges do not meet: side 0 sets 1000 to 1099 and side 1 sets 101000 to
            // 101199. A reply delivered to the wrong session, or left over from an earlier round,
            // is therefore noticed.
            const std::string frequency = std::to_string(1000 + 100000 * i + round);
            Write(runs[i].session, "C1:BSWV FRQ," + frequency + "\n");
            const std::string wave = Query(runs[i].session, "C1:BSWV?\n");
            const std::string identity = Query(runs[i].session, "*IDN?\n");
            // "HZ," directly after the digits keeps a longer number from matching: "FRQ,1000HZ,"
            // is not found in "FRQ,10000HZ,".
            const bool own = wave.find("FRQ," + frequency + "HZ,") != std::string::npos &&
                             identity.find(sides[i].model) != std::string::npos;
            if (own) {
                ++runs[i].right;
            } else if (runs[i].first_wrong.empty()) {
                // Only the first wrong round is kept, as the ones after it may just follow from
                // it.
                runs[i].first_wrong = "round " + std::to_string(round) + ": " + wave + " / " + identity;
            }
        }
    };
    std::thread shorter([&] {
        drive(0);
        EXPECT_EQ(viClose(runs[0].rm), VI_SUCCESS);
    });
    std::thread longer([&] { drive(1); });
    shorter.join();
    longer.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(runs[i].right, sides[i].rounds) << sides[i].resource << ", first wrong: " << runs[i].first_wrong;
    }
    // Closing the manager has ended its session too, so the old session number is refused.
    EXPECT_EQ(Write(runs[0].session, "*IDN?\n"), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(OpenHandlesSettled(first, 0), 0);
    EXPECT_EQ(Query(runs[1].session, "*IDN?\n"), "VQ Instruments,VQ4210,SIM0001,1.0\n");
    EXPECT_EQ(viClose(runs[1].rm), VI_SUCCESS);
    // Each round sends three messages, the setting and two queries, and the query just above adds
    // one: 3 * 200 + 1 = 601. Opening through viOpen sends none.
    EXPECT_EQ(Messages(second).size(), 3u * 200 + 1);
}

// Each exported function with arguments its checks accept.
struct DriverCall {
    const char *name;
    std::function<int()> call;
};

// The lambdas refer to the caller's vectors, which must outlive the returned list. `name` is
// static because the calls run after this function has returned. ArbStores stands before ArbRecall
// of the same number 2, so the recall meets a waveform just stored.
std::vector<DriverCall> EveryFunction(std::vector<int> &wave, std::vector<int> &recalled) {
    static char name[] = "ramp 1";
    return {
        {"ConfigMain", [] { return vq4210_ConfigMain(0, VQ4210_WAVE_SQUARE); }},
        {"MainFreq", [] { return vq4210_MainFreq(1, 1234.5); }},
        {"MainAmplitude", [] { return vq4210_MainAmplitude(0, VQ4210_WAVE_SQUARE, 2.5); }},
        {"MainOffset", [] { return vq4210_MainOffset(0, VQ4210_WAVE_SQUARE, -0.5); }},
        {"MainSym", [] { return vq4210_MainSym(0, VQ4210_WAVE_SQUARE, 25.0); }},
        {"MainPhase", [] { return vq4210_MainPhase(1, 90.0); }},
        {"ArbSelect", [] { return vq4210_ArbSelect(0, 51); }},
        {"setModulation", [] { return vq4210_setModulation(0, VQ4210_MOD_AM, 50.0, 100.0, 0.0, 0, 0); }},
        {"setSweep", [] { return vq4210_setSweep(1, 100.0, 10000.0, 1.0, 0, 0, 0, 0); }},
        {"setBurst", [] { return vq4210_setBurst(0, VQ4210_BURST_NCYCLE, 0.0, 2, 0.01, 1, 5, 0); }},
        {"MainOut", [] { return vq4210_MainOut(0, VQ4210_ON); }},
        {"trigSweep", [] { return vq4210_trigSweep(1); }},
        {"trigBurst", [] { return vq4210_trigBurst(0); }},
        {"ArbStores", [&] { return vq4210_ArbStores(2, name, 1000.0, 2.0, 0.0, wave.data()); }},
        {"ArbRecall", [&] { return vq4210_ArbRecall(2, recalled.data()); }},
        {"SendSetup", [] { return vq4210_SendSetup(1, VQ4210_WAVE_RAMP, 2000.0, 1.0, 0.25, 30.0, 40.0, 1); }},
        {"Setup",
         [] {
             // The values read back are dropped, as this list serves to compare what is written.
             int function = 0, state = 0;
             double freq = 0, ampl = 0, offset = 0, phase = 0, duty = 0;
             return vq4210_Setup(1, &function, &freq, &ampl, &offset, &phase, &duty, &state);
         }},
    };
}

// What each function writes on the scripted backend reaches the instrument
// over USB unaltered, one message per write, and makes sense to it.
TEST_F(UsbBackend, EveryFunctionSendsItsBytes) {
    EmulatedDevice &device = Plug();
    std::vector<int> wave(VQ4210_ARB_POINTS), recalled(VQ4210_ARB_POINTS);
    // Counts up from -8192: index 16383 would give 8191 and index 16384 starts at -8192 again, so
    // each value stays within that range.
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int>(i % 16384) - 8192;
    const std::vector<DriverCall> calls = EveryFunction(wave, recalled);

    // The first pass records the driver's writes on the scripted backend. Return values are
    // ignored here and checked in the second pass, where a real reply comes back.
    SetEnvironment("VQ4210_VISA", "@fake");
    ASSERT_EQ(Connect(), 0);
    for (const DriverCall &c : calls) c.call();
    const std::vector<std::string> expected = fake.Writes();
    // Expects at least one write per function on average. An empty recording would otherwise leave
    // little for the comparison below to check.
    ASSERT_GE(expected.size(), calls.size());
    vq4210_close();

    SetEnvironment("VQ4210_VISA", "@usb");
    ASSERT_EQ(vq4210_init(), 0);
    // Skips the messages that init sent, so that index 0 of `expected` lines up with the first
    // message of the calls.
    const std::size_t before = Messages(device).size();
    for (const DriverCall &c : calls) EXPECT_EQ(c.call(), 0) << c.name;
    const std::vector<std::string> messages = Messages(device);
    // Has to stop the test on a mismatch, because the loop below indexes `messages` by the length
    // of `expected`.
    ASSERT_EQ(messages.size() - before, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[before + i], expected[i]) << "write " << i;
    }
    EXPECT_THAT(instrument.model().errors(), IsEmpty());
}

TEST_F(UsbBackend, SetupReadsBackAndAStoredWaveformRecallsOverUsb) {
    EmulatedDevice &device = Plug();
    ASSERT_EQ(vq4210_init(), 0);
    // The numbers all differ from one another, so two fields swapped on the way out or back would
    // be noticed.
    ASSERT_EQ(vq4210_SendSetup(1, VQ4210_WAVE_SQUARE, 2500.0, 1.5, -0.25, 45.0, 30.0, 1), 0);
    int function = -1, state = -1;
    double freq = 0, ampl = 0, offset = 0, phase = 0, duty = 0;
    ASSERT_EQ(vq4210_Setup(1, &function, &freq, &ampl, &offset, &phase, &duty, &state), 0);
    EXPECT_EQ(function, VQ4210_WAVE_SQUARE);
    EXPECT_DOUBLE_EQ(freq, 2500.0);
    EXPECT_DOUBLE_EQ(ampl, 1.5);
    EXPECT_DOUBLE_EQ(offset, -0.25);
    EXPECT_DOUBLE_EQ(phase, 45.0);
    EXPECT_DOUBLE_EQ(duty, 30.0);
    EXPECT_EQ(state, 1);

    // 12345 lies outside the range of the stored points, -8192 to 8191, so a point that the recall
    // leaves out cannot pass for a correct one.
    std::vector<int> wave(VQ4210_ARB_POINTS), recalled(VQ4210_ARB_POINTS, 12345);
    // Steps by 7 and wraps: index 0 gives -8192, index 1 gives -8185, and index 2341 gives 16387 %
    // 16384 - 8192 = -8189. Neighbouring points differ, so shifted or swapped data shows.
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int>(i * 7 % 16384) - 8192;
    char name[] = "wave";
    // The traffic counters keep running from init onwards, so the cost of the store is the
    // difference from this point.
    const Traffic before = device.traffic();
    ASSERT_EQ(vq4210_ArbStores(10, name, 1000.0, 2.0, 0.0, wave.data()), 0);
    EXPECT_EQ(device.traffic().bulk_out - before.bulk_out, 1) << "the waveform block is one bulk transfer";
    EXPECT_EQ(vq4210_ArbRecall(10, recalled.data()), 0);
    EXPECT_EQ(recalled, wave);
}

// A mistagged reply is an error of the read, never data, and the read-back
// reports it instead of success with empty values.
TEST_F(UsbBackend, AMistaggedReplyFailsTheReadBack) {
    EmulatedDevice &device = Plug();
    ASSERT_EQ(vq4210_init(), 0);
    // Scheduled after init, whose identification reply would otherwise use up the fault.
    device.With([](TmcDevice &tmc) { tmc.MistagNextReply(); });
    int function = -1, state = -1;
    double freq = -1, ampl = -1, offset = -1, phase = -1, duty = -1;
    EXPECT_EQ(vq4210_Setup(0, &function, &freq, &ampl, &offset, &phase, &duty, &state), VI_ERROR_IO);
    // The fault applies to one reply, so the same call succeeds now, provided that nothing of the
    // failed exchange is left in the way.
    EXPECT_EQ(vq4210_Setup(0, &function, &freq, &ampl, &offset, &phase, &duty, &state), VI_SUCCESS);
    EXPECT_EQ(freq, 1000.0) << "the next read-back meets its own replies";
    EXPECT_EQ(vq4210_close(), 0);
}

TEST_F(UsbBackend, FindListsTheUsbtmcInterfacesThatMatchTheExpression) {
    Plug();
    Plug({.product = 0xEE3B, .serial = "SN0002", .tmc = {}});
    Plug({.vendor = 0x1234, .product = 0x5678, .serial = "OTHER", .tmc = {}});
    // Its interface class, 0xFF, is not the USBTMC one, so it must stay out of every result, even
    // that of "?*", which counts 3 of the 4 devices.
    Plug({.product = 0x0001, .serial = "NOTTMC", .interface_class = 0xFF, .tmc = {}});
    struct Case {
        const char *expression;
        ViStatus status;
        ViUInt32 count;
        const char *first;
    };
    // Matching ignores case, as the lower-case pattern shows. For "?*" the 0x1234 device comes
    // first although it was plugged in third, so the results do not follow the order of plugging
    // in. A valid expression without a match and a malformed one have different statuses.
    const Case cases[] = {
        {"USB?*INSTR{VI_ATTR_MANF_ID == 0xF4ED}", VI_SUCCESS, 2, kResource},
        {"USB?*INSTR{VI_ATTR_USB_SERIAL_NUM == \"SN0002\"}", VI_SUCCESS, 1, "USB0::0xF4ED::0xEE3B::SN0002::0::INSTR"},
        {"USB?*{VI_ATTR_MODEL_CODE == 0x5678 && VI_ATTR_MANF_ID != 0xF4ED}", VI_SUCCESS, 1,
         "USB0::0x1234::0x5678::OTHER::0::INSTR"},
        {"usb0::0xf4ed::0xee3b?*", VI_SUCCESS, 1, "USB0::0xF4ED::0xEE3B::SN0002::0::INSTR"},
        {"?*", VI_SUCCESS, 3, "USB0::0x1234::0x5678::OTHER::0::INSTR"},
        {"USB?*INSTR{VI_ATTR_MANF_ID == 0xBEEF}", VI_ERROR_RSRC_NFOUND, 0, ""},
        {"USB?*INSTR{VI_ATTR_MANF_ID ==", VI_ERROR_INV_EXPR, 0, ""},
    };
    const ViSession rm = OpenManager();
    for (const Case &c : cases) {
        ViFindList list = VI_NULL;
        // Starts at a value no case expects, so a find that fails must itself set the count to 0.
        ViUInt32 count = 99;
        char desc[VI_FIND_BUFLEN] = {};
        EXPECT_EQ(viFindRsrc(rm, c.expression, &list, &count, desc), c.status) << c.expression;
        EXPECT_EQ(count, c.count) << c.expression;
        if (c.status == VI_SUCCESS) {
            EXPECT_STREQ(desc, c.first) << c.expression;
        }
    }
}

// The serial number comes from sysfs where the kernel keeps it; else it is
// asked of the device in US English first, then in the device's own language
// when the device refuses that. Either way a character outside ASCII reads as
// '?'.
TEST_F(UsbBackend, TheSerialNumberIsReadWhereItIsKept) {
    struct Case {
        const char *where;
        bool in_sysfs;
        std::uint16_t language;
        const char *serial;
        const char *resource;
        int serial_reads;
        int control_transfers;
    };
    // With the serial number in sysfs no control transfer is made, whatever the device's language.
    // A device that speaks English answers the first request. The German one refuses it, and
    // learning its language and asking again brings the total to 3 transfers and 2 serial reads.
    const Case cases[] = {
        {"sysfs", true, 0x0407, "SN0042", "USB0::0xF4ED::0xEE3A::SN0042::0::INSTR", 1, 0},
        {"sysfs, not ASCII", true, 0x0409, "SN\xE9\xFF", "USB0::0xF4ED::0xEE3A::SN??::0::INSTR", 1, 0},
        {"the device, in English", false, 0x0409, "SN0042", "USB0::0xF4ED::0xEE3A::SN0042::0::INSTR", 1, 1},
        {"the device, not ASCII", false, 0x0409, "SN\xE9\xFF", "USB0::0xF4ED::0xEE3A::SN??::0::INSTR", 1, 1},
        {"the device, in German", false, 0x0407, "SN0042", "USB0::0xF4ED::0xEE3A::SN0042::0::INSTR", 2, 3},
    };
    for (const Case &c : cases) {
        EmulatedDevice &device =
            Plug({.serial = c.serial, .language = c.language, .serial_in_sysfs = c.in_sysfs, .tmc = {}});
        // Each case gets a new manager, so no handle or list from an earlier find can influence
        // it.
        EXPECT_EQ(FindFirst(OpenManager()), c.resource) << c.where;
        EXPECT_EQ(device.visits().serial_reads, c.serial_reads) << c.where;
        EXPECT_EQ(device.traffic().control, c.control_transfers) << c.where;
        device.Unplug();
    }
}

TEST_F(UsbBackend, OpenAddressesAResourceByItsName) {
    Plug();
    struct Case {
        const char *name;
        ViUInt32 access_mode;
        ViStatus status;
    };
    // The first two names show what may vary: case, decimal numbers (62701 is 0xF4ED, 60986 is
    // 0xEE3A), and leaving out the board, interface and INSTR parts. A well-formed name that
    // matches no device is "not found", while a missing serial number, another resource class or a
    // vendor beyond 16 bits makes the name invalid. A shared lock is refused even for a device
    // that exists.
    const Case cases[] = {
        {"usb0::0xf4ed::0xee3a::sn0001::0::instr", VI_NO_LOCK, VI_SUCCESS},
        {"USB::62701::60986::SN0001", VI_EXCLUSIVE_LOCK, VI_SUCCESS},
        {"USB0::0xF4ED::0xEE3A::SN0009::INSTR", VI_EXCLUSIVE_LOCK, VI_ERROR_RSRC_NFOUND},
        {"USB0::0xF4ED::0xEE3A::SN0001::1::INSTR", VI_EXCLUSIVE_LOCK, VI_ERROR_RSRC_NFOUND},
        {"USB1::0xF4ED::0xEE3A::SN0001::INSTR", VI_EXCLUSIVE_LOCK, VI_ERROR_RSRC_NFOUND},
        {"USB0::0xF4ED::0xEE3A::INSTR", VI_EXCLUSIVE_LOCK, VI_ERROR_INV_RSRC_NAME},
        {"USB0::0xF4ED::0xEE3A::SN0001::0::RAW", VI_EXCLUSIVE_LOCK, VI_ERROR_INV_RSRC_NAME},
        {"USB0::0x1F4ED::0xEE3A::SN0001::INSTR", VI_EXCLUSIVE_LOCK, VI_ERROR_INV_RSRC_NAME},
        {"GPIB0::1::INSTR", VI_EXCLUSIVE_LOCK, VI_ERROR_INV_RSRC_NAME},
        {kResource, VI_SHARED_LOCK, VI_ERROR_INV_ACC_MODE},
    };
    const ViSession rm = OpenManager();
    for (const Case &c : cases) {
        ViSession session = VI_NULL;
        EXPECT_EQ(viOpen(rm, c.name, c.access_mode, 0, &session), c.status) << c.name;
        // A session left open here would make a later case for the same device fail as locked.
        if (session != VI_NULL) {
            EXPECT_EQ(viClose(session), VI_SUCCESS) << c.name;
        }
    }
}

TEST_F(UsbBackend, SecondOpenOfAnOpenResourceIsRefused) {
    Plug();
    const ViSession rm = OpenManager();
    const ViSession other_rm = OpenManager();
    const ViSession session = OpenInstrument(rm);
    ViSession second = VI_NULL;
    EXPECT_EQ(viOpen(rm, kResource, VI_EXCLUSIVE_LOCK, 0, &second), VI_ERROR_RSRC_LOCKED);
    // The refusal holds across managers, and asking for no lock does not get round it.
    EXPECT_EQ(viOpen(other_rm, kResource, VI_NO_LOCK, 0, &second), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viClose(session), VI_SUCCESS);
    EXPECT_EQ(viOpen(other_rm, kResource, VI_EXCLUSIVE_LOCK, 0, &second), VI_SUCCESS) << "free again after close";
}

// Another program (here: another libusb context) holds the interface.
TEST_F(UsbBackend, InterfaceClaimedElsewhereIsBusy) {
    Plug();
    libusb_context *usb = nullptr;
    ASSERT_EQ(libusb_init(&usb), 0);
    // Opens the device directly through libusb, so the backend can learn of the claim only when
    // its own attempt to claim fails.
    libusb_device_handle *holder = libusb_open_device_with_vid_pid(usb, 0xF4ED, 0xEE3A);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(libusb_claim_interface(holder, 0), 0);

    const ViSession rm = OpenManager();
    ViSession session = VI_NULL;
    EXPECT_EQ(viOpen(rm, kResource, VI_EXCLUSIVE_LOCK, 0, &session), VI_ERROR_RSRC_BUSY);
    libusb_release_interface(holder, 0);
    libusb_close(holder);
    libusb_exit(usb);
    // Uses the manager whose open has just failed, showing that the failure left nothing behind
    // that blocks a second try.
    EXPECT_EQ(viOpen(rm, kResource, VI_EXCLUSIVE_LOCK, 0, &session), VI_SUCCESS);
}

TEST_F(UsbBackend, KernelDriverIsDetachedForTheSessionAndAttachedAgainAfter) {
    // Starts with a kernel driver bound to the interface, which has to give it up before the
    // session can use it.
    EmulatedDevice &device = Plug({.kernel_driver = true, .tmc = {}});
    const ViSession rm = OpenManager();
    const ViSession session = OpenInstrument(rm);
    EXPECT_FALSE(device.kernel_driver_bound());
    EXPECT_EQ(Write(session, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(viClose(session), VI_SUCCESS);
    // Checked right after viClose without waiting, so attaching the driver again has to be
    // finished when the call returns.
    EXPECT_TRUE(device.kernel_driver_bound());
}

// Each fault makes the read time out; the transfer is aborted, so the next
// query gets its own answer, never a late one.
TEST_F(UsbBackend, QueryThatTimesOutLeavesTheNextItsOwnAnswer) {
    EmulatedDevice &device = Plug();
    const ViSession rm = OpenManager();
    const ViSession session = OpenInstrument(rm);
    // Each faulty read below waits out this time, so a short one keeps the test quick. The good
    // reads have to finish within it as well.
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 50), VI_SUCCESS);
    struct Case {
        const char *fault;
        const char *query;
        bool answer_late, refuse_request;
    };
    // In the second case the reply is queued only once the host has cancelled its read, so it sits
    // in the device when the abort comes. If the abort did not get rid of it, the next read would
    // return it as its own.
    const Case cases[] = {
        {"no answer", "NOANSWER?\n", false, false},
        {"answer after the time-out", "*IDN?\n", true, false},
        {"request not taken", "NOANSWER?\n", false, true},
    };
    for (const Case &c : cases) {
        if (c.answer_late) device.With([](TmcDevice &tmc) { tmc.AnswerLate(); });
        EXPECT_EQ(Write(session, c.query), VI_SUCCESS) << c.fault;
        // Armed after the query has been written, so the transfer refused is the read's request
        // for data. Armed earlier, it would stop the query itself.
        if (c.refuse_request) device.With([](TmcDevice &tmc) { tmc.RefuseBulkOut(1); });
        const ReadResult silent = Read(session);
        EXPECT_EQ(silent.status, VI_ERROR_TMO) << c.fault;
        EXPECT_EQ(silent.bytes, "") << c.fault;
        EXPECT_EQ(Write(session, "*IDN?\n"), VI_SUCCESS) << c.fault;
        const ReadResult next = Read(session);
        EXPECT_EQ(next.status, VI_SUCCESS) << c.fault;
        EXPECT_EQ(next.bytes, kIdn) << c.fault;
    }
}

// An instrument still composing its reply when the read gave up sends it
// after the abort, ahead of the next query's reply: the driver reads it away
// before that query, which gets its own reply.
TEST_F(UsbBackend, AReplyAfterTheAbortIsReadAwayBeforeTheNextQuery) {
    EmulatedDevice &device = Plug();
    vq42xx_session session = 0;
    ASSERT_EQ(vq42xx_open(kResource, nullptr, &session), VI_SUCCESS);
    // Both calls that are meant to time out wait this long, and the calls after them also have to
    // finish within it.
    ASSERT_EQ(vq42xx_set_timeout(session, 100), VI_SUCCESS);
    const auto query = [&](const char *text) {
        char reply[256];
        // Starts at 99 so that a failing query has to set it to 0; otherwise the text built below
        // would contain buffer contents that were never a reply.
        std::size_t length = 99;
        const int status = vq42xx_query(session, text, reply, sizeof reply, &length);
        return std::to_string(status) + ": " + std::string(reply, length);
    };
    // Puts the status and three of the values into one string, so a case can state its expected
    // result as text: "0: 0 1000.000000 0" is success, function 0, 1000 Hz and state 0.
    const auto read_back = [&] {
        int function = -1, state = -1;
        double freq = -1, ampl = -1, offset = -1, phase = -1, duty = -1;
        const int status = vq42xx_Setup(session, 0, &function, &freq, &ampl, &offset, &phase, &duty, &state);
        return std::to_string(status) + ": " + std::to_string(function) + " " + std::to_string(freq) + " " +
               std::to_string(state);
    };
    std::vector<int> points(VQ4210_ARB_POINTS, 7);
    // `late` is the call whose reply comes only after the abort, and `next` the call that must not
    // receive it. The pairs mix a long waveform recall with short queries, so a leftover reply
    // would not look like the expected one.
    const struct {
        const char *what;
        std::function<std::string()> late, next;
        std::string late_result, next_result;
    } cases[] = {
        {"a recall, then a read-back", [&] { return std::to_string(vq42xx_ArbRecall(session, 1, points.data())); },
         read_back, std::to_string(VI_ERROR_TMO), "0: 0 1000.000000 0"},
        {"an identification, then a query", [&] { return query("*IDN?\n"); }, [&] { return query("C1:OUTP?\r"); },
         std::to_string(VI_ERROR_TMO) + ": ", "0: C1:OUTP OFF,LOAD,HZ,PLRT,NOR\n"},
    };
    for (const auto &c : cases) {
        // The reply is set aside until the abort and then waits in the device for the next
        // request. Without the extra read, the first read of `next` would collect it.
        device.With([](TmcDevice &tmc) { tmc.AnswerAfterAbort(); });
        EXPECT_EQ(c.late(), c.late_result) << c.what;
        EXPECT_EQ(c.next(), c.next_result) << c.what;
    }
    EXPECT_EQ(points, std::vector<int>(VQ4210_ARB_POINTS, 7)) << "the recall that timed out left them";
    // Two aborts are expected per case: one for the read that timed out, and one for the read that
    // clears away the late reply and then finds nothing more.
    int aborts = 0;
    for (const ControlSetup &request : device.With([](TmcDevice &tmc) { return tmc.control_requests(); })) {
        aborts += request.request == 3;  // INITIATE_ABORT_BULK_IN
    }
    EXPECT_GE(aborts, 2 * static_cast<int>(std::size(cases)))
        << "the link aborted each read that timed out, the one that found nothing more pending too";
    EXPECT_EQ(vq42xx_close(session), VI_SUCCESS);
}

TEST_F(UsbBackend, SessionAttributesShapeReadsAndWrites) {
    EmulatedDevice &device = Plug();
    const ViSession rm = OpenManager();
    const ViSession session = OpenInstrument(rm);
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(Write(session, "*IDN?\n"), VI_SUCCESS);
    const ReadResult maker = Read(session);
    EXPECT_EQ(maker.status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(maker.bytes, "VQ Instruments,");
    // Reads on in the same reply without a new query: what follows the comma must have been kept.
    // The reply goes on after these three bytes, hence the status for a full buffer.
    const ReadResult model = Read(session, 3);
    EXPECT_EQ(model.status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(model.bytes, "VQ4");

    // Without END the first write travels without EOM, so the device holds on to "*IDN". The
    // second write carries EOM and completes the message as "*IDN?\n".
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(Write(session, "*IDN"), VI_SUCCESS);
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(Write(session, "?\n"), VI_SUCCESS);
    EXPECT_EQ(Messages(device).back(), "*IDN?\n") << "one message from two writes";
}

TEST_F(UsbBackend, SettingsOutsideWhatTheBackendSupportsAreRefused) {
    Plug();
    const ViSession rm = OpenManager();
    const ViSession session = OpenInstrument(rm);
    struct Case {
        ViAttr attr;
        ViAttrState value;
        ViStatus status;
    };
    // Two refusals are told apart: an attribute that can be set but not to this value, and one
    // that cannot be set at all. 0x100 is the first value too large for a one-byte character, and
    // 2 is neither VI_TRUE nor VI_FALSE. The manufacturer ID serves in find expressions but cannot
    // be set.
    const Case cases[] = {
        {VI_ATTR_TMO_VALUE, VI_TMO_INFINITE, VI_SUCCESS},
        {VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS, VI_SUCCESS},
        {VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS, VI_SUCCESS},
        {VI_ATTR_SUPPRESS_END_EN, VI_FALSE, VI_SUCCESS},
        {VI_ATTR_TERMCHAR, 0x100, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_TERMCHAR_EN, 2, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_WHEN_FULL, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_MANF_ID, 0xF4ED, VI_ERROR_NSUP_ATTR},
        {0x3FFF0001, 0, VI_ERROR_NSUP_ATTR},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(viSetAttribute(session, c.attr, c.value), c.status) << std::hex << c.attr;
    }
    // The time-out belongs to sessions with an instrument; the manager does not take it.
    EXPECT_EQ(viSetAttribute(rm, VI_ATTR_TMO_VALUE, 1000), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viSetBuf(session, VI_READ_BUF | VI_WRITE_BUF, 5000), VI_SUCCESS);
    EXPECT_EQ(viFlush(session, VI_WRITE_BUF), VI_SUCCESS);
    EXPECT_EQ(viFlush(session, VI_READ_BUF), VI_SUCCESS);
    // A mask that names no buffer is refused, and below so is the discard flag, which has a
    // meaning for flushing but not for setting a size.
    EXPECT_EQ(viFlush(session, 0), VI_ERROR_INV_MASK);
    EXPECT_EQ(viSetBuf(session, VI_READ_BUF_DISCARD, 5000), VI_ERROR_INV_MASK);
}

TEST_F(UsbBackend, UnpluggedDeviceGivesConnectionLostAndClosingStillSucceeds) {
    EmulatedDevice &device = Plug();
    ASSERT_EQ(vq4210_init(), 0);
    // Pulled out while the driver still has its session open, so the loss is first noticed by the
    // next call.
    device.Unplug();
    EXPECT_EQ(vq4210_MainFreq(0, 1000.0), VI_ERROR_CONN_LOST);
    std::vector<int> wave(VQ4210_ARB_POINTS, 7);
    EXPECT_EQ(vq4210_ArbRecall(1, wave.data()), VI_ERROR_CONN_LOST);
    // A recall that fails must leave the caller's array as it was.
    EXPECT_EQ(wave, std::vector<int>(VQ4210_ARB_POINTS, 7));
    EXPECT_EQ(vq4210_close(), 0);
    // With no device to find, init returns its own -1 and not a VISA status.
    EXPECT_EQ(vq4210_init(), -1) << "no longer on the bus";

    // Once a transfer has found the link lost, settings and flushes report it too.
    EmulatedDevice &again = Plug();
    const ViSession session = OpenInstrument(OpenManager());
    again.Unplug();
    // Has to come before the two checks below, because it is the transfer that discovers the loss.
    EXPECT_EQ(Write(session, "*IDN?\n"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 500), VI_ERROR_CONN_LOST);
    EXPECT_EQ(viFlush(session, VI_READ_BUF), VI_ERROR_CONN_LOST);
}

}  // namespace
}  // namespace vq::test::usb

int main(int argc, char **argv) {
    // Runs before InitGoogleTest, which removes the flags it recognises from argv, so the full
    // command line is still there.
    vq::test::usb::RunUnderUmockdev(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
