/*
 * Plays the kernel's side of usbfs for emulated USBTMC devices, so that libusb can enumerate, open
 * and drive them. A umockdev testbed supplies the sysfs entries, and each ioctl on a device node
 * arrives in OnIoctl, which serves it and then calls Settle, both under the device's mutex. A
 * submitted URB either completes at once or waits in a queue; Complete moves it to reapable_, from
 * where Reap returns it to the client that submitted it. RunUnderUmockdev has to run before an
 * EmulatedBus is made, because the bus constructor throws without the preload library. The devices
 * of a process share one testbed and draw their numbers from one counter.
 */
#include "emulated_bus.h"

// clang-format off
#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
// clang-format on
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vq::test::usb {
namespace {

constexpr char kPreload[] = "libumockdev-preload.so.0";
constexpr std::uint8_t kGetDescriptor = 6, kClearFeature = 1;
constexpr std::uint8_t kStringDescriptor = 3, kDeviceDescriptor = 1, kConfigDescriptor = 2;
constexpr std::uint8_t kManufacturerIndex = 1, kProductIndex = 2, kSerialIndex = 3;
constexpr char kKernelDriver[] = "usbtmc";

// The message ends with the text of the current errno, so no call that may change errno should
// come between the checked call and this one.
void Check(bool ok, const char *what) {
    if (!ok) throw std::runtime_error(std::string("USB emulation: ") + what + ": " + std::strerror(errno));
}

// Follows the pointer stored at `offset` inside `data` to `size` bytes of the client's memory.
// Returns null on failure, with the GError dropped; otherwise the caller owns a reference and must
// release it.
UMockdevIoctlData *Resolve(UMockdevIoctlData *data, std::size_t offset, std::size_t size) {
    GError *error = nullptr;
    UMockdevIoctlData *resolved = umockdev_ioctl_data_resolve(data, offset, size, &error);
    if (error != nullptr) g_error_free(error);
    return resolved;
}

// Reads or writes a plain value the ioctl argument points to.
template <typename Value>
class ArgValue {
public:
    explicit ArgValue(UMockdevIoctlData *arg) : data_(Resolve(arg, 0, sizeof(Value))) {}
    ~ArgValue() {
        if (data_ != nullptr) g_object_unref(data_);
    }
    // Each object owns one reference to data_, and a copy would release it a second time.
    ArgValue(const ArgValue &) = delete;
    ArgValue &operator=(const ArgValue &) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    Value &operator*() { return *reinterpret_cast<Value *>(data_->data); }
    Value *operator->() { return reinterpret_cast<Value *>(data_->data); }
    UMockdevIoctlData *data() { return data_; }

private:
    UMockdevIoctlData *data_;
};

// Appends the low byte first, as USB descriptors require: 0x0409 becomes 0x09, 0x04.
void Put16(Bytes &bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The device descriptor followed by the configuration descriptor: one
// interface with a bulk-OUT and a bulk-IN endpoint.
Bytes Descriptors(const DeviceDescription &description) {
    // This part must stay exactly 18 bytes long, because StandardRequest cuts the vector there: 2
    // + 2 + 4 + 2 + 2 + 2 + 4 = 18.
    Bytes bytes = {18, kDeviceDescriptor};
    Put16(bytes, 0x0200);
    bytes.insert(bytes.end(), {0, 0, 0, 64});
    Put16(bytes, description.vendor);
    Put16(bytes, description.product);
    Put16(bytes, 0x0100);
    // String index 0 means that there is no such string, so a client does not ask for an empty
    // serial number.
    bytes.insert(bytes.end(),
                 {kManufacturerIndex, kProductIndex, description.serial.empty() ? std::uint8_t{0} : kSerialIndex, 1});

    const TmcDevice::Options &tmc = description.tmc;
    // The total length covers the configuration, the interface and both endpoints, 9 + 9 + 7 + 7 =
    // 32 bytes. It must grow with any descriptor added below.
    bytes.insert(bytes.end(), {9, kConfigDescriptor, 9 + 9 + 7 + 7, 0, 1, 1, 0, 0x80, 50});
    bytes.insert(bytes.end(), {9, 4, tmc.interface_number, 0, 2, description.interface_class, 0x03, 0x01, 0});
    // Each endpoint descriptor is 7 bytes: four here, two for the packet size and one for the
    // interval. The 0x02 marks the endpoint as bulk, and the direction is bit 7 of its address.
    for (const std::uint8_t endpoint : {tmc.bulk_out, tmc.bulk_in}) {
        bytes.insert(bytes.end(), {7, 5, endpoint, 0x02});
        Put16(bytes, tmc.packet_size);
        bytes.push_back(0);
    }
    return bytes;
}

// The strings of a description are in ISO 8859-1.
std::string Utf8(const std::string &text) {
    std::string utf8;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            utf8.push_back(c);
        } else {
            // Codes from 0x80 to 0xFF need exactly two bytes. For 0xE9 they are 0xC0 | 3 = 0xC3
            // and 0x80 | 0x29 = 0xA9.
            utf8.push_back(static_cast<char>(0xC0 | code >> 6));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

Bytes StringDescriptor(const std::string &text) {
    // Each character takes two bytes after the two-byte header, so "SN0001" gives a length of 14.
    // The length has to fit one byte, which allows at most 126 characters.
    Bytes bytes = {static_cast<std::uint8_t>(2 + 2 * text.size()), kStringDescriptor};
    // The cast to an unsigned byte comes first because a signed char would be sign-extended: 0xE9
    // would be sent as 0xFFE9.
    for (const char c : text) Put16(bytes, static_cast<std::uint8_t>(c));
    return bytes;
}

}  // namespace

// The dynamic linker reads LD_PRELOAD when a program starts, so setting it in the running process
// is not enough and the program has to be executed again. The second run finds the library in the
// variable and returns at the first check, which is what ends the recursion.
void RunUnderUmockdev(char **argv) {
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, kPreload) != nullptr) return;
    std::string libraries = kPreload;
    // Libraries that were already to be preloaded are kept, after umockdev's.
    if (preload != nullptr && *preload != '\0') libraries += std::string(":") + preload;
    setenv("LD_PRELOAD", libraries.c_str(), 1);
    // umockdev's worker thread calls getenv while the main thread sets
    // variables. A variable that is only replaced never moves the environment
    // array; adding one reallocates it under that getenv. So every variable set
    // later exists from the start: an empty UMOCKDEV_DIR maps every path to
    // itself until the testbed sets its own, an empty VQ4210_VISA is unset.
    setenv("UMOCKDEV_DIR", "", 0);
    setenv("VQ4210_VISA", "", 0);
    // AddressSanitizer wants its run-time first; the preload comes before it.
    const char *asan = std::getenv("ASAN_OPTIONS");
    // Options given by the user are kept in front. Without any, the value merely starts with the
    // separator.
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    // /proc/self/exe names the running binary whatever argv[0] or the working directory is. execv
    // returns only when it fails, so the lines after it are the error path.
    execv("/proc/self/exe", argv);
    std::perror("re-executing under the umockdev preload");
    std::exit(127);
}

// One submitted transfer. It holds references to the client, the URB and the buffer, so that the
// emulation can still write the result into them when the transfer completes long after the
// submitting ioctl was answered.
struct EmulatedDevice::Urb {
    // Takes the references to `urb` and `buffer_data`.
    Urb(UMockdevIoctlClient *owner, UMockdevIoctlData *urb, UMockdevIoctlData *buffer_data)
        : client(owner), data(urb), buffer(buffer_data), type(fields().type), endpoint(fields().endpoint) {
        // Unlike the other two objects, the client is not handed over by the caller, so a
        // reference of its own is taken here for the destructor to release.
        g_object_ref(client);
    }
    Urb(const Urb &) = delete;
    Urb &operator=(const Urb &) = delete;

    UMockdevIoctlClient *client;
    UMockdevIoctlData *data;    // the client's usbdevfs_urb
    UMockdevIoctlData *buffer;  // its transfer buffer; null when empty
    // The constructor fills these two through fields(), which reads `data`, so `data` must stay
    // declared before them.
    std::uint8_t type;
    std::uint8_t endpoint;

    usbdevfs_urb &fields() { return *reinterpret_cast<usbdevfs_urb *>(data->data); }
    std::size_t size() const { return buffer != nullptr ? static_cast<std::size_t>(buffer->data_len) : 0; }
    std::uint8_t *bytes() { return buffer != nullptr ? buffer->data : nullptr; }

    ~Urb() {
        if (buffer != nullptr) g_object_unref(buffer);
        g_object_unref(data);
        g_object_unref(client);
    }
};

// One client's open of the node, followed without keeping it alive: umockdev
// drops the client once the node was closed.
struct EmulatedDevice::Connection {
    explicit Connection(UMockdevIoctlClient *client) { g_weak_ref_init(&client_, client); }
    ~Connection() { g_weak_ref_clear(&client_); }
    // GLib remembers the address of the GWeakRef, so the object must stay in place. That is why
    // connections_ holds pointers: its elements may move as the vector grows.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool open() {
        // g_weak_ref_get returns a strong reference, or null once the client is gone. The
        // reference is dropped straight away, or this check would itself keep the client alive.
        GObject *client = static_cast<GObject *>(g_weak_ref_get(&client_));
        if (client == nullptr) return false;
        g_object_unref(client);
        return true;
    }

private:
    GWeakRef client_;
};

// The order of the steps matters: the sysfs entry comes first because the attributes are set on
// its path, the node must exist and be filled before the ioctl handler is attached, and the
// closing "add" event may go out only when a client can use all of it.
EmulatedDevice::EmulatedDevice(UMockdevTestbed *testbed, int number, const DeviceDescription &description,
                               Instrument &instrument)
    : description_(description),
      tmc_(instrument, description.tmc),
      testbed_(testbed),
      descriptors_(Descriptors(description)),
      kernel_driver_bound_(description.kernel_driver) {
    char devnode[40], devnum[16], name[32];
    // Number 1 becomes device 2 on bus 1, node /dev/bus/usb/001/002 and sysfs name usb1/1-1. On
    // Linux, device 1 of a bus is its root hub.
    std::snprintf(devnode, sizeof devnode, "/dev/bus/usb/001/%03d", number + 1);
    std::snprintf(devnum, sizeof devnum, "%d", number + 1);
    std::snprintf(name, sizeof name, "usb1/1-%d", number);
    devnode_ = devnode;
    // Packets of 512 bytes or more mean high speed, 480 Mbit/s. USBDEVFS_GET_SPEED applies the
    // same limit, and the two must agree.
    const char *speed = description.tmc.packet_size >= 512 ? "480" : "12";
    // Both lists are name and value pairs ended by a null pointer.
    const char *attributes[] = {"busnum", "1", "devnum", devnum, "bConfigurationValue", "1", "speed", speed, nullptr};
    const char *properties[] = {"DEVNAME", devnode, "DEVTYPE", "usb_device", "SUBSYSTEM", "usb", nullptr};
    gchar *syspath = umockdev_testbed_add_devicev(testbed, "usb", name, nullptr, const_cast<gchar **>(attributes),
                                                  const_cast<gchar **>(properties));
    Check(syspath != nullptr, "adding the device");
    syspath_ = syspath;
    g_free(syspath);
    umockdev_testbed_set_attribute_binary(testbed, syspath_.c_str(), "descriptors", descriptors_.data(),
                                          static_cast<gsize>(descriptors_.size()));
    gchar *root_dir = umockdev_testbed_get_root_dir(testbed);
    const std::string root = root_dir;
    g_free(root_dir);
    if (description.serial_in_sysfs && !description.serial.empty()) KeepSerialInSysfs(root);

    // The node is a FIFO: poll() reports it writable, which libusb reads as
    // "a URB can be reaped", only while space has been freed in it.
    const std::string node = root + devnode_;
    const std::string directory = node.substr(0, node.rfind('/'));
    g_mkdir_with_parents(directory.c_str(), 0755);
    // mkfifo fails if the path exists, so whatever is there is removed first.
    unlink(node.c_str());
    Check(mkfifo(node.c_str(), 0666) == 0, "making the device node");
    // O_RDWR holds both ends of the FIFO, so the emulation can fill it and drain it and the open
    // does not wait for a peer. O_NONBLOCK lets the filling loop in SignalReapable end when the
    // FIFO is full.
    fifo_ = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    Check(fifo_ >= 0, "opening the device node");
    // signalled_ starts as true, so this call is not skipped as "no change" and really fills the
    // FIFO.
    SignalReapable(false);

    handler_ = umockdev_ioctl_base_new();
    // The callbacks are connected before the handler is attached, so no open or ioctl can arrive
    // unnoticed.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(OnConnected), this);
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, devnode_.c_str(), handler_, &error)) {
        const std::string message = error != nullptr ? error->message : "unknown";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error("USB emulation: attaching the ioctl handler: " + message);
    }
    // umockdev announced the device as it added it, before its descriptors and
    // its node were there; a libusb that is running may have looked then and
    // left it out. It is announced again whole (libusb ignores a device it has).
    umockdev_testbed_uevent(testbed, syspath_.c_str(), "add");
}

EmulatedDevice::~EmulatedDevice() {
    // umockdev may keep the handler alive for a while; it must not call back.
    g_signal_handlers_disconnect_by_data(handler_, this);
    umockdev_testbed_detach_ioctl(testbed_, devnode_.c_str(), nullptr);
    g_object_unref(handler_);
    close(fifo_);
    if (serial_watch_ >= 0) close(serial_watch_);
    // Unplug has already removed the device from the testbed in that case.
    if (!unplugged_) umockdev_testbed_remove_device(testbed_, syspath_.c_str());
}

Traffic EmulatedDevice::traffic() const {
    std::lock_guard lock(mutex_);
    return traffic_;
}

// The serial-number attribute as the kernel keeps it, in UTF-8, watched for
// opens.
void EmulatedDevice::KeepSerialInSysfs(const std::string &root) {
    umockdev_testbed_set_attribute(testbed_, syspath_.c_str(), "serial", Utf8(description_.serial).c_str());
    // Non-blocking, so that the loop in SerialAttributeOpens ends once the queue is empty.
    serial_watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    Check(serial_watch_ >= 0, "watching the serial-number attribute");
    Check(inotify_add_watch(serial_watch_, (root + syspath_ + "/serial").c_str(), IN_OPEN | IN_CLOSE_NOWRITE) >= 0,
          "watching the serial-number attribute");
}

// Each open of the serial-number attribute is queued for the watch as the
// open happens. Closes are watched too: inotify merges an event into the one
// before when the two are alike.
int EmulatedDevice::SerialAttributeOpens() const {
    // The events are read in place through inotify_event pointers, so the buffer needs that type's
    // alignment.
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t size = serial_watch_ < 0 ? -1 : read(serial_watch_, events, sizeof events);
        if (size <= 0) break;
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if ((event->mask & IN_OPEN) != 0) ++serial_attribute_opens_;
            // Events vary in length: `len` bytes of name follow the fixed part.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return serial_attribute_opens_;
}

Visits EmulatedDevice::visits() const {
    std::lock_guard lock(mutex_);
    Visits visits = visits_;
    // Reads through sysfs are added to the string requests counted by StandardRequest. The sum
    // goes into the copy, since SerialAttributeOpens returns a running total that would otherwise
    // be added again on the next call.
    visits.serial_reads += SerialAttributeOpens();
    return visits;
}

int EmulatedDevice::open_handles() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(connections_.begin(), connections_.end(),
                      [](const std::unique_ptr<Connection> &connection) { return connection->open(); }));
}

bool EmulatedDevice::kernel_driver_bound() const {
    std::lock_guard lock(mutex_);
    return kernel_driver_bound_;
}

void EmulatedDevice::Unplug() {
    std::lock_guard lock(mutex_);
    // Set before the queues are emptied, so that Settle below leaves the node writable.
    unplugged_ = true;
    umockdev_testbed_remove_device(testbed_, syspath_.c_str());
    for (auto *waiting : {&waiting_in_, &waiting_out_, &idle_}) {
        while (!waiting->empty()) {
            std::unique_ptr<Urb> urb = std::move(waiting->front());
            waiting->pop_front();
            // A cancelled URB still goes through reapable_, so the client learns of its end by
            // reaping it. URBs that had completed before keep their own status.
            Complete(std::move(urb), -ESHUTDOWN, 0);
        }
    }
    Settle();
}

int EmulatedDevice::OnIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    auto &device = *static_cast<EmulatedDevice *>(self);
    int error = 0;
    long result;
    {
        // umockdev calls from its own thread while the test thread may be using the device. The
        // lock spans both Serve and Settle, so others see the queues and the node's state in
        // agreement.
        std::lock_guard lock(device.mutex_);
        result = device.Serve(client, umockdev_ioctl_client_get_request(client), umockdev_ioctl_client_get_arg(client),
                              error);
        // Run after every request, because one may give the device something to send: a command
        // written to bulk-OUT can produce the reply that an earlier bulk-IN URB is waiting for.
        device.Settle();
    }
    umockdev_ioctl_client_complete(client, error != 0 ? -1 : result, error);
    // TRUE tells umockdev that the ioctl was handled here.
    return TRUE;
}

void EmulatedDevice::OnConnected(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    auto &device = *static_cast<EmulatedDevice *>(self);
    std::lock_guard lock(device.mutex_);
    ++device.visits_.opens;
    device.connections_.push_back(std::make_unique<Connection>(client));
}

// One ioctl on the device node, as usbfs answers it.
long EmulatedDevice::Serve(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg, int &error) {
    // Reaping goes on after the unplug, so that a client can collect the URBs that Unplug ended.
    // Reap itself reports ENODEV when none is left.
    if (unplugged_ && request != USBDEVFS_REAPURBNDELAY) {
        error = ENODEV;
        return -1;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            ArgValue<std::uint32_t> capabilities(arg);
            if (capabilities) *capabilities = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_ZERO_PACKET;
            return 0;
        }
        case USBDEVFS_SUBMITURB:
            return Submit(client, arg, error);
        case USBDEVFS_REAPURBNDELAY:
            return Reap(client, arg, error);
        case USBDEVFS_DISCARDURB:
            return Discard(arg, error);
        case USBDEVFS_CLAIMINTERFACE:
            return Claim(client, *ArgValue<unsigned>(arg), false, error);
        case USBDEVFS_RELEASEINTERFACE:
            return Release(client, *ArgValue<unsigned>(arg), error);
        case USBDEVFS_DISCONNECT_CLAIM:
            return Claim(client, ArgValue<usbdevfs_disconnect_claim>(arg)->interface, true, error);
        case USBDEVFS_IOCTL:
            return DriverIoctl(arg, error);
        case USBDEVFS_GETDRIVER: {
            ArgValue<usbdevfs_getdriver> driver(arg);
            // With no driver bound, the break leads to the ENODATA after the switch.
            if (!kernel_driver_bound_) break;
            std::snprintf(driver->driver, sizeof driver->driver, "%s", kKernelDriver);
            return 0;
        }
        case USBDEVFS_CLEAR_HALT:
            tmc_.ClearHalt(static_cast<std::uint8_t>(*ArgValue<unsigned>(arg)));
            return 0;
        case USBDEVFS_GET_SPEED:
            return description_.tmc.packet_size >= 512 ? 3 : 2;  // USB_SPEED_HIGH, USB_SPEED_FULL
        case USBDEVFS_CONNECTINFO: {
            ArgValue<usbdevfs_connectinfo> info(arg);
            info->devnum = 0;
            info->slow = 0;
            return 0;
        }
        // Accepted without any effect on the emulated device.
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
            return 0;
        default:
            error = ENOTTY;
            return -1;
    }
    error = ENODATA;
    return -1;
}

// Returning 0 means that the URB was accepted, not that the transfer worked. A stall or a result
// is reported in the URB's own status, which the client sees when it reaps.
long EmulatedDevice::Submit(UMockdevIoctlClient *client, UMockdevIoctlData *arg, int &error) {
    UMockdevIoctlData *data = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (data == nullptr) {
        error = EFAULT;
        return -1;
    }
    const int length = reinterpret_cast<const usbdevfs_urb *>(data->data)->buffer_length;
    // The buffer is a pointer inside the URB structure, hence the offset. A URB of length 0 has
    // nothing to resolve and keeps a null buffer.
    UMockdevIoctlData *buffer = length > 0 ? Resolve(data, offsetof(usbdevfs_urb, buffer), length) : nullptr;
    auto urb = std::make_unique<Urb>(client, data, buffer);

    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        ++traffic_.control;
        // A control URB's buffer starts with the 8-byte setup packet and the data follows it. A
        // shorter one is answered as a stall.
        if (urb->size() < 8) {
            Complete(std::move(urb), -EPIPE, 0);
            return 0;
        }
        const std::uint8_t *setup = urb->bytes();
        // The 16-bit fields arrive low byte first: 0x00, 0x03 is the value 0x0300.
        const ControlSetup request{setup[0], setup[1], static_cast<std::uint16_t>(setup[2] | setup[3] << 8),
                                   static_cast<std::uint16_t>(setup[4] | setup[5] << 8),
                                   static_cast<std::uint16_t>(setup[6] | setup[7] << 8)};
        const std::optional<Bytes> reply = ControlTransfer(request);
        if (!reply) {
            Complete(std::move(urb), -EPIPE, 0);
            return 0;
        }
        // Limited by the reply, by the length the host asked for and by the room after the setup
        // packet. A host asking for 9 bytes of the 32-byte configuration gets 9 and learns the
        // total length from them. The setup packet is not counted in the result.
        const std::size_t size = std::min({reply->size(), std::size_t{request.length}, urb->size() - 8});
        std::copy_n(reply->begin(), size, urb->bytes() + 8);
        Complete(std::move(urb), 0, static_cast<int>(size));
        return 0;
    }
    if (urb->type != USBDEVFS_URB_TYPE_BULK) {
        // Other transfer types are parked until the client discards them or the device is
        // unplugged.
        idle_.push_back(std::move(urb));
        return 0;
    }
    if ((urb->endpoint & 0x80) != 0) {
        ++traffic_.bulk_in;
        // Queued even if data is ready; the Settle that OnIoctl runs next completes it in that
        // case.
        waiting_in_.push_back(std::move(urb));
        return 0;
    }
    ++traffic_.bulk_out;
    switch (tmc_.BulkOut(urb->bytes(), urb->size())) {
        case TmcDevice::OutResult::Taken: {
            // Read before the call, because the URB is moved away in the same argument list.
            const int size = static_cast<int>(urb->size());
            Complete(std::move(urb), 0, size);
            break;
        }
        case TmcDevice::OutResult::Nak:
            // Settle serves the bulk-IN queue alone, so this URB ends through Discard or Unplug.
            waiting_out_.push_back(std::move(urb));
            break;
        case TmcDevice::OutResult::Stall:
            Complete(std::move(urb), -EPIPE, 0);
            break;
    }
    return 0;
}

long EmulatedDevice::Reap(UMockdevIoctlClient *client, UMockdevIoctlData *arg, int &error) {
    for (auto it = reapable_.begin(); it != reapable_.end(); ++it) {
        // Clients share the queue, and each gets back its own URBs, oldest first.
        if ((*it)->client != client) continue;
        ArgValue<void *> slot(arg);
        // Must come before the erase, which releases the URB's data. The client receives the
        // address of the URB it submitted.
        umockdev_ioctl_data_set_ptr(slot.data(), 0, (*it)->data);
        reapable_.erase(it);
        return 0;
    }
    error = unplugged_ ? ENODEV : EAGAIN;
    return -1;
}

// The client names a URB by its address, which is compared with the address each queued URB came
// from. One that has already completed is in none of these queues, so the answer is EINVAL and it
// is reaped as usual.
long EmulatedDevice::Discard(UMockdevIoctlData *arg, int &error) {
    const unsigned long address = *reinterpret_cast<const unsigned long *>(arg->data);
    for (auto *waiting : {&waiting_in_, &waiting_out_, &idle_}) {
        for (auto it = waiting->begin(); it != waiting->end(); ++it) {
            if ((*it)->data->client_addr != address) continue;
            std::unique_ptr<Urb> urb = std::move(*it);
            waiting->erase(it);
            // Copied out first, because `urb` is empty after the move and the device still has to
            // be told which endpoint was given up.
            const std::uint8_t endpoint = urb->endpoint;
            Complete(std::move(urb), -ENOENT, 0);
            tmc_.HostGaveUp(endpoint);
            return 0;
        }
    }
    error = EINVAL;
    return -1;
}

long EmulatedDevice::Claim(UMockdevIoctlClient *client, unsigned interface_number, bool detach, int &error) {
    ++visits_.claims;
    const auto claim = claims_.find(interface_number);
    // A repeated claim by the client that already holds the interface succeeds.
    const bool held_by_other = claim != claims_.end() && claim->second != client;
    // A bound kernel driver blocks a plain claim, whereas DISCONNECT_CLAIM passes and unbinds the
    // driver below.
    if (held_by_other || (kernel_driver_bound_ && !detach)) {
        error = EBUSY;
        return -1;
    }
    kernel_driver_bound_ = false;
    claims_[interface_number] = client;
    return 0;
}

long EmulatedDevice::Release(UMockdevIoctlClient *client, unsigned interface_number, int &error) {
    const auto claim = claims_.find(interface_number);
    if (claim == claims_.end() || claim->second != client) {
        error = EINVAL;
        return -1;
    }
    // Releasing does not bind the kernel driver again; that takes a separate USBDEVFS_CONNECT.
    claims_.erase(claim);
    return 0;
}

// Attaching and detaching the kernel driver (USBDEVFS_CONNECT, _DISCONNECT).
long EmulatedDevice::DriverIoctl(UMockdevIoctlData *arg, int &error) {
    ArgValue<usbdevfs_ioctl> command(arg);
    // A claimed interface cannot be given back to the driver. The request then ends in ENODATA, as
    // does a disconnect with no driver bound.
    if (command->ioctl_code == USBDEVFS_CONNECT && !claims_.contains(command->ifno)) {
        kernel_driver_bound_ = true;
        return 0;
    }
    if (command->ioctl_code == USBDEVFS_DISCONNECT && kernel_driver_bound_) {
        kernel_driver_bound_ = false;
        return 0;
    }
    error = ENODATA;
    return -1;
}

std::optional<Bytes> EmulatedDevice::ControlTransfer(const ControlSetup &setup) {
    // Bits 5 and 6 hold the kind of request: 0xA1 & 0x60 = 0x20 is a class request, for the USBTMC
    // side, and 0x00 a standard one. An empty optional makes Submit report a stall.
    const std::uint8_t type = setup.request_type & 0x60;
    if (type == 0x20) return tmc_.Control(setup);
    if (type == 0x00) return StandardRequest(setup);
    return std::nullopt;
}

std::optional<Bytes> EmulatedDevice::StandardRequest(const ControlSetup &setup) {
    // Clearing the halt of an endpoint, whose address is in `index`. The empty Bytes means success
    // without data, unlike std::nullopt, which stalls.
    if (setup.request == kClearFeature && setup.request_type == 0x02 && setup.value == 0) {
        tmc_.ClearHalt(static_cast<std::uint8_t>(setup.index));
        return Bytes{};
    }
    if (setup.request != kGetDescriptor || setup.request_type != 0x80) return std::nullopt;
    // The high byte selects the descriptor type and the low byte the string: 0x0303 is string 3,
    // the serial number.
    const std::uint8_t kind = setup.value >> 8, index = setup.value & 0xFF;
    if (kind == kDeviceDescriptor) return Bytes(descriptors_.begin(), descriptors_.begin() + 18);
    if (kind == kConfigDescriptor) return Bytes(descriptors_.begin() + 18, descriptors_.end());
    if (kind != kStringDescriptor) return std::nullopt;
    // String 0 is the list of languages, here just one, so it is answered before the language of
    // the request is checked.
    if (index == 0) {
        return Bytes{4, kStringDescriptor, static_cast<std::uint8_t>(description_.language),
                     static_cast<std::uint8_t>(description_.language >> 8)};
    }
    // Counted before the language check, so a request in a language that is stalled counts as
    // well.
    if (index == kSerialIndex) ++visits_.serial_reads;
    if (setup.index != description_.language) return std::nullopt;
    switch (index) {
        case kManufacturerIndex:
            return StringDescriptor("VQ Instruments");
        case kProductIndex:
            return StringDescriptor(description_.product_name);
        case kSerialIndex:
            return StringDescriptor(description_.serial);
        default:
            return std::nullopt;
    }
}

// The caller holds mutex_ and must run Settle afterwards, since this does not make the node
// writable.
void EmulatedDevice::Complete(std::unique_ptr<Urb> urb, int status, int actual_length) {
    urb->fields().status = status;
    urb->fields().actual_length = actual_length;
    reapable_.push_back(std::move(urb));
}

// Gives waiting bulk-IN URBs what the device has queued, and lets poll()
// tell the client whether there is a URB to reap.
void EmulatedDevice::Settle() {
    while (!waiting_in_.empty()) {
        std::unique_ptr<Urb> &urb = waiting_in_.front();
        const std::optional<Bytes> packets = tmc_.BulkIn(urb->size());
        // The first URB that gets no packets ends the loop, so URBs are served in the order of
        // their submission.
        if (!packets) break;
        std::copy(packets->begin(), packets->end(), urb->bytes());
        // `urb` refers to the front of the queue, so its content is moved out before pop_front
        // destroys that element.
        std::unique_ptr<Urb> served = std::move(urb);
        waiting_in_.pop_front();
        Complete(std::move(served), 0, static_cast<int>(packets->size()));
    }
    // After an unplug the node stays writable, so a polling client keeps reaping until it meets
    // ENODEV.
    SignalReapable(!reapable_.empty() || unplugged_);
}

// A pipe polls writable once one page of it is free.
void EmulatedDevice::SignalReapable(bool reapable) {
    // Each change must happen once: a second read would free another page, and the refill would no
    // longer match.
    if (signalled_ == reapable) return;
    char page[4096] = {};
    if (reapable) {
        Check(read(fifo_, page, sizeof page) == sizeof page, "freeing space in the device node");
    } else {
        // Writes whole pages until the full FIFO refuses one. After a single page was freed, one
        // write fills it again.
        while (write(fifo_, page, sizeof page) > 0) {
        }
    }
    signalled_ = reapable;
}

namespace {

// One testbed for the process, kept to its end: making a testbed sets
// UMOCKDEV_DIR and dropping one unsets it, each under the getenv of the
// worker thread that the testbed starts.
UMockdevTestbed *ProcessTestbed() {
    static UMockdevTestbed *const testbed = umockdev_testbed_new();
    return testbed;
}

// Devices get numbers unique in the process, so that a bus never meets the
// nodes of an earlier one.
int NextDeviceNumber() {
    static int next = 1;
    return next++;
}

}  // namespace

EmulatedBus::EmulatedBus() : testbed_(ProcessTestbed()) {
    if (!umockdev_in_mock_environment()) throw std::runtime_error("USB emulation needs the umockdev preload library");
}

// Removes the devices from the testbed, which itself stays for the next bus.
EmulatedBus::~EmulatedBus() { devices_.clear(); }

EmulatedDevice &EmulatedBus::Add(const DeviceDescription &description, Instrument &instrument) {
    const int number = NextDeviceNumber();
    // The devices are held by pointer, so the returned reference stays valid when a later Add
    // makes the vector grow.
    devices_.push_back(std::make_unique<EmulatedDevice>(testbed_, number, description, instrument));
    return *devices_.back();
}

}  // namespace vq::test::usb
