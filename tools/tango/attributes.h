// The device's attributes: per channel the basic waveform as the instrument
// reads it back (ch1_wave, ch1_frequency, ...), what the session knows of the
// instrument (model, serial, firmware, max_frequency), and the header the
// next arb_upload gives its store (arb_store, arb_name, ...).
#pragma once

#include <tango.h>

#include <array>
#include <vector>

namespace vq::tango {

// A channel's quantities, each the attribute chN_<name>.
enum class Quantity { kWave, kFrequency, kAmplitude, kOffset, kPhase, kDuty, kSymmetry, kDelay, kOutput };
inline constexpr std::size_t kQuantities = 9;
inline constexpr int kChannels = 2;

// What the session knows of the instrument.
enum class IdentityField { kModel, kSerial, kFirmware, kMaxFrequency };

// The store header of arb_upload.
enum class HeaderField { kStore, kName, kFrequency, kAmplitude, kOffset };
inline constexpr std::size_t kHeaderFields = 5;

// One attribute of the class: which family it belongs to and what in it.
class Vq42xxAttribute : public Tango::Attr {
public:
    enum class Family { kChannel, kIdentity, kHeader };

    Vq42xxAttribute(const char *name, long type, Tango::AttrWriteType writable, Family family, int item,
                    int channel = -1);

    void read(Tango::DeviceImpl *device, Tango::Attribute &attribute) override;
    void write(Tango::DeviceImpl *device, Tango::WAttribute &attribute) override;
    bool is_allowed(Tango::DeviceImpl *device, Tango::AttReqType request) override;

    Family family() const { return family_; }
    int item() const { return item_; }
    // The channel as the session API counts it, from 0; -1 outside the channels.
    int channel() const { return channel_; }

private:
    Family family_;
    int item_;
    int channel_;
};

// Adds every attribute of the class to `attributes`.
void AddAttributes(std::vector<Tango::Attr *> &attributes);

}  // namespace vq::tango
