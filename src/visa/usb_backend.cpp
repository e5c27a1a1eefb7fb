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

// The serial number string; nullopt when the device cannot be opened.
std::optional<std::string> SerialNumber(libusb_device *device, std::uint8_t index) {
    libusb_device_handle *handle = nullptr;
    if (libusb_open(device, &handle) != 0) return std::nullopt;
    unsigned char text[256] = {};
    const int length = index == 0 ? 0 : libusb_get_string_descriptor_ascii(handle, index, text, sizeof text - 1);
    libusb_close(handle);
    return std::string(reinterpret_cast<const char *>(text), length > 0 ? length : 0);
}

// The USBTMC interfaces of a device, each in its first alternate setting of
// that class. A device that cannot be opened is left out: its serial number,
// part of the resource name, cannot be read.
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
    if (found.empty()) return found;
    const std::optional<std::string> serial = SerialNumber(device, descriptor.iSerialNumber);
    if (!serial) return {};
    for (Resource &resource : found) resource.serial = *serial;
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

    bool Matches(const Resource &resource) const {
        return board == 0 && vendor == resource.vendor && product == resource.product &&
               text::EqualsNoCase(serial, resource.serial) &&
               (!interface_number || *interface_number == resource.endpoints.interface_number);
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

// One open session: the claimed interface and its USBTMC link.
struct Session {
    Session(libusb_context *usb, libusb_device_handle *device, const Resource &resource)
        : handle(device),
          name(resource.Name()),
          interface_number(resource.endpoints.interface_number),
          transport(usb, device),
          link(transport, resource.endpoints) {}

    libusb_device_handle *handle;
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

OpenResources &Opened() {
    static OpenResources opened;
    return opened;
}

struct Manager {
    libusb_context *usb = nullptr;
    ViObject next_id = kManagerId + 1;
    std::map<ViObject, std::deque<std::string>> lists;  // the matches each find list has still to give
    std::map<ViObject, std::unique_ptr<Session>> sessions;

    Session *Find(ViObject id) {
        const auto found = sessions.find(id);
        return found == sessions.end() ? nullptr : found->second.get();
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

// Opens the device, claims the interface (a kernel driver holding it is
// detached, and attached again when the interface is released) and selects
// its alternate setting. No device clear: it has side effects on some
// instruments.
ViStatus Claim(libusb_device *device, const Resource &resource, libusb_device_handle *&handle) {
    if (const int code = libusb_open(device, &handle); code != 0) return OpenStatus(code);
    libusb_set_auto_detach_kernel_driver(handle, 1);
    int code = libusb_claim_interface(handle, resource.endpoints.interface_number);
    if (code == 0 && resource.alt_setting != 0) {
        code = libusb_set_interface_alt_setting(handle, resource.endpoints.interface_number, resource.alt_setting);
        if (code != 0) libusb_release_interface(handle, resource.endpoints.interface_number);
    }
    if (code == 0) return VI_SUCCESS;
    libusb_close(handle);
    return OpenStatus(code);
}

void Release(Session &session) {
    libusb_release_interface(session.handle, session.interface_number);
    libusb_close(session.handle);
    Opened().Give(session.name);
}

ViStatus OpenDefaultRM(const char *, void **context, ViSession *rm) {
    auto manager = std::make_unique<Manager>();
    if (libusb_init(&manager->usb) != 0) return VI_ERROR_LIBRARY_NFOUND;
    *context = manager.release();
    *rm = kManagerId;
    return VI_SUCCESS;
}

ViStatus FindRsrc(void *context, ViSession, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    ResourceExpression expression;
    if (ResourceExpression::Parse(expr, expression) != VI_SUCCESS) return VI_ERROR_INV_EXPR;
    Manager &manager = Of(context);
    std::vector<std::string> matches;
    for (libusb_device *device : DeviceList(manager.usb)) {
        for (const Resource &resource : TmcInterfaces(device)) {
            const std::string name = resource.Name();
            if (expression.Matches(name, [&](ViAttr attr) { return resource.Attribute(attr); })) {
                matches.push_back(name);
            }
        }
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

ViStatus Open(void *context, ViSession, const char *rsrc, ViUInt32 access_mode, ViUInt32, ViSession *session) {
    if (access_mode != VI_NO_LOCK && access_mode != VI_EXCLUSIVE_LOCK) return VI_ERROR_INV_ACC_MODE;
    const std::optional<Address> address = ParseResourceName(rsrc);
    if (!address) return VI_ERROR_INV_RSRC_NAME;
    Manager &manager = Of(context);
    for (libusb_device *device : DeviceList(manager.usb)) {
        for (const Resource &resource : TmcInterfaces(device)) {
            if (!address->Matches(resource)) continue;
            const std::string name = resource.Name();
            if (const ViStatus status = Opened().Take(name, access_mode == VI_EXCLUSIVE_LOCK); status != VI_SUCCESS) {
                return status;
            }
            libusb_device_handle *handle = nullptr;
            if (const ViStatus status = Claim(device, resource, handle); status != VI_SUCCESS) {
                Opened().Give(name);
                return status;
            }
            auto opened = std::make_unique<Session>(manager.usb, handle, resource);
            opened->link.ReadCapabilities();
            *session = manager.next_id++;
            manager.sessions.emplace(*session, std::move(opened));
            return VI_SUCCESS;
        }
    }
    return VI_ERROR_RSRC_NFOUND;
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
    const auto found = manager.sessions.find(obj);
    if (found == manager.sessions.end()) return VI_ERROR_INV_OBJECT;
    Release(*found->second);
    manager.sessions.erase(found);
    return VI_SUCCESS;
}

// The layer has closed every session of the manager by now.
void ReleaseManager(void *context) {
    std::unique_ptr<Manager> manager(&Of(context));
    libusb_exit(manager->usb);
}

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
