#include "vq42xx_device.h"

#include <strings.h>

#include <charconv>

#include "status.h"

namespace vq::tango {
namespace {

const char *OrNull(const std::string &text) { return text.empty() ? nullptr : text.c_str(); }

bool EqualsNoCase(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// A device property as text, empty when it is not set. A value with commas
// is an array to the database (tango_admin --add-property splits it there),
// so its items are joined again: "@sim:VQ4220,VQ4210" stays one backend.
std::string PropertyText(Tango::DbDatum &datum) {
    std::vector<std::string> items;
    if (!datum.is_empty()) datum >> items;
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

}  // namespace

Vq42xx::Vq42xx(Tango::DeviceClass *device_class, std::string &name)
    : TANGO_BASE_CLASS(device_class, name.c_str()), samples_(VQ4210_ARB_POINTS) {
    init_device();
}

Vq42xx::~Vq42xx() { delete_device(); }

void Vq42xx::init_device() {
    set_state(Tango::INIT);
    set_status("Connecting");
    IndexAttributes();
    pushed_known_ = {};
    written_ = {};
    header_ = {};
    limits_wave_.fill(-1);
    if (ReadProperties()) Connect();
}

void Vq42xx::delete_device() {
    if (session_ != 0) vq42xx_close(session_);
    session_ = 0;
    identity_ = {};
}

bool Vq42xx::Usable() { return get_state() == Tango::ON; }

// Without a database (-nodb) every property keeps its default: the first
// instrument that the backend VQ4210_VISA names finds.
bool Vq42xx::ReadProperties() {
    properties_ = {};
    if (!Tango::Util::_UseDb) return true;
    Tango::DbData data{Tango::DbDatum("Resource"), Tango::DbDatum("Backend"), Tango::DbDatum("TimeoutMs"),
                       Tango::DbDatum("AllowPassThrough")};
    get_db_device()->get_property(data);
    properties_.resource = PropertyText(data[0]);
    properties_.backend = PropertyText(data[1]);
    if (const std::string timeout = PropertyText(data[2]); !timeout.empty()) {
        std::uint32_t milliseconds = 0;
        const auto [end, error] = std::from_chars(timeout.data(), timeout.data() + timeout.size(), milliseconds);
        if (error != std::errc() || end != timeout.data() + timeout.size()) {
            set_state(Tango::FAULT);
            set_status("Bad property: TimeoutMs is \"" + timeout + "\", not a whole number of milliseconds");
            return false;
        }
        properties_.timeout_ms = milliseconds;
    }
    const std::string allow = PropertyText(data[3]);
    properties_.allow_pass_through = EqualsNoCase(allow, "true") || allow == "1";
    return true;
}

void Vq42xx::Connect() {
    int status = vq42xx_open(OrNull(properties_.resource), OrNull(properties_.backend), &session_);
    if (status == VQ42XX_SUCCESS && properties_.timeout_ms)
        status = vq42xx_set_timeout(session_, *properties_.timeout_ms);
    if (status == VQ42XX_SUCCESS) status = vq42xx_identity(session_, &identity_);
    if (status != VQ42XX_SUCCESS) {
        EnterFault(status, "opening the instrument");
        return;
    }
    identity_texts_ = {identity_.model, identity_.serial, identity_.firmware};
    if (properties_.allow_pass_through && reply_.empty()) reply_.resize(64 * 1024);
    set_state(Tango::ON);
    set_status(std::string("Connected to the ") + identity_.model + " with serial number " + identity_.serial +
               " (firmware " + identity_.firmware + ") at " + identity_.resource);
    // The model's limits at once, for a sine until a read-back shows the
    // wave: Init asks the instrument nothing but its identity.
    for (int channel = 0; channel < kChannels; ++channel) ApplyLimits(channel, VQ4210_WAVE_SINE);
}

// The attribute of the class each attribute of the device is, and the index
// of every channel attribute by channel and quantity; the attributes of a
// device stay as they were made.
void Vq42xx::IndexAttributes() {
    const std::vector<Tango::Attribute *> &attributes = dev_attr->get_attribute_list();
    std::vector<Tango::Attr *> &made = get_device_class()->get_class_attr()->get_attr_list();
    attribute_of_index_.assign(attributes.size(), nullptr);
    for (std::size_t index = 0; index < attributes.size(); ++index) {
        const long made_index = attributes[index]->get_attr_idx();
        if (made_index < 0 || static_cast<std::size_t>(made_index) >= made.size()) continue;
        auto *ours = dynamic_cast<Vq42xxAttribute *>(made[static_cast<std::size_t>(made_index)]);
        attribute_of_index_[index] = ours;
        if (ours == nullptr || ours->family() != Vq42xxAttribute::Family::kChannel) continue;
        attribute_index_[static_cast<std::size_t>(ours->channel())][static_cast<std::size_t>(ours->item())] =
            static_cast<long>(index);
    }
}

std::string Vq42xx::Where() const {
    return "Resource " + (properties_.resource.empty() ? std::string("(the first found)") : properties_.resource) +
           ", Backend " + (properties_.backend.empty() ? std::string("(VQ4210_VISA)") : properties_.backend);
}

void Vq42xx::EnterFault(int status, const std::string &during) {
    const StatusTexts texts = TextsOf(session_, status);
    set_state(Tango::FAULT);
    set_status(std::string(FaultCause(status)) + ": " + texts.description + " (" + texts.reason + ") while " + during +
               "; " + Where() + ". Init reconnects.");
}

// A refusal carries the session API's refusal text, which names the
// argument; where it has only the generic text, the argument is named in
// front when the caller knows the names. Any other error leaves the device
// in FAULT first.
void Vq42xx::Check(int status, const char *during, const ArgumentNames *arguments) {
    if (status >= VQ42XX_SUCCESS) return;
    const StatusTexts texts = TextsOf(session_, status);
    const std::string origin = std::string("Vq42xx::") + during;
    const bool generic = texts.description == vq42xx_status_text(status);
    const char *argument =
        IsRefusal(status) && generic && arguments != nullptr ? (*arguments)[static_cast<std::size_t>(-status - 1)] : "";
    if (*argument != '\0') {
        Tango::Except::throw_exception(texts.reason, std::string(argument) + ": " + texts.description, origin);
    }
    if (IsFault(status)) EnterFault(status, during);
    Tango::Except::throw_exception(texts.reason, texts.description, origin);
}

// One read-back per channel whose settings are read, and the modes as sent
// of each channel whose modes are.
void Vq42xx::read_attr_hardware(std::vector<long> &attributes) {
    if (!Usable()) return;
    std::array<bool, kChannels> settings_wanted{}, modes_wanted{};
    for (const long index : attributes) {
        if (index < 0 || static_cast<std::size_t>(index) >= attribute_of_index_.size()) continue;
        const Vq42xxAttribute *ours = attribute_of_index_[static_cast<std::size_t>(index)];
        if (ours == nullptr || ours->channel() < 0) continue;
        const auto channel = static_cast<std::size_t>(ours->channel());
        (ours->family() == Vq42xxAttribute::Family::kMode ? modes_wanted : settings_wanted)[channel] = true;
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        if (settings_wanted[static_cast<std::size_t>(channel)]) Refresh(channel);
        if (modes_wanted[static_cast<std::size_t>(channel)]) RefreshModes(channel);
    }
}

// After the writes of a request, the channels they changed are read back
// once for the clients that follow their change events.
void Vq42xx::write_attr_hardware(std::vector<long> &) {
    for (int channel = 0; channel < kChannels; ++channel) {
        if (!written_[static_cast<std::size_t>(channel)]) continue;
        written_[static_cast<std::size_t>(channel)] = false;
        if (Usable() && AnyChangeSubscribed(channel)) Refresh(channel);
    }
}

void Vq42xx::ReadAttribute(const Vq42xxAttribute &which, Tango::Attribute &attribute) {
    switch (which.family()) {
        case Vq42xxAttribute::Family::kChannel:
            ReadChannel(which.channel(), static_cast<Quantity>(which.item()), attribute);
            break;
        case Vq42xxAttribute::Family::kMode:
            ReadMode(which.channel(), static_cast<std::size_t>(which.item()), attribute);
            break;
        case Vq42xxAttribute::Family::kIdentity:
            ReadIdentity(static_cast<IdentityField>(which.item()), attribute);
            break;
        case Vq42xxAttribute::Family::kHeader:
            ReadHeader(static_cast<HeaderField>(which.item()), attribute);
            break;
    }
}

void Vq42xx::WriteAttribute(const Vq42xxAttribute &which, Tango::WAttribute &attribute) {
    switch (which.family()) {
        case Vq42xxAttribute::Family::kChannel:
            WriteChannel(which.channel(), static_cast<Quantity>(which.item()), attribute);
            break;
        case Vq42xxAttribute::Family::kHeader:
            WriteHeader(static_cast<HeaderField>(which.item()), attribute);
            break;
        case Vq42xxAttribute::Family::kMode:
        case Vq42xxAttribute::Family::kIdentity:
            break;
    }
}

}  // namespace vq::tango
