// The device of class Vq42xx: one instrument through one session of the
// session API. Init opens the session and identifies the instrument; the
// state is ON while it can be used, FAULT with the reason in the status
// otherwise, until an Init reconnects. Reads take the channel's read-back,
// once per channel for all the attributes one request reads; writes are sent
// at once; a value the session API refuses raises a DevFailed with its status
// name and text and changes nothing.
#pragma once

#include <tango.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attributes.h"
#include "settings.h"
#include "vq42xx.h"

namespace vq::tango {

class Vq42xx : public TANGO_BASE_CLASS {
public:
    Vq42xx(Tango::DeviceClass *device_class, std::string &name);
    ~Vq42xx() override;

    void init_device() override;
    void delete_device() override;
    void read_attr_hardware(std::vector<long> &attributes) override;
    void write_attr_hardware(std::vector<long> &attributes) override;

    // Whether the instrument can be used: the state is ON.
    bool Usable();

    void ReadAttribute(const Vq42xxAttribute &which, Tango::Attribute &attribute);
    void WriteAttribute(const Vq42xxAttribute &which, Tango::WAttribute &attribute);

    // The commands. Channels are 1 and 2.
    void ModulationOn(const Tango::DevVarDoubleStringArray *settings);
    void ModulationOff(Tango::DevShort channel);
    void SweepOn(const Tango::DevVarDoubleStringArray *settings);
    void BurstOn(const Tango::DevVarDoubleStringArray *settings);
    void TriggerSweep(Tango::DevShort channel);
    void TriggerBurst(Tango::DevShort channel);
    void ArbSelect(const Tango::DevVarShortArray *channel_and_index);
    void ArbUpload(const Tango::DevVarShortArray *codes);
    Tango::DevVarShortArray *ArbDownload(Tango::DevShort store);
    void Write(const char *text);
    const char *Query(const char *text);

private:
    // The read-back of a channel and what each attribute shows of it.
    struct Shown {
        Tango::DevShort code = 0;
        Tango::DevDouble real = 0.0;
        Tango::DevBoolean flag = false;
        bool valid = false;

        bool operator==(const Shown &) const = default;
    };
    using ChannelShown = std::array<Shown, kQuantities>;

    struct Properties {
        std::string resource;
        std::string backend;
        std::optional<std::uint32_t> timeout_ms;
        bool allow_pass_through = false;
    };

    struct StoreHeader {
        Tango::DevShort store = 0;
        std::string name;
        Tango::DevString name_shown = nullptr;
        std::array<Tango::DevDouble, 3> reals{};  // frequency, amplitude, offset
        std::array<bool, kHeaderFields> given{};

        Tango::DevDouble &RealOf(HeaderField field);
        // The real as the upload sends it: NaN until it is written.
        double Sent(HeaderField field);
    };

    // Lifecycle and state (device.cpp).
    bool ReadProperties();
    void Connect();
    void IndexAttributes();
    void ApplyModelCeiling();
    void EnterFault(int status, const std::string &during);
    void Check(int status, const char *during, const ArgumentNames *arguments = nullptr);
    std::string Where() const;

    // Channels (channels.cpp).
    void Refresh(int channel);
    void PushChanges(int channel);
    bool AnyChangeSubscribed(int channel);
    int PresentWave(int channel);
    void ReadChannel(int channel, Quantity quantity, Tango::Attribute &attribute);
    void WriteChannel(int channel, Quantity quantity, Tango::WAttribute &attribute);
    void ReadIdentity(IdentityField field, Tango::Attribute &attribute);
    void ReadHeader(HeaderField field, Tango::Attribute &attribute);
    void WriteHeader(HeaderField field, Tango::WAttribute &attribute);

    // Commands (device_commands.cpp).
    void RequirePassThrough(const char *command);

    Properties properties_;
    vq42xx_session session_ = 0;
    struct vq42xx_identity identity_ {};
    std::array<Tango::DevString, 3> identity_texts_{};

    std::array<ChannelShown, kChannels> shown_{};
    std::array<ChannelShown, kChannels> pushed_{};
    std::array<bool, kChannels> pushed_known_{};
    std::array<bool, kChannels> written_{};
    // By attribute index of the device: the channel, -1 for the others; and
    // by channel and quantity, the attribute index.
    std::vector<int> channel_of_attribute_;
    std::array<std::array<long, kQuantities>, kChannels> attribute_index_{};

    StoreHeader header_;
    std::vector<int> samples_;
    std::vector<char> reply_;
};

}  // namespace vq::tango
