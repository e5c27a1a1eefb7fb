// Built-in USBTMC backend ("@usb"): finds USB instruments with libusb-1.0,
// opens and claims their USBTMC interface, and speaks USBTMC on it
// (usbtmc.h). The fallback when no installed VISA library loads.
#include <libusb.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "visa/backend.h"
#include "visa/resource_expression.h"
#include "visa/usbtmc.h"

namespace vq::visa {
namespace {

using usbtmc::TransferResult;

constexpr std::uint8_t kTmcClass = 0xFE;
constexpr std::uint8_t kTmcSubclass = 0x03;
constexpr ViObject kManagerId = 1;
constexpr std::uint16_t kUsEnglish = 0x0409;

// One USBTMC interface of a device on the bus.
struct Resource {
    std::uint16_t vendor;
    std::uint16_t product;
    std::string serial;
    usbtmc::Endpoints endpoints;
    std::uint8_t alt_setting;

    std::string Name() const {
        char name[VI_FIND_BUFLEN];
        std::snprintf(name, sizeof name, "USB0::0x%04X::0x%04X::%s::%u::INSTR", vendor, product, serial.c_str(),
                      endpoints.interface_number);
        return name;
    }

    std::optional<AttributeValue> Attribute(ViAttr attr) const {
        switch (attr) {
            case VI_ATTR_MANF_ID:
                return std::int64_t{vendor};
            case VI_ATTR_MODEL_CODE:
                return std::int64_t{product};
            case VI_ATTR_USB_SERIAL_NUM:
                return serial;
            case VI_ATTR_RSRC_NAME:
                return Name();
            default:
                return std::nullopt;
        }
    }
};

struct ContextExit {
    void operator()(libusb_context *usb) const { libusb_exit(usb); }
};
struct DeviceUnref {
    void operator()(libusb_device *device) const { libusb_unref_device(device); }
};
struct HandleClose {
    void operator()(libusb_device_handle *handle) const { libusb_close(handle); }
};
using Context = std::unique_ptr<libusb_context, ContextExit>;
using DeviceRef = std::unique_ptr<libusb_device, DeviceUnref>;
using DeviceHandle = std::unique_ptr<libusb_device_handle, HandleClose>;

class DeviceList {
public:
    explicit DeviceList(libusb_context *usb) {
        const ssize_t count = libusb_get_device_list(usb, &devices_);
        count_ = count < 0 ? 0 : static_cast<std::size_t>(count);
    }
    ~DeviceList() {
        if (devices_ != nullptr) libusb_free_device_list(devices_, 1);
    }
    DeviceList(const DeviceList &) = delete;
    DeviceList &operator=(const DeviceList &) = delete;

    libusb_device *const *begin() const { return devices_; }
    libusb_device *const *end() const { return devices_ + count_; }

private:
    libusb_device **devices_ = nullptr;
    std::size_t count_ = 0;
};

std::optional<usbtmc::Endpoints> BulkEndpoints(const libusb_interface_descriptor &setting) {
    usbtmc::Endpoints endpoints{setting.bInterfaceNumber, 0, 0, 0};
    for (int i = 0; i < setting.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor &endpoint = setting.endpoint[i];
        if ((endpoint.bmAttributes & 0x03) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        if ((endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0) {
            endpoints.bulk_in = endpoint.bEndpointAddress;
            endpoints.packet_size = endpoint.wMaxPacketSize & 0x07FF;
        } else {
            endpoints.bulk_out = endpoint.bEndpointAddress;
        }
    }
    if (endpoints.bulk_in == 0 || endpoints.bulk_out == 0 || endpoints.packet_size == 0) return std::nullopt;
    return endpoints;
}

// The USBTMC interfaces of a device, each in its first alternate setting of
// that class, from the descriptors libusb holds; the serial number is not
// read yet.
std::vector<Resource> TmcInterfaces(libusb_device *device) {
    std::vector<Resource> found;
    libusb_device_descriptor descriptor;
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_device_descriptor(device, &descriptor) != 0) return found;
    if (libusb_get_active_config_descriptor(device, &config) != 0) return found;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int alt = 0; alt < interface.num_altsetting; ++alt) {
            const libusb_interface_descriptor &setting = interface.altsetting[alt];
            if (setting.bInterfaceClass != kTmcClass || setting.bInterfaceSubClass != kTmcSubclass) continue;
            if (const std::optional<usbtmc::Endpoints> endpoints = BulkEndpoints(setting)) {
                found.push_back({descriptor.idVendor, descriptor.idProduct, {}, *endpoints, setting.bAlternateSetting});
                break;
            }
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

// The text of a string descriptor, '?' for each character outside ASCII.
std::string AsciiText(const unsigned char *descriptor, int length) {
    const int end = std::min(length, int{descriptor[0]});
    std::string text;
    for (int at = 2; at + 1 < end; at += 2) {
        const bool ascii = descriptor[at + 1] == 0 && descriptor[at] < 0x80;
        text.push_back(ascii ? static_cast<char>(descriptor[at]) : '?');
    }
    return text;
}

// The device's directory in Linux's sysfs: bus number, then the ports from
// the root hub ("1-2.4"); empty when libusb knows no ports.
std::string SysfsDirectory(libusb_device *device) {
    std::uint8_t ports[7];
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    if (depth <= 0) return {};
    std::string path = "/sys/bus/usb/devices/" + std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < depth; ++i) path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    return path;
}

// A line of UTF-8 text up to its line feed, one '?' for each character outside
// ASCII, as AsciiText gives it.
std::string AsciiLine(const char *line) {
    std::string text;
    for (const char *at = line; *at != '\0' && *at != '\n'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x80) text.push_back(*at);
        if (byte >= 0xC0) text.push_back('?');
    }
    return text;
}

// The serial number as Linux keeps it in sysfs from the device's enumeration,
// in the device's first language; reading it there costs the device no
// request. nullopt where there is no such file.
std::optional<std::string> SysfsSerialNumber(libusb_device *device) {
    const std::string directory = SysfsDirectory(device);
    if (directory.empty()) return std::nullopt;
    std::FILE *file = std::fopen((directory + "/serial").c_str(), "r");
    if (file == nullptr) return std::nullopt;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    return read ? std::optional<std::string>(AsciiLine(line)) : std::nullopt;
}

// The serial number string (empty when the device has none): from sysfs
// where it is kept there, else asked of the device in US English first,
// which nearly every device has and which spares a request for the device's
// languages, and in its first language when it refuses that.
std::string SerialNumber(libusb_device *device, libusb_device_handle *handle, std::uint8_t index) {
    if (index == 0) return {};
    if (std::optional<std::string> kept = SysfsSerialNumber(device)) return *std::move(kept);
    unsigned char text[256] = {};
    const int length = libusb_get_string_descriptor(handle, index, kUsEnglish, text, sizeof text);
    if (length >= 2 && text[1] == LIBUSB_DT_STRING) return AsciiText(text, length);
    const int ascii = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text - 1);
    return std::string(reinterpret_cast<const char *>(text), ascii > 0 ? ascii : 0);
}

// Opens the device and reads its serial number; a null handle when the device
// cannot be opened.
DeviceHandle OpenAndReadSerial(libusb_device *device, std::string &serial) {
    libusb_device_handle *opened = nullptr;
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(device, &descriptor) != 0 || libusb_open(device, &opened) != 0) return nullptr;
    DeviceHandle handle(opened);
    serial = SerialNumber(device, opened, descriptor.iSerialNumber);
    return handle;
}

// A device an enumeration kept: a reference to it, the USBTMC interfaces of it
// that were asked for, and the handle opened when it was found (which read the
// serial number where sysfs does not keep it), until a session takes that
// over. The handle claims nothing, so it keeps no one else from opening or
// claiming the device.
struct FoundDevice {
    DeviceRef device;
    DeviceHandle handle;
    std::vector<Resource> resources;
};

// One pass over the bus: the devices with USBTMC interfaces that `wanted`
// asks for. `wanted.MayMatch` sees an interface before its serial number is
// known and spares opening devices that cannot match; `wanted.Matches` sees it
// complete. A device that cannot be opened is left out: no session could use
// it, and where sysfs does not keep its serial number, part of the resource
// name, that cannot be read.
template <typename Wanted>
std::vector<FoundDevice> Enumerate(libusb_context *usb, const Wanted &wanted) {
    std::vector<FoundDevice> found;
    for (libusb_device *device : DeviceList(usb)) {
        std::vector<Resource> resources = TmcInterfaces(device);
        std::erase_if(resources, [&](const Resource &resource) { return !wanted.MayMatch(resource); });
        if (resources.empty()) continue;
        std::string serial;
        DeviceHandle handle = OpenAndReadSerial(device, serial);
        if (!handle) continue;
        for (Resource &resource : resources) resource.serial = serial;
        std::erase_if(resources, [&](const Resource &resource) { return !wanted.Matches(resource); });
        if (resources.empty()) continue;
        found.push_back({DeviceRef(libusb_ref_device(device)), std::move(handle), std::move(resources)});
    }
    return found;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number &value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// What a resource name addresses:
// USB[board]::manufacturer id::model code::serial number[::interface][::INSTR].
struct Address {
    unsigned board = 0;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial;
    std::optional<std::uint8_t> interface_number;

    bool MayMatch(const Resource &resource) const {
        return board == 0 && vendor == resource.vendor && product == resource.product &&
               (!interface_number || *interface_number == resource.endpoints.interface_number);
    }
    bool Matches(const Resource &resource) const {
        return MayMatch(resource) && text::EqualsNoCase(serial, resource.serial);
    }
};

// The interfaces a resource expression selects; any may, before the serial
// number is known.
struct ExpressionMatch {
    const ResourceExpression &expression;

    bool MayMatch(const Resource &) const { return true; }
    bool Matches(const Resource &resource) const {
        return expression.Matches(resource.Name(), [&](ViAttr attr) { return resource.Attribute(attr); });
    }
};

std::optional<Address> ParseResourceName(std::string_view name) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t next = name.find("::", at);
        fields.push_back(name.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) break;
        at = next + 2;
    }
    if (text::EqualsNoCase(fields.back(), "INSTR")) fields.pop_back();
    if (fields.size() != 4 && fields.size() != 5) return std::nullopt;
    if (fields[0].size() < 3 || !text::EqualsNoCase(fields[0].substr(0, 3), "USB")) return std::nullopt;
    Address address;
    const std::string_view board = fields[0].substr(3);
    if (!board.empty() && !ParseNumber(board, address.board)) return std::nullopt;
    if (!ParseNumber(fields[1], address.vendor) || !ParseNumber(fields[2], address.product)) return std::nullopt;
    address.serial = fields[3];
    if (fields.size() == 5) {
        std::uint8_t interface_number = 0;
        if (!ParseNumber(fields[4], interface_number)) return std::nullopt;
        address.interface_number = interface_number;
    }
    return address;
}

TransferResult Result(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return TransferResult::Ok;
        case LIBUSB_ERROR_TIMEOUT:
            return TransferResult::Timeout;
        case LIBUSB_ERROR_PIPE:
            return TransferResult::Stall;
        case LIBUSB_ERROR_NO_DEVICE:
            return TransferResult::Disconnected;
        default:
            return TransferResult::Failed;
    }
}

TransferResult StatusResult(libusb_transfer_status status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return TransferResult::Ok;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return TransferResult::Timeout;
        case LIBUSB_TRANSFER_STALL:
            return TransferResult::Stall;
        case LIBUSB_TRANSFER_NO_DEVICE:
            return TransferResult::Disconnected;
        default:
            return TransferResult::Failed;
    }
}

class LibusbTransport final : public usbtmc::Transport {
public:
    LibusbTransport(libusb_context *usb, libusb_device_handle *handle)
        : usb_(usb), handle_(handle), request_(libusb_alloc_transfer(0)), reply_(libusb_alloc_transfer(0)) {}
    ~LibusbTransport() override {
        libusb_free_transfer(request_);
        libusb_free_transfer(reply_);
    }
    LibusbTransport(const LibusbTransport &) = delete;
    LibusbTransport &operator=(const LibusbTransport &) = delete;

    TransferResult Bulk(std::uint8_t endpoint, std::uint8_t *data, std::size_t size, unsigned timeout_ms,
                        std::size_t &transferred) override {
        int moved = 0;
        const int code = libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(size), &moved, timeout_ms);
        transferred = moved > 0 ? static_cast<std::size_t>(moved) : 0;
        return Result(code);
    }

    TransferResult Request(std::uint8_t out_endpoint, std::uint8_t *request, std::size_t request_size,
                           std::uint8_t in_endpoint, std::uint8_t *reply, std::size_t reply_capacity,
                           unsigned timeout_ms, TransferResult &request_result, std::size_t &received) override {
        received = 0;
        bool request_done = false, reply_done = false;
        libusb_fill_bulk_transfer(reply_, handle_, in_endpoint, reply, static_cast<int>(reply_capacity), Finished,
                                  &reply_done, timeout_ms);
        libusb_fill_bulk_transfer(request_, handle_, out_endpoint, request, static_cast<int>(request_size), Finished,
                                  &request_done, timeout_ms);
        if (const int code = libusb_submit_transfer(reply_); code != 0) return request_result = Result(code);
        if (const int code = libusb_submit_transfer(request_); code != 0) {
            request_result = Result(code);
            request_done = true;
            libusb_cancel_transfer(reply_);
        } else {
            request_result = TransferResult::Ok;
        }
        while (!request_done || !reply_done) {
            const int code = libusb_handle_events(usb_);
            const bool request_failed = request_done && request_->status != LIBUSB_TRANSFER_COMPLETED;
            if ((code != 0 && code != LIBUSB_ERROR_INTERRUPTED) || request_failed) {
                if (!request_done) libusb_cancel_transfer(request_);
                if (!reply_done) libusb_cancel_transfer(reply_);
            }
        }
        if (request_result == TransferResult::Ok) request_result = StatusResult(request_->status);
        received = static_cast<std::size_t>(reply_->actual_length);
        return StatusResult(reply_->status);
    }

    TransferResult ControlIn(std::uint8_t request_type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                             std::uint8_t *data, std::uint16_t size, unsigned timeout_ms,
                             std::size_t &transferred) override {
        const int code = libusb_control_transfer(handle_, request_type, request, value, index, data, size, timeout_ms);
        transferred = code > 0 ? static_cast<std::size_t>(code) : 0;
        return Result(code < 0 ? code : LIBUSB_SUCCESS);
    }

    TransferResult ClearHalt(std::uint8_t endpoint) override { return Result(libusb_clear_halt(handle_, endpoint)); }

private:
    static void LIBUSB_CALL Finished(libusb_transfer *transfer) { *static_cast<bool *>(transfer->user_data) = true; }

    libusb_context *usb_;
    libusb_device_handle *handle_;
    libusb_transfer *request_;
    libusb_transfer *reply_;
};

// One open session: the claimed interface and its USBTMC link. The session
// holds its resource in the table of open resources (OpenResources) and gives
// it back, with the interface, when it ends.
struct Session {
    Session(libusb_context *usb, DeviceHandle device, const Resource &resource)
        : handle(std::move(device)),
          name(resource.Name()),
          interface_number(resource.endpoints.interface_number),
          transport(usb, handle.get()),
          link(transport, resource.endpoints) {}
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    DeviceHandle handle;
    std::string name;
    std::uint8_t interface_number;
    LibusbTransport transport;
    usbtmc::Link link;
};

// The resources open in this process, by name, and whether with an
// exclusive lock. An interface serves one session at a time.
class OpenResources {
public:
    ViStatus Take(const std::string &name, bool exclusive) {
        std::lock_guard lock(mutex_);
        const auto held = open_.find(name);
        if (held != open_.end()) return exclusive || held->second ? VI_ERROR_RSRC_LOCKED : VI_ERROR_RSRC_BUSY;
        open_.emplace(name, exclusive);
        return VI_SUCCESS;
    }

    void Give(const std::string &name) {
        std::lock_guard lock(mutex_);
        open_.erase(name);
    }

private:
    std::mutex mutex_;
    std::map<std::string, bool> open_;
};

// Shared by every manager of the process, which may run in different threads.
OpenResources &Opened() {
    static OpenResources opened;
    return opened;
}

Session::~Session() {
    libusb_release_interface(handle.get(), interface_number);
    Opened().Give(name);
}

// A device that the last find kept, and one of its resources.
struct FoundResource {
    FoundDevice *device;
    const Resource *resource;
};

// Destroyed member by member from the last: the sessions and the devices found
// go before the libusb context they belong to.
struct Manager {
    Context usb;
    ViObject next_id = kManagerId + 1;
    std::vector<FoundDevice> found;                     // what the last find kept
    std::map<ViObject, std::deque<std::string>> lists;  // the matches each find list has still to give
    std::map<ViObject, std::unique_ptr<Session>> sessions;

    Session *Find(ViObject id) {
        const auto session = sessions.find(id);
        return session == sessions.end() ? nullptr : session->second.get();
    }

    std::optional<FoundResource> Found(const Address &address) {
        for (FoundDevice &device : found) {
            for (const Resource &resource : device.resources) {
                if (address.Matches(resource)) return FoundResource{&device, &resource};
            }
        }
        return std::nullopt;
    }

    void Forget(const FoundDevice &device) {
        std::erase_if(found, [&](const FoundDevice &kept) { return &kept == &device; });
    }
};

Manager &Of(void *context) { return *static_cast<Manager *>(context); }

ViStatus OpenStatus(int code) {
    switch (code) {
        case LIBUSB_ERROR_BUSY:
            return VI_ERROR_RSRC_BUSY;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            return VI_ERROR_RSRC_NFOUND;
        case LIBUSB_ERROR_NO_MEM:
            return VI_ERROR_ALLOC;
        default:
            return VI_ERROR_SYSTEM_ERROR;
    }
}

// Claims the interface on the device's handle, opened anew when a session took
// the one the device had; a kernel driver holding the interface is detached,
// and attached again when the interface is released. Selects the alternate
// setting. No device clear: it has side effects on some instruments.
ViStatus Claim(FoundDevice &device, const Resource &resource) {
    if (!device.handle) {
        libusb_device_handle *opened = nullptr;
        if (const int code = libusb_open(device.device.get(), &opened); code != 0) return OpenStatus(code);
        device.handle.reset(opened);
    }
    libusb_device_handle *handle = device.handle.get();
    libusb_set_auto_detach_kernel_driver(handle, 1);
    int code = libusb_claim_interface(handle, resource.endpoints.interface_number);
    if (code == 0 && resource.alt_setting != 0) {
        code = libusb_set_interface_alt_setting(handle, resource.endpoints.interface_number, resource.alt_setting);
        if (code != 0) libusb_release_interface(handle, resource.endpoints.interface_number);
    }
    return code == 0 ? VI_SUCCESS : OpenStatus(code);
}

// Opens a session on `resource` of `device`, which hands its handle over to
// the session; a claim that fails leaves the handle with the device.
ViStatus OpenSession(Manager &manager, FoundDevice &device, const Resource &resource, ViUInt32 access_mode,
                     ViSession *session) {
    const std::string name = resource.Name();
    if (const ViStatus status = Opened().Take(name, access_mode == VI_EXCLUSIVE_LOCK); status != VI_SUCCESS) {
        return status;
    }
    if (const ViStatus status = Claim(device, resource); status != VI_SUCCESS) {
        Opened().Give(name);
        return status;
    }
    *session = manager.next_id++;
    manager.sessions.emplace(*session,
                             std::make_unique<Session>(manager.usb.get(), std::move(device.handle), resource));
    return VI_SUCCESS;
}

ViStatus OpenDefaultRM(const char *, void **context, ViSession *rm) {
    auto manager = std::make_unique<Manager>();
    libusb_context *usb = nullptr;
    if (libusb_init(&usb) != 0) return VI_ERROR_LIBRARY_NFOUND;
    manager->usb.reset(usb);
    *context = manager.release();
    *rm = kManagerId;
    return VI_SUCCESS;
}

// Keeps what it enumerated in the manager, in place of what the find before
// kept, so that opening a resource it found needs neither the bus nor the
// device node again.
ViStatus FindRsrc(void *context, ViSession, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    ResourceExpression expression;
    if (ResourceExpression::Parse(expr, expression) != VI_SUCCESS) return VI_ERROR_INV_EXPR;
    Manager &manager = Of(context);
    manager.found.clear();  // the handles kept are closed before the bus is looked at again
    manager.found = Enumerate(manager.usb.get(), ExpressionMatch{expression});
    std::vector<std::string> matches;
    for (const FoundDevice &device : manager.found) {
        for (const Resource &resource : device.resources) matches.push_back(resource.Name());
    }
    if (matches.empty()) return VI_ERROR_RSRC_NFOUND;
    // The bus lists devices in no fixed order; by name, the first match is
    // the same whenever the same instruments are plugged in.
    std::sort(matches.begin(), matches.end());
    *list = manager.next_id++;
    if (count != nullptr) *count = static_cast<ViUInt32>(matches.size());
    std::deque<std::string> &pending = manager.lists[*list];
    pending.assign(matches.begin(), matches.end());
    return TakeFirstMatch(pending, desc);
}

ViStatus FindNext(void *context, ViFindList list, char *desc) {
    const auto found = Of(context).lists.find(list);
    return found == Of(context).lists.end() ? VI_ERROR_INV_OBJECT : TakeFirstMatch(found->second, desc);
}

// A resource the last find kept opens on the device found. One the manager
// did not find, or one that has left the bus since (a device plugged in again
// is a new device to libusb), takes one pass over the bus.
ViStatus Open(void *context, ViSession, const char *rsrc, ViUInt32 access_mode, ViUInt32, ViSession *session) {
    if (access_mode != VI_NO_LOCK && access_mode != VI_EXCLUSIVE_LOCK) return VI_ERROR_INV_ACC_MODE;
    const std::optional<Address> address = ParseResourceName(rsrc);
    if (!address) return VI_ERROR_INV_RSRC_NAME;
    Manager &manager = Of(context);
    if (const std::optional<FoundResource> kept = manager.Found(*address)) {
        const ViStatus status = OpenSession(manager, *kept->device, *kept->resource, access_mode, session);
        if (status != VI_ERROR_RSRC_NFOUND) return status;
        manager.Forget(*kept->device);
    }
    std::vector<FoundDevice> enumerated = Enumerate(manager.usb.get(), *address);
    if (enumerated.empty()) return VI_ERROR_RSRC_NFOUND;
    return OpenSession(manager, enumerated.front(), enumerated.front().resources.front(), access_mode, session);
}

ViStatus SetAttribute(void *context, ViObject obj, ViAttr attr, ViAttrState value) {
    Session *session = Of(context).Find(obj);
    if (session == nullptr) return VI_ERROR_NSUP_ATTR;
    if (session->link.lost()) return VI_ERROR_CONN_LOST;
    return session->link.settings().Set(attr, value);
}

// A lost device reports itself before the mask is looked at.
ViStatus CheckMaskOfLink(void *context, ViSession id, ViStatus (*check)(ViUInt16), ViUInt16 mask) {
    return Of(context).Find(id)->link.lost() ? VI_ERROR_CONN_LOST : check(mask);
}

ViStatus SetBuf(void *context, ViSession session, ViUInt16 mask, ViUInt32) {
    return CheckMaskOfLink(context, session, CheckSetBufMask, mask);
}

ViStatus Flush(void *context, ViSession session, ViUInt16 mask) {
    return CheckMaskOfLink(context, session, CheckFlushMask, mask);
}

ViStatus Write(void *context, ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    return Of(context).Find(session)->link.Write(buf, count, *ret_count);
}

ViStatus Read(void *context, ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    return Of(context).Find(session)->link.Read(buf, count, *ret_count);
}

ViStatus Close(void *context, ViObject obj) {
    Manager &manager = Of(context);
    if (obj == kManagerId || manager.lists.erase(obj) > 0) return VI_SUCCESS;
    return manager.sessions.erase(obj) > 0 ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

// Closes the handles the last find kept and drops its references to devices,
// then the libusb context.
void ReleaseManager(void *context) { delete &Of(context); }

}  // namespace

const Backend kUsbBackend = {
    .name = "@usb",
    .open_default_rm = OpenDefaultRM,
    .find_rsrc = FindRsrc,
    .find_next = FindNext,
    .open = Open,
    .set_attribute = SetAttribute,
    .set_buf = SetBuf,
    .flush = Flush,
    .write = Write,
    .read = Read,
    .close = Close,
    .release = ReleaseManager,
};

}  // namespace vq::visa
