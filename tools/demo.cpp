/*
 * Drives one connected instrument through a fixed sequence of steps and judges the results in two
 * ways. A shared Tour prints the rows: Call passes a driver status to Expect, which can end the
 * run, while Verify only counts, so a mismatch lets the later steps go on. The readback compares
 * both channels with kSquare and kRamp, so it must follow the two setting steps and come before
 * the steps that alter the channels again. RunDemo turns the counts into its result after the
 * connection is gone.
 */
#include "demo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <tuple>
#include <vector>

#include "arguments.h"
#include "channel_setup.h"
#include "outcome.h"
#include "quantity.h"
#include "vq4210-4220.h"
#include "waveform_plot.h"

namespace vq::cli {
namespace {

constexpr int kStore = 3;
// For store 3 this gives 49 + 3 = 52. The upload, the recall and the selection follow kStore, but
// the printed texts that say "store 3" are literals and have to be changed with it.
constexpr int kStoreIndex = 49 + kStore;  // the waveform index of user store 3

// The tour's two channels: channel 1 in one complete setup write, channel 2
// setting by setting.
constexpr ChannelSetup kSquare = {1, VQ4210_WAVE_SQUARE, 1500.0, 2.0, 0.5, 0.0, 25.0, VQ4210_ON};
// The field that holds the duty of a square holds the symmetry of a ramp, here 30 %.
constexpr ChannelSetup kRamp = {2, VQ4210_WAVE_RAMP, 20e3, 3.0, -1.0, 90.0, 30.0, VQ4210_ON};

// A Gaussian-windowed sine of 24 cycles over the 16384 points, near full scale.
std::vector<int> ComputedWaveform() {
    std::vector<int> points(VQ4210_ARB_POINTS);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Dividing by the size, not by the size less one, keeps x below 1, so exactly 24 cycles of
        // about 683 points each fit and the waveform can repeat without a doubled point.
        const double x = static_cast<double>(i) / static_cast<double>(points.size());
        // The window is 1 in the middle and 1/e at a distance of 0.18 from it. At x = 0 the
        // exponent is -(0.5 / 0.18)^2, about -7.7, which leaves less than 4 of the 8000 counts, so
        // both ends lie close to zero.
        const double window = std::exp(-std::pow((x - 0.5) / 0.18, 2.0));
        points[i] = static_cast<int>(std::lround(8000.0 * window * std::sin(2.0 * std::numbers::pi * 24.0 * x)));
    }
    return points;
}

// Labels the shared duty field as symmetry for a ramp and as duty for every other wave.
std::string Described(const ChannelSetup &setup) {
    return std::string(NameOf(kWaveNames, setup.wave)) + ", " + FormatQuantity(setup.frequency, "Hz") + ", " +
           FormatQuantity(setup.amplitude, "V") + ", offset " + FormatQuantity(setup.offset, "V") + ", phase " +
           FormatQuantity(setup.phase, "deg") + ", " + (setup.wave == VQ4210_WAVE_RAMP ? "symmetry " : "duty ") +
           FormatQuantity(setup.duty, "%") + ", output " + NameOf(kSwitchNames, setup.output);
}

// What differs between a setup as set and as read back, over the values its
// wave shows.
std::vector<std::string> Differences(const ChannelSetup &set, const ChannelSetup &read) {
    std::vector<std::string> differences;
    if (read.wave != set.wave) differences.push_back(std::string("wave ") + NameOf(kWaveNames, read.wave));
    if (read.output != set.output) differences.push_back(std::string("output ") + NameOf(kSwitchNames, read.output));
    // The wave that was set picks the fields, not the one read, so a wrong wave still has the
    // expected wave's values compared.
    const WaveFields &fields = FieldsOf(set.wave);
    for (const auto &[key, was, is] :
         {std::tuple{fields.frequency, set.frequency, read.frequency},
          std::tuple{fields.amplitude, set.amplitude, read.amplitude},
          std::tuple{fields.offset, set.offset, read.offset}, std::tuple{fields.phase, set.phase, read.phase},
          std::tuple{fields.duty, set.duty, read.duty}}) {
        // The comparison has no tolerance: 1499.9 read for 1500.0 set is a difference. A null key
        // marks a value the wave does not have, which is skipped whatever was read.
        if (key != nullptr && is != was) differences.push_back(std::string(key) + " " + ShortestText(is));
    }
    return differences;
}

// Prints the tour: numbered steps, each driver call with its status, and the
// verifications.
class Tour {
public:
    explicit Tour(std::ostream &out) : out_(out) {}

    void Step(const char *title) {
        // The first step needs no blank line before it, because the introduction in RunDemo
        // already ends with one.
        if (step_ > 0) out_ << '\n';
        out_ << ++step_ << "  " << title << '\n';
    }

    // Prints the call's row; a refusal or a VISA error ends the tour.
    int Call(const char *function, int status, const std::string &what) {
        // The row comes before the check, so the status of a refused call is still printed when
        // Expect ends the tour.
        Row(function, StatusText(status), what);
        return Expect(function, status);
    }

    void Verify(bool passed, const std::string &what) {
        Row(passed ? "verified" : "FAILED", "", what);
        (passed ? passed_ : failed_) += 1;
    }

    // Prints `text` indented, with a blank line before and after.
    void Table(const std::string &text) {
        std::istringstream lines(text);
        out_ << '\n';
        // Reading by lines means that a newline at the end of the text adds no empty row.
        for (std::string line; std::getline(lines, line);) out_ << "   " << line << '\n';
        out_ << '\n';
    }

    void Note(const char *label, const std::string &what) { Row(label, "", what); }

    std::ostream &out() { return out_; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    void Row(const std::string &label, const std::string &status, const std::string &what) {
        std::string line = "   " + label;
        // The status starts at column 25, or one space after a longer label. "vq4210_close" with
        // its indent has 15 characters and is padded to 25; a line of 30 would grow to 31 and push
        // the rest to the right. The same rule places the text at column 29.
        line.resize(std::max<std::size_t>(line.size() + 1, 25), ' ');
        line += status;
        line.resize(std::max<std::size_t>(line.size() + 1, 29), ' ');
        out_ << line << what << '\n';
    }

    std::ostream &out_;
    int step_ = 0, passed_ = 0, failed_ = 0;
};

void SetChannelOne(Tour &tour) {
    tour.Step("Channel 1 in one complete setup write");
    const ChannelSetup &s = kSquare;
    // The driver counts channels from 0, so channel 1 is passed as 0 here and channel 2 as 1 in
    // the next step.
    tour.Call("vq4210_SendSetup",
              vq4210_SendSetup(0, s.wave, s.frequency, s.amplitude, s.offset, s.phase, s.duty, s.output), Described(s));
}

void SetChannelTwo(Tour &tour) {
    tour.Step("Channel 2 setting by setting");
    const ChannelSetup &s = kRamp;
    tour.Call("vq4210_ConfigMain", vq4210_ConfigMain(1, s.wave), std::string("wave ") + NameOf(kWaveNames, s.wave));
    tour.Call("vq4210_MainFreq", vq4210_MainFreq(1, s.frequency), "frequency " + FormatQuantity(s.frequency, "Hz"));
    // The amplitude, offset and symmetry calls take the wave as well, so they are given the same
    // one that vq4210_ConfigMain has just set.
    tour.Call("vq4210_MainAmplitude", vq4210_MainAmplitude(1, s.wave, s.amplitude),
              "amplitude " + FormatQuantity(s.amplitude, "V"));
    tour.Call("vq4210_MainOffset", vq4210_MainOffset(1, s.wave, s.offset), "offset " + FormatQuantity(s.offset, "V"));
    tour.Call("vq4210_MainPhase", vq4210_MainPhase(1, s.phase), "phase " + FormatQuantity(s.phase, "deg"));
    tour.Call("vq4210_MainSym", vq4210_MainSym(1, s.wave, s.duty), "symmetry " + FormatQuantity(s.duty, "%"));
    tour.Call("vq4210_MainOut", vq4210_MainOut(1, s.output), std::string("output ") + NameOf(kSwitchNames, s.output));
}

void ReadBack(Tour &tour) {
    tour.Step("Both channels read back");
    std::vector<ChannelSetup> read;
    for (const ChannelSetup &set : {kSquare, kRamp}) {
        ChannelSetup setup;
        // The driver call fills in the other fields but not this one, which the table needs for
        // its first column.
        setup.channel = set.channel;
        tour.Call("vq4210_Setup",
                  vq4210_Setup(set.channel - 1, &setup.wave, &setup.frequency, &setup.amplitude, &setup.offset,
                               &setup.phase, &setup.duty, &setup.output),
                  "channel " + std::to_string(set.channel));
        read.push_back(setup);
    }
    std::ostringstream table;
    PrintSetupTable(table, read);
    tour.Table(table.str());
    for (std::size_t i = 0; i < read.size(); ++i) {
        // The readbacks lie in the order of the loop above, so index 0 belongs to kSquare and
        // index 1 to kRamp; both places must change together.
        const ChannelSetup &set = i == 0 ? kSquare : kRamp;
        const std::vector<std::string> differences = Differences(set, read[i]);
        std::string what = "channel " + std::to_string(set.channel) + " reads back as set";
        // Two differences a and b give "channel 1 reads back as set: read a, b", which the FAILED
        // label marks as a claim that did not hold. Without differences the sentence ends after
        // "set".
        for (std::size_t k = 0; k < differences.size(); ++k) what += (k == 0 ? ": read " : ", ") + differences[k];
        tour.Verify(differences.empty(), what);
    }
}

void BurstAndSweep(Tour &tour) {
    tour.Step("A burst on channel 1");
    // The text repeats the arguments by hand, so the two must be changed together. At the 1500 Hz
    // set earlier, 5 cycles last about 3.3 ms and fit into the period of 0.01 s.
    tour.Call(
        "vq4210_setBurst",
        vq4210_setBurst(0, VQ4210_BURST_NCYCLE, 0.0, VQ4210_SOURCE_MAN, 0.01, VQ4210_EDGE_RISE, 5, VQ4210_POLARITY_POS),
        "5 cycles every 10 ms from phase 0 deg, manual trigger, rising edge");
    tour.Call("vq4210_trigBurst", vq4210_trigBurst(0), "manual burst trigger fired");

    tour.Step("A sweep on channel 2");
    // From 100 Hz to 10 kHz is two decades, so the logarithmic sweep takes one second for each.
    tour.Call("vq4210_setSweep",
              vq4210_setSweep(1, 100.0, 10e3, 2.0, VQ4210_SOURCE_MAN, VQ4210_OFF, VQ4210_SWEEP_LOG, VQ4210_SWEEP_UP),
              "100 Hz up to 10 kHz in 2 s, logarithmic, manual trigger");
    tour.Call("vq4210_trigSweep", vq4210_trigSweep(1), "manual sweep trigger fired");
}

void Modulation(Tour &tour) {
    tour.Step("A modulation on channel 1, switched on and off");
    tour.Call("vq4210_setModulation",
              vq4210_setModulation(0, VQ4210_MOD_FM, 0.0, 100.0, 500.0, VQ4210_SHAPE_SINE, VQ4210_SOURCE_INT),
              "FM on: 100 Hz sine from the internal source, deviation 500 Hz");
    // Channel 1 is used again by the waveform step, which then finds it without this modulation.
    tour.Call("vq4210_setModulation", vq4210_setModulation(0, VQ4210_MOD_OFF, 0.0, 0.0, 0.0, 0, 0), "modulation off");
}

void ArbitraryWaveform(Tour &tour, const std::string &plot_path) {
    tour.Step("A computed waveform through user store 3");
    std::vector<int> computed = ComputedWaveform();
    char name[] = "gauss burst";
    tour.Call("vq4210_ArbStores", vq4210_ArbStores(kStore, name, 1000.0, 2.0, 0.0, computed.data()),
              "\"gauss burst\": a Gaussian-windowed sine of 24 cycles, 16384 points, 1 kHz, 2 V");
    // The buffer starts as zeros, so a point that the download left out counts as unequal unless
    // the computed one is zero too.
    std::vector<int> recalled(VQ4210_ARB_POINTS);
    tour.Call("vq4210_ArbRecall", vq4210_ArbRecall(kStore, recalled.data()), "store 3 downloaded");
    std::size_t equal = 0;
    for (std::size_t i = 0; i < computed.size(); ++i) equal += computed[i] == recalled[i] ? 1 : 0;
    tour.Verify(equal == computed.size(),
                std::to_string(equal) + " of " + std::to_string(computed.size()) + " points equal the uploaded ones");
    std::ofstream svg(plot_path, std::ios::binary);
    WriteWaveformSvg(svg, recalled, "user store 3: \"gauss burst\" as downloaded");
    // Flushing here brings out a failed write while it can still be reported; the destructor would
    // drop it. A file that could not be opened is caught as well, since its stream is already in a
    // failed state.
    if (!svg.flush()) throw Failure("cannot write " + plot_path);
    tour.Note("plot", "written to " + plot_path);
    tour.Call("vq4210_ArbSelect", vq4210_ArbSelect(0, kStoreIndex),
              "channel 1 selects waveform " + std::to_string(kStoreIndex) + ", user store 3");
}

}  // namespace

int RunDemo(std::ostream &out, const std::string &plot_path) {
    const auto started = std::chrono::steady_clock::now();
    Tour tour(out);
    out << "vq42xx demo: every driver function against the simulated instrument. Each row names\n"
           "the function called, the status it returned (0: success) and what it did or verified.\n\n";
    {
        tour.Step("Connect and identify");
        Connection connection;  // throws unless vq4210_init returned 0
        const std::string model = connection.model();
        // The status can be a literal 0 because the constructor would have thrown on any other.
        // The frequency limit in the text comes from the model name: 50 MHz for a VQ4220, 25 MHz
        // for any other.
        tour.Call("vq4210_init", 0,
                  "\"" + connection.identity() + "\": a " + model + ", up to " +
                      FormatQuantity(model == "VQ4220" ? 50e6 : 25e6, "Hz"));
        SetChannelOne(tour);
        SetChannelTwo(tour);
        ReadBack(tour);
        BurstAndSweep(tour);
        Modulation(tour);
        ArbitraryWaveform(tour, plot_path);
        tour.Step("Close");
        // Closing explicitly yields a status to print and check, which a destructor could not
        // return.
        tour.Call("vq4210_close", connection.Close(), "both sessions closed");
    }
    // Taken after the block, so the time covers connecting and closing too.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char elapsed[16];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", seconds);
    // Only failed verifications arrive here; a failed call has already left by an exception.
    if (tour.failed() > 0) {
        out << '\n' << tour.failed() << " of " << tour.passed() + tour.failed() << " verifications FAILED.\n";
        return kUnverified;
    }
    out << "\nAll " << tour.passed() << " verifications passed in " << elapsed << ".\n";
    return kDone;
}

}  // namespace vq::cli
