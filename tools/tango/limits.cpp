// The limits of the channels' settings: the session API's ranges for the
// connected model and the wave a channel plays, as the attributes' min_value
// and max_value, which Jive and Taurus show and Tango enforces. Tango
// refuses a value outside them before the device sees it; the description of
// that refusal is made the session API's refusal text, which names the value,
// the range and the model.
#include <strings.h>

#include <array>
#include <limits>
#include <string_view>

#include "vq42xx_device.h"

namespace vq::tango {
namespace {

std::size_t At(Quantity quantity) { return static_cast<std::size_t>(quantity); }

// The double a client wrote to an attribute, if it wrote one.
bool WrittenDouble(const Tango::AttributeValue_4 &written, double &value) {
    if (written.value._d() != Tango::ATT_DOUBLE) return false;
    const Tango::DevVarDoubleArray &doubles = written.value.double_att_value();
    if (doubles.length() == 0) return false;
    value = doubles[0];
    return true;
}

// The attribute's maximum now, +inf without one.
double PresentMaximum(Tango::WAttribute &attribute) {
    if (!attribute.is_max_value()) return std::numeric_limits<double>::infinity();
    Tango::DevDouble maximum = 0.0;
    attribute.get_max_value(maximum);
    return maximum;
}

}  // namespace

// Only what differs from the limits set last is set again: each limit set is
// stored in the database and sent to the clients as an event. Tango keeps
// the minimum below the maximum at each step, so a range above the present
// one gets its maximum first. (The units are the class's: a range's unit is
// the same for every model and wave.)
void Vq42xx::ApplyLimits(int channel, int wave) {
    const auto c = static_cast<std::size_t>(channel);
    limits_wave_[c] = wave;
    for (std::size_t s = 0; s < kChannelSettings.size(); ++s) {
        const ChannelSetting &setting = kChannelSettings[s];
        struct vq42xx_range range {};
        if (vq42xx_range(identity_.model, setting.checked, WaveFor(setting, wave), &range) != VQ42XX_SUCCESS) continue;
        const Limits wanted{range.min, range.max, true};
        Limits &set = limits_[c][s];
        if (set == wanted) continue;
        Tango::WAttribute &attribute = dev_attr->get_w_attr_by_ind(attribute_index_[c][At(setting.quantity)]);
        try {
            if (wanted.min >= PresentMaximum(attribute)) {
                attribute.set_max_value(wanted.max);
                attribute.set_min_value(wanted.min);
            } else {
                attribute.set_min_value(wanted.min);
                attribute.set_max_value(wanted.max);
            }
            set = wanted;
        } catch (const Tango::DevFailed &failed) {
            set = {};
            WARN_STREAM << "The limits of " << attribute.get_name() << " stay as they were: " << failed.errors[0].desc
                        << std::endl;
        }
    }
}

// The error of a value that Tango found outside an attribute's limits gets
// the session API's text for that value; any other error stays as it is.
void Vq42xx::ExplainOutsideLimit(const Tango::AttributeValueList_4 &values, Tango::NamedDevError &error) {
    if (error.err_list.length() == 0 || std::string_view(error.err_list[0].reason.in()) != Tango::API_WAttrOutsideLimit)
        return;
    if (error.index_in_call < 0 || static_cast<CORBA::ULong>(error.index_in_call) >= values.length()) return;
    double value = 0.0;
    if (!WrittenDouble(values[static_cast<CORBA::ULong>(error.index_in_call)], value)) return;
    // The device's monitor, which requests take in the server's serial
    // model (by device), keeps Init and wave changes away meanwhile.
    Tango::AutoTangoMonitor guard(&get_dev_monitor());
    Vq42xxAttribute *ours = nullptr;
    for (std::size_t index = 0; index < attribute_of_index_.size() && ours == nullptr; ++index) {
        Vq42xxAttribute *candidate = attribute_of_index_[index];
        if (candidate != nullptr && strcasecmp(candidate->get_name().c_str(), error.name.in()) == 0) {
            ours = candidate;
        }
    }
    if (ours == nullptr || ours->family() != Vq42xxAttribute::Family::kChannel) return;
    const ChannelSetting *setting = SettingOf(static_cast<Quantity>(ours->item()));
    if (setting == nullptr) return;
    std::array<char, 256> text{};
    const int wave = WaveFor(*setting, limits_wave_[static_cast<std::size_t>(ours->channel())]);
    if (vq42xx_check(identity_.model, setting->checked, wave, value, text.data(), text.size()) == VQ42XX_SUCCESS) {
        return;
    }
    error.err_list[0].desc = CORBA::string_dup(text.data());
}

// Tango's write_read requests write through this too.
void Vq42xx::write_attributes_4(const Tango::AttributeValueList_4 &values, const Tango::ClntIdent &client) {
    try {
        TANGO_BASE_CLASS::write_attributes_4(values, client);
    } catch (Tango::MultiDevFailed &failed) {
        for (CORBA::ULong index = 0; index < failed.errors.length(); ++index) {
            ExplainOutsideLimit(values, failed.errors[index]);
        }
        throw;
    }
}

}  // namespace vq::tango
