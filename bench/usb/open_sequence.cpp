// Opening an instrument over emulated USB, pauses excluded: the driver's open
// sequence (vq42xx_open, the steps of vq4210_init: manager, find, open, the eight session settings,
// "\n", "*IDN?\n" and its reply) against a bare libusb client that does the
// least an open takes (enumerate, open, claim the USBTMC interface, send
// *IDN?, read the reply), and against the same client sending the driver's
// "\n" first, which shows what the driver costs beyond the messages it sends.
// Runs them in turn, prints the median times, the ratios and what each open
// asked of the device. Run it with bench/usb/run_sessions.sh.
#include <libusb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/emulated_bus.h"
#include "emulator/model_instrument.h"
#include "measure.h"
#include "platform/timing.h"
#include "vq4210-4220.h"
#include "vq42xx.h"

namespace {

using namespace vq::bench::usb;
using vq::test::usb::EmulatedDevice;

constexpr char kIdn[] = "VQ Instruments,VQ4220,SIM0001,1.0\n";
constexpr std::uint16_t kVendor = 0xF4ED;
constexpr int kRuns = 41;
constexpr int kWarmUp = 3;
constexpr double kTarget = 1.1;

// The driver's side: the one call to change for another way of opening.
vq42xx_session driver_session = 0;
bool OpenDriverSession() { return vq42xx_open(nullptr, "@usb", &driver_session) == VQ42XX_SUCCESS; }
void CloseDriverSession() { vq42xx_close(driver_session); }

// A client of libusb alone: no resource names, no settings, synchronous
// transfers. Like the driver it detaches a kernel driver that holds the
// interface (the emulated one attaches again whenever an interface is
// released).
class BareClient {
public:
    // Sends the messages in turn, the last a query, and returns the reply to
    // it; empty when any step failed.
    std::string Open(const std::vector<std::string_view> &messages) {
        if (libusb_init(&usb_) != 0 || !OpenFirstInstrument()) return {};
        libusb_set_auto_detach_kernel_driver(handle_, 1);
        if (libusb_claim_interface(handle_, interface_) != 0) return {};
        for (const std::string_view message : messages) {
            if (!Send(message)) return {};
        }
        return Receive();
    }

    void Close() {
        if (handle_ != nullptr) {
            libusb_release_interface(handle_, interface_);
            libusb_close(handle_);
        }
        if (usb_ != nullptr) libusb_exit(usb_);
        handle_ = nullptr;
        usb_ = nullptr;
    }

private:
    static constexpr std::uint8_t kDevDepMsgOut = 1, kRequestDevDepMsgIn = 2, kEom = 1;
    static constexpr std::size_t kHeader = 12;
    static constexpr std::uint32_t kReplyCapacity = 500;
    static constexpr unsigned kTimeoutMs = 1000;

    bool OpenFirstInstrument() {
        libusb_device **devices = nullptr;
        const ssize_t count = libusb_get_device_list(usb_, &devices);
        for (ssize_t i = 0; i < count && handle_ == nullptr; ++i) {
            if (FindInterface(devices[i]) && libusb_open(devices[i], &handle_) != 0) handle_ = nullptr;
        }
        if (devices != nullptr) libusb_free_device_list(devices, 1);
        return handle_ != nullptr;
    }

    // The first USBTMC interface of a device of the manufacturer, and its
    // bulk endpoints.
    bool FindInterface(libusb_device *device) {
        libusb_device_descriptor descriptor;
        libusb_config_descriptor *config = nullptr;
        if (libusb_get_device_descriptor(device, &descriptor) != 0 || descriptor.idVendor != kVendor) return false;
        if (libusb_get_active_config_descriptor(device, &config) != 0) return false;
        bool found = false;
        for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
            const libusb_interface_descriptor &setting = config->interface[i].altsetting[0];
            if (setting.bInterfaceClass != 0xFE || setting.bInterfaceSubClass != 0x03) continue;
            for (int e = 0; e < setting.bNumEndpoints; ++e) {
                const std::uint8_t address = setting.endpoint[e].bEndpointAddress;
                ((address & LIBUSB_ENDPOINT_IN) != 0 ? in_ : out_) = address;
            }
            interface_ = setting.bInterfaceNumber;
            found = true;
        }
        libusb_free_config_descriptor(config);
        return found;
    }

    std::vector<std::uint8_t> Header(std::uint8_t msg_id, std::uint32_t size, std::uint8_t attributes) {
        tag_ = tag_ == 255 ? 1 : tag_ + 1;
        std::vector<std::uint8_t> header = {msg_id, tag_, static_cast<std::uint8_t>(~tag_), 0};
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        header.insert(header.end(), {attributes, 0, 0, 0});
        return header;
    }

    bool Bulk(std::uint8_t endpoint, std::uint8_t *data, std::size_t size, int &moved) {
        return libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(size), &moved, kTimeoutMs) == 0;
    }

    bool Send(std::string_view message) {
        std::vector<std::uint8_t> transfer = Header(kDevDepMsgOut, static_cast<std::uint32_t>(message.size()), kEom);
        transfer.insert(transfer.end(), message.begin(), message.end());
        transfer.resize((transfer.size() + 3) / 4 * 4);
        int moved = 0;
        return Bulk(out_, transfer.data(), transfer.size(), moved);
    }

    std::string Receive() {
        std::vector<std::uint8_t> request = Header(kRequestDevDepMsgIn, kReplyCapacity, 0);
        std::uint8_t reply[kHeader + kReplyCapacity] = {};
        int moved = 0;
        if (!Bulk(out_, request.data(), request.size(), moved)) return {};
        if (!Bulk(in_, reply, sizeof reply, moved) || moved < static_cast<int>(kHeader)) return {};
        const std::uint32_t size = reply[4] | reply[5] << 8 | reply[6] << 16 | std::uint32_t{reply[7]} << 24;
        return std::string(reinterpret_cast<const char *>(reply + kHeader),
                           std::min<std::size_t>(size, moved - kHeader));
    }

    libusb_context *usb_ = nullptr;
    libusb_device_handle *handle_ = nullptr;
    std::uint8_t interface_ = 0, out_ = 0, in_ = 0;
    std::uint8_t tag_ = 0;
};

// One way of opening, what one open asked of the device, and the time of
// each open measured.
struct Client {
    const char *name;
    std::function<void()> open;
    std::function<void()> close;
    int transfers = 0;
    int control = 0;
    int node_opens = 0;
    std::vector<double> seconds = {};
};

void CountCost(EmulatedDevice &device, Client &client) {
    const vq::test::usb::Traffic traffic = device.traffic();
    const int opens = device.visits().opens;
    client.open();
    client.close();
    client.transfers = device.traffic().Total() - traffic.Total();
    client.control = device.traffic().control - traffic.control;
    client.node_opens = device.visits().opens - opens;
}

void Print(const std::vector<Client> &clients) {
    std::printf("Opening the instrument, pauses excluded, median of %d opens each\n", kRuns);
    std::printf("  %-36s %10s %14s %16s %11s\n", "", "time [ms]", "USB transfers", "of them control", "node opens");
    for (const Client &client : clients) {
        std::printf("  %-36s %10.3f %14d %16d %11d\n", client.name, Median(client.seconds) * 1e3, client.transfers,
                    client.control, client.node_opens);
    }
    const double driver = Median(clients[0].seconds);
    std::printf("  ratio: driver / bare client                %6.2fx (target: within %.2fx)\n",
                driver / Median(clients[1].seconds), kTarget);
    std::printf("  ratio: driver / bare client, same messages %6.2fx\n", driver / Median(clients[2].seconds));
}

}  // namespace

int main(int, char **argv) {
    vq::test::usb::RunUnderUmockdev(argv);
    setenv("VQ4210_VISA", "@usb", 1);
    vq::timing::SetDelayHandler([](double) {});
    try {
        vq::test::usb::EmulatedBus bus;
        vq::test::usb::ModelInstrument instrument(vq::sim::Model::VQ4220);
        EmulatedDevice &device = bus.Add({}, instrument);
        BareClient bare;
        const auto bare_open = [&](std::vector<std::string_view> messages) {
            return [&bare, messages] { Require(bare.Open(messages) == kIdn, "the bare client's *IDN? reply"); };
        };
        std::vector<Client> clients = {
            {"driver (vq42xx_open)", [] { Require(OpenDriverSession(), "the driver did not identify it"); },
             CloseDriverSession},
            {"bare libusb client", bare_open({"*IDN?\n"}), [&] { bare.Close(); }},
            {"bare libusb client, \"\\n\" first too", bare_open({"\n", "*IDN?\n"}), [&] { bare.Close(); }},
        };
        for (Client &client : clients) CountCost(device, client);
        for (int run = 0; run < kWarmUp + kRuns; ++run) {
            for (Client &client : clients) {
                const double seconds = Seconds(client.open);
                client.close();
                if (run >= kWarmUp) client.seconds.push_back(seconds);
            }
        }
        Print(clients);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_usb_open: %s\n", error.what());
        return 1;
    }
    return 0;
}
