/*
 * Reads channels from the driver and prints setups as an aligned table. InColumns folds a
 * readback, where some waves have values of their own, into the shared fields of a ChannelSetup.
 * FieldsOf then tells PrintSetupTable which of those fields mean something for the wave and in
 * which unit its phase is shown.
 */
#include "front/channel_setup.h"

#include <algorithm>
#include <array>

#include "front/names.h"
#include "front/outcome.h"
#include "front/quantity.h"

namespace vq::front {
namespace {

// The wave number is the index, so the rows must keep the order of the wave constants. A null key
// marks a value the wave lacks.
constexpr std::array<WaveFields, 7> kFields = {{
    {"frequency", "amplitude", "offset", "phase", nullptr, "deg"},     // sine
    {"frequency", "amplitude", "offset", "phase", "duty", "deg"},      // square
    {"frequency", "amplitude", "offset", "phase", "symmetry", "deg"},  // ramp
    {"frequency", "amplitude", "offset", "delay", "duty", "s"},        // pulse
    {nullptr, "stdev", "mean", nullptr, nullptr, "deg"},               // noise
    {"frequency", "amplitude", "offset", "phase", nullptr, "deg"},     // arb
    {nullptr, nullptr, "offset", nullptr, nullptr, "deg"},             // dc
}};

struct Column {
    const char *heading;
    int width;
};

// The order must match the cells that PrintSetupTable builds. The last column is not padded, so
// its width is 0.
constexpr std::array<Column, 8> kColumns = {{
    {"channel", 9},
    {"wave", 8},
    {"output", 8},
    {"frequency", 13},
    {"amplitude/stdev", 17},
    {"offset/mean", 13},
    {"phase/delay", 13},
    {"duty/symmetry", 0},
}};

std::string Shown(const char *key, double value, const char *unit) {
    return key != nullptr ? FormatQuantity(value, unit) : "-";
}

}  // namespace

const WaveFields &FieldsOf(int wave) {
    // A number outside the table, such as -1 or 7, gets the row for sine instead of reading past
    // the array.
    return kFields[wave >= 0 && static_cast<std::size_t>(wave) < kFields.size() ? static_cast<std::size_t>(wave) : 0];
}

ChannelReadback ReadChannel(vq42xx_session session, int channel) {
    ChannelReadback readback;
    readback.channel = channel;
    // Channels count from 1 here and from 0 in the driver.
    Expect("vq42xx_read_channel", vq42xx_read_channel(session, channel - 1, &readback.values));
    return readback;
}

ChannelSetup InColumns(const ChannelReadback &readback) {
    const struct vq42xx_channel &v = readback.values;
    // A value of the wave's own wins when its flag is set: with VQ42XX_HAS_STDEV the amplitude
    // field carries stdev, otherwise the plain amplitude.
    const auto either = [&v](unsigned own, double value, double shared) {
        return (v.settings & own) != 0 ? value : shared;
    };
    return {readback.channel,
            v.wave,
            v.frequency,
            either(VQ42XX_HAS_STDEV, v.stdev, v.amplitude),
            either(VQ42XX_HAS_MEAN, v.mean, v.offset),
            either(VQ42XX_HAS_DELAY, v.delay, v.phase),
            either(VQ42XX_HAS_SYMMETRY, v.symmetry, v.duty),
            v.output};
}

void PrintSetupTable(std::ostream &out, const std::vector<ChannelSetup> &setups) {
    const auto row = [&out](const std::array<std::string, kColumns.size()> &cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const bool last = i + 1 == cells.size();
            // An overlong cell widens its column for this row alone: 9 characters in a column of 8
            // take 10, which keeps one space before the next cell.
            const std::size_t width = last ? 0 : std::max<std::size_t>(kColumns[i].width, cells[i].size() + 1);
            out << cells[i] << std::string(last ? 0 : width - cells[i].size(), ' ');
        }
        out << '\n';
    };
    std::array<std::string, kColumns.size()> headings;
    for (std::size_t i = 0; i < kColumns.size(); ++i) headings[i] = kColumns[i].heading;
    row(headings);
    for (const ChannelSetup &setup : setups) {
        const WaveFields &fields = FieldsOf(setup.wave);
        row({std::to_string(setup.channel), NameOf(kWaveNames, setup.wave), NameOf(kSwitchNames, setup.output),
             Shown(fields.frequency, setup.frequency, "Hz"), Shown(fields.amplitude, setup.amplitude, "V"),
             Shown(fields.offset, setup.offset, "V"), Shown(fields.phase, setup.phase, fields.phase_unit),
             Shown(fields.duty, setup.duty, "%")});
    }
}

}  // namespace vq::front
