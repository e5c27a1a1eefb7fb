// The device's attributes: per channel the basic waveform as the instrument
// reads it back (ch1_wave, ch1_frequency, ...) and the modes as this session
// last sent them (ch1_sweep_state, ch1_sweep_start, ...), what the session
// knows of the instrument (model, serial, firmware, max_frequency), and the
// header the next arb_upload gives its store (arb_store, arb_name, ...).
#pragma once

#include <tango.h>

#include <array>
#include <vector>

#include "settings.h"
#include "vq42xx.h"

namespace vq::tango {

// A channel's quantities, each the attribute chN_<name>.
enum class Quantity {
    kWave,
    kFrequency,
    kAmplitude,
    kOffset,
    kPhase,
    kDuty,
    kSymmetry,
    kDelay,
    kStdev,
    kMean,
    kOutput
};
inline constexpr std::size_t kQuantities = 11;
inline constexpr int kChannels = 2;

// A quantity that is a setting of some waves: the session API's name of it
// for its checks and ranges, its bit among a wave's settings, and its field
// of the read-back. The wave and the output are none.
struct ChannelSetting {
    Quantity quantity;
    int checked;  // enum vq42xx_quantity
    unsigned bit;
    double vq42xx_channel::*field;
};
inline constexpr std::array<ChannelSetting, 9> kChannelSettings = {{
    {Quantity::kFrequency, VQ42XX_FREQUENCY, VQ42XX_HAS_FREQUENCY, &vq42xx_channel::frequency},
    {Quantity::kAmplitude, VQ42XX_AMPLITUDE, VQ42XX_HAS_AMPLITUDE, &vq42xx_channel::amplitude},
    {Quantity::kOffset, VQ42XX_OFFSET, VQ42XX_HAS_OFFSET, &vq42xx_channel::offset},
    {Quantity::kPhase, VQ42XX_PHASE, VQ42XX_HAS_PHASE, &vq42xx_channel::phase},
    {Quantity::kDuty, VQ42XX_DUTY, VQ42XX_HAS_DUTY, &vq42xx_channel::duty},
    {Quantity::kSymmetry, VQ42XX_SYMMETRY, VQ42XX_HAS_SYMMETRY, &vq42xx_channel::symmetry},
    {Quantity::kDelay, VQ42XX_DELAY, VQ42XX_HAS_DELAY, &vq42xx_channel::delay},
    {Quantity::kStdev, VQ42XX_STDEV, VQ42XX_HAS_STDEV, &vq42xx_channel::stdev},
    {Quantity::kMean, VQ42XX_MEAN, VQ42XX_HAS_MEAN, &vq42xx_channel::mean},
}};

// The setting a quantity is, null for the wave and the output.
const ChannelSetting *SettingOf(Quantity quantity);

// The wave whose range and command a setting takes on a channel that plays
// `present`: that wave when it has the setting, else the first wave that has
// it (a duty cycle written on a sine is a square's, a standard deviation is
// noise's).
int WaveFor(const ChannelSetting &setting, int present);

// What the session knows of the instrument.
enum class IdentityField { kModel, kSerial, kFirmware, kMaxFrequency };

// The store header of arb_upload.
enum class HeaderField { kStore, kName, kFrequency, kAmplitude, kOffset };
inline constexpr std::size_t kHeaderFields = 5;

// One attribute of the class: which family it belongs to and what in it.
class Vq42xxAttribute : public Tango::Attr {
public:
    enum class Family { kChannel, kMode, kIdentity, kHeader };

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
