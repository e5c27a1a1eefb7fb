// USB devices emulated with umockdev: an unmodified libusb, in this process
// or in a child that inherits its environment, finds them on the bus, opens
// and claims them and runs its transfers, which the TmcDevice behind each
// device answers. Needs the umockdev preload library (RunUnderUmockdev).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tmc_device.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vq::test::usb {

// Re-executes the program with the umockdev preload library unless it runs
// with it already; returns only then.
void RunUnderUmockdev(char **argv);

struct DeviceDescription {
    std::uint16_t vendor = 0xF4ED;
    std::uint16_t product = 0xEE3A;
    std::string serial = "SN0001";
    std::string product_name = "VQ4220";
    std::uint16_t language = 0x0409;      // the one language of its strings; others are stalled
    bool serial_in_sysfs = true;          // the kernel keeps the serial number in sysfs, as Linux does
    std::uint8_t interface_class = 0xFE;  // anything else: not a USBTMC interface
    bool kernel_driver = false;           // a kernel driver holds the interface at first
    TmcDevice::Options tmc;
};

// URBs a client submitted (each is one USB transfer).
struct Traffic {
    int bulk_out = 0;
    int bulk_in = 0;
    int control = 0;
    int Total() const { return bulk_out + bulk_in + control; }
};

// What clients did with the device besides transfers. Each open of the node
// connects to the emulation; a client identifies the device by reading its
// serial number, from sysfs or by requesting the string (in any language) of
// the device, once in each enumeration that looks at the device.
struct Visits {
    int opens = 0;
    int serial_reads = 0;
    int claims = 0;  // CLAIMINTERFACE and DISCONNECT_CLAIM, granted or not
};

class EmulatedDevice {
public:
    EmulatedDevice(UMockdevTestbed *testbed, int number, const DeviceDescription &description, Instrument &instrument);
    ~EmulatedDevice();
    EmulatedDevice(const EmulatedDevice &) = delete;
    EmulatedDevice &operator=(const EmulatedDevice &) = delete;

    // Runs `action` on the device while no USB request is being served.
    template <typename Action>
    auto With(Action action) {
        std::lock_guard lock(mutex_);
        struct Settle {
            EmulatedDevice &device;
            ~Settle() { device.Settle(); }
        } settle{*this};
        return action(tmc_);
    }

    Traffic traffic() const;
    Visits visits() const;
    // Opens of the node not closed yet. umockdev lets go of a connection
    // shortly after the client closed it, in its own thread.
    int open_handles() const;
    bool kernel_driver_bound() const;
    // The device leaves the bus: it is no longer listed, transfers in flight
    // end, and every later request on an open handle fails with ENODEV.
    void Unplug();

private:
    struct Urb;
    struct Connection;

    static int OnIoctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    static void OnConnected(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    long Serve(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg, int &error);
    long Submit(UMockdevIoctlClient *client, UMockdevIoctlData *arg, int &error);
    long Reap(UMockdevIoctlClient *client, UMockdevIoctlData *arg, int &error);
    long Discard(UMockdevIoctlData *arg, int &error);
    long Claim(UMockdevIoctlClient *client, unsigned interface_number, bool detach, int &error);
    long Release(UMockdevIoctlClient *client, unsigned interface_number, int &error);
    long DriverIoctl(UMockdevIoctlData *arg, int &error);
    std::optional<Bytes> ControlTransfer(const ControlSetup &setup);
    std::optional<Bytes> StandardRequest(const ControlSetup &setup);
    void KeepSerialInSysfs(const std::string &root);
    int SerialAttributeOpens() const;
    void Complete(std::unique_ptr<Urb> urb, int status, int actual_length);
    void Settle();
    void SignalReapable(bool reapable);

    DeviceDescription description_;
    TmcDevice tmc_;
    UMockdevTestbed *testbed_;
    std::string syspath_;
    std::string devnode_;
    Bytes descriptors_;
    UMockdevIoctlBase *handler_ = nullptr;
    int fifo_ = -1;  // the device node: kept full while no URB waits to be reaped
    int serial_watch_ = -1;
    mutable int serial_attribute_opens_ = 0;
    bool signalled_ = true;

    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<Urb>> waiting_in_;   // bulk-IN URBs waiting for packets
    std::deque<std::unique_ptr<Urb>> waiting_out_;  // bulk-OUT URBs the device has not taken
    std::deque<std::unique_ptr<Urb>> idle_;         // URBs on endpoints the device does not have
    std::deque<std::unique_ptr<Urb>> reapable_;
    std::map<unsigned, UMockdevIoctlClient *> claims_;
    bool kernel_driver_bound_;
    bool unplugged_ = false;
    Traffic traffic_;
    Visits visits_;
    std::vector<std::unique_ptr<Connection>> connections_;  // one per open of the node
};

class EmulatedBus {
public:
    EmulatedBus();
    ~EmulatedBus();
    EmulatedBus(const EmulatedBus &) = delete;
    EmulatedBus &operator=(const EmulatedBus &) = delete;

    EmulatedDevice &Add(const DeviceDescription &description, Instrument &instrument);

private:
    UMockdevTestbed *testbed_;
    std::vector<std::unique_ptr<EmulatedDevice>> devices_;
};

}  // namespace vq::test::usb
