// The device of class Vq42xx: one instrument through one session of the
// session API. Init opens the session and identifies the instrument; the
// state is ON while it can be used, FAULT with the reason in the status
// otherwise, until an Init reconnects. Reads take the channel's read-back,
// once per channel for all the attributes one request reads; writes are sent
// at once; a value the session API refuses raises a DevFailed with its status
// name and refusal text and changes nothing. The settings' limits are the
// session API's ranges for the model and the channel's wave, set again when
// the wave changes; a value outside them Tango refuses itself, with the
// session API's refusal text as the description.
#pragma once

#include <tango.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attributes.h"
#include "modes.h"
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

    // The writes of clients, whose refusals for a value outside an
    // attribute's limits carry the session API's refusal text.
    void write_attributes_4(const Tango::AttributeValueList_4 &values, const Tango::ClntIdent &client) override;

    // Whether the instrument can be used: the state is ON.
    bool Usable();

    void ReadAttribute(const Vq42xxAttribute &which, Tango::Attribute &attribute);
    void WriteAttribute(const Vq42xxAttribute &which, Tango::WAttribute &attribute);

    // The commands. Channels are 1 and 2.
    void ModulationOn(const Tango::DevVarDoubleStringArray *settings);
    void ModulationOff(Tango::DevShort channel);
    void SweepOn(const Tango::DevVarDoubleStringArray *settings);
    void SweepOff(Tango::DevShort channel);
    void BurstOn(const Tango::DevVarDoubleStringArray *settings);
    void BurstOff(Tango::DevShort channel);
    void TriggerSweep(Tango::DevShort channel);
    void TriggerBurst(Tango::DevShort channel);
    void ArbSelect(const Tango::DevVarShortArray *channel_and_index);
    void ArbPlay(const Tango::DevVarShortArray *channel_and_store);
    void ArbUpload(const Tango::DevVarShortArray *codes);
    void ArbUploadVolts(const Tango::DevVarDoubleArray *volts);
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

    // The limits of a setting's attribute as the device set them last; not
    // known until it sets them.
    struct Limits {
        double min = 0.0;
        double max = 0.0;
        bool known = false;

        bool operator==(const Limits &) const = default;
    };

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
    void ApplyLimits(int channel, int wave);
    void ExplainOutsideLimit(const Tango::AttributeValueList_4 &values, Tango::NamedDevError &error);
    void EnterFault(int status, const std::string &during);
    void Check(int status, const char *during, const ArgumentNames *arguments = nullptr);
    std::string Where() const;

    // Channels (channels.cpp).
    void Refresh(int channel);
    void RefreshModes(int channel);
    void PushChanges(int channel);
    bool AnyChangeSubscribed(int channel);
    int PresentWave(int channel);
    void ReadChannel(int channel, Quantity quantity, Tango::Attribute &attribute);
    void WriteChannel(int channel, Quantity quantity, Tango::WAttribute &attribute);
    void ReadMode(int channel, std::size_t field, Tango::Attribute &attribute);
    void ReadIdentity(IdentityField field, Tango::Attribute &attribute);
    void ReadHeader(HeaderField field, Tango::Attribute &attribute);
    void WriteHeader(HeaderField field, Tango::WAttribute &attribute);

    // Commands (device_commands.cpp).
    void RequirePassThrough(const char *command);
    [[noreturn]] void RefuseVolts(int status, size_t first_bad, double amplitude, double offset);

    Properties properties_;
    vq42xx_session session_ = 0;
    struct vq42xx_identity identity_ {};
    std::array<Tango::DevString, 3> identity_texts_{};

    std::array<ChannelShown, kChannels> shown_{};
    std::array<ChannelShown, kChannels> pushed_{};
    std::array<bool, kChannels> pushed_known_{};
    std::array<bool, kChannels> written_{};
    std::array<ModesShown, kChannels> modes_shown_{};
    // The wave whose ranges the limits of a channel's settings are, -1 until
    // the first read-back after Init.
    std::array<int, kChannels> limits_wave_{};
    std::array<std::array<Limits, kChannelSettings.size()>, kChannels> limits_{};
    // By attribute index of the device: the channel attribute of the class it
    // is, null for Tango's own; and by channel and quantity, the index.
    std::vector<Vq42xxAttribute *> attribute_of_index_;
    std::array<std::array<long, kQuantities>, kChannels> attribute_index_{};

    StoreHeader header_;
    std::vector<int> samples_;
    std::vector<double> volts_;
    std::vector<char> reply_;
};

}  // namespace vq::tango
