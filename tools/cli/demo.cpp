/*
 * Runs a fixed sequence of driver calls on one session and prints a row for each call. Tour does
 * the printing and counts the verifications: a failed call ends the run, while a failed
 * verification is only counted and decides the return value at the end. The step functions depend
 * on their order, since the read-back compares the channels with the constants that the two steps
 * before it wrote. The plot file is opened before the session and committed only after the
 * waveform has been downloaded.
 */
#include "cli/demo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "front/channel_setup.h"
#include "front/file_output.h"
#include "front/instrument.h"
#include "front/names.h"
#include "front/outcome.h"
#include "front/quantity.h"
#include "front/waveform_plot.h"
#include "vq42xx.h"

namespace vq::cli {

namespace {

constexpr int kStore = 3;
// The store calls take the plain number 3, while vq42xx_ArbSelect takes this index, which counts
// from the base.
constexpr int kStoreIndex = VQ42XX_STORE_INDEX_BASE + kStore;  // the waveform index of user store 3

// The tour's two channels: channel 1 in one complete setup write, channel 2
// setting by setting.
constexpr ChannelSetup kSquare = {1, VQ4210_WAVE_SQUARE, 1500.0, 2.0, 0.5, 0.0, 25.0, VQ4210_ON};
// Each value but the output differs from kSquare's, so reading back the wrong channel would show
// up as differences.
constexpr ChannelSetup kRamp = {2, VQ4210_WAVE_RAMP, 20e3, 3.0, -1.0, 90.0, 30.0, VQ4210_ON};

// A Gaussian-windowed sine of 24 cycles over the 16384 points, near full scale.
std::vector<int> ComputedWaveform() {
    std::vector<int> points(VQ4210_ARB_POINTS);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(points.size());
        // The window is 1 in the middle and about 0.00045 at the first point, which scales to less
        // than 4 of the 8000, so both ends of the waveform lie close to zero.
        const double window = std::exp(-std::pow((x - 0.5) / 0.18, 2.0));
        // One cycle spans 16384 / 24, about 683 points. The sine is zero at the exact middle,
        // where the window peaks, so the largest value is about 7973, near point 8363.
        points[i] = static_cast<int>(std::lround(8000.0 * window * std::sin(2.0 * std::numbers::pi * 24.0 * x)));
    }
    return points;
}

// The `duty` field holds the symmetry of a ramp, so kRamp's 30.0 is labelled symmetry and
// kSquare's 25.0 duty.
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
    // Taken from the wave that was set, even if another was read back. A null key marks a value
    // this wave does not show, and the loop below skips it.
    const WaveFields &fields = FieldsOf(set.wave);
    for (const auto &[key, was, is] :
         {std::tuple{fields.frequency, set.frequency, read.frequency},
          std::tuple{fields.amplitude, set.amplitude, read.amplitude},
          std::tuple{fields.offset, set.offset, read.offset}, std::tuple{fields.phase, set.phase, read.phase},
          std::tuple{fields.duty, set.duty, read.duty}}) {
        // The comparison is exact, without a tolerance: a value that comes back rounded counts as
        // a difference. The text names the value read, not the one set.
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
        if (step_ > 0) out_ << '\n';
        out_ << ++step_ << "  " << title << '\n';
    }

    // Prints the call's row; a refusal or a VISA error ends the tour.
    int Call(const char *function, int status, const std::string &what) {
        // The driver call has already run as an argument of Call. Its row is printed before Expect
        // can throw, so the call that ended the tour is the last one shown.
        Row(function, status == 0 ? "0" : StatusText(status), what);
        return Expect(function, status);
    }

    // Unlike Call, never ends the tour: a failure is counted, the later steps still run, and
    // RunDemo reads the counts at the end.
    void Verify(bool passed, const std::string &what) {
        Row(passed ? "verified" : "FAILED", "", what);
        (passed ? passed_ : failed_) += 1;
    }

    // Prints `text` indented, with a blank line before and after.
    void Table(const std::string &text) {
        std::istringstream lines(text);
        out_ << '\n';
        for (std::string line; std::getline(lines, line);) out_ << "   " << line << '\n';
        out_ << '\n';
    }

    void Note(const char *label, const std::string &what) { Row(label, "", what); }

    std::ostream &out() { return out_; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    // Lines up the columns: status at column 25, text at column 29, counted from 0. "vq42xx_Setup"
    // with its indent takes 15 characters and is padded to 25; a longer label still gets one
    // blank, so that the columns never run together.
    void Row(const std::string &label, const std::string &status, const std::string &what) {
        std::string line = "   " + label;
        line.resize(std::max<std::size_t>(line.size() + 1, 25), ' ');
        line += status;
        line.resize(std::max<std::size_t>(line.size() + 1, 29), ' ');
        out_ << line << what << '\n';
    }

    std::ostream &out_;
    int step_ = 0, passed_ = 0, failed_ = 0;
};

void SetChannelOne(Tour &tour, vq42xx_session session) {
    tour.Step("Channel 1 in one complete setup write");
    const ChannelSetup &s = kSquare;
    // The driver counts channels from 0 and the setups from 1, so 0 here is channel 1.
    tour.Call("vq42xx_SendSetup",
              vq42xx_SendSetup(session, 0, s.wave, s.frequency, s.amplitude, s.offset, s.phase, s.duty, s.output),
              Described(s));
}

void SetChannelTwo(Tour &tour, vq42xx_session session) {
    tour.Step("Channel 2 setting by setting");
    const ChannelSetup &s = kRamp;
    // The wave is set first, and the amplitude, offset and symmetry calls below are given the same
    // wave along with their value.
    tour.Call("vq42xx_ConfigMain", vq42xx_ConfigMain(session, 1, s.wave),
              std::string("wave ") + NameOf(kWaveNames, s.wave));
    tour.Call("vq42xx_MainFreq", vq42xx_MainFreq(session, 1, s.frequency),
              "frequency " + FormatQuantity(s.frequency, "Hz"));
    tour.Call("vq42xx_MainAmplitude", vq42xx_MainAmplitude(session, 1, s.wave, s.amplitude),
              "amplitude " + FormatQuantity(s.amplitude, "V"));
    tour.Call("vq42xx_MainOffset", vq42xx_MainOffset(session, 1, s.wave, s.offset),
              "offset " + FormatQuantity(s.offset, "V"));
    tour.Call("vq42xx_MainPhase", vq42xx_MainPhase(session, 1, s.phase), "phase " + FormatQuantity(s.phase, "deg"));
    tour.Call("vq42xx_MainSym", vq42xx_MainSym(session, 1, s.wave, s.duty), "symmetry " + FormatQuantity(s.duty, "%"));
    tour.Call("vq42xx_MainOut", vq42xx_MainOut(session, 1, s.output),
              std::string("output ") + NameOf(kSwitchNames, s.output));
}

void ReadBack(Tour &tour, vq42xx_session session) {
    tour.Step("Both channels read back");
    std::vector<ChannelSetup> read;
    // The order matters: the loop over `read` below takes entry 0 for kSquare and entry 1 for
    // kRamp.
    for (const ChannelSetup &set : {kSquare, kRamp}) {
        ChannelSetup setup;
        setup.channel = set.channel;
        tour.Call("vq42xx_Setup",
                  vq42xx_Setup(session, set.channel - 1, &setup.wave, &setup.frequency, &setup.amplitude, &setup.offset,
                               &setup.phase, &setup.duty, &setup.output),
                  "channel " + std::to_string(set.channel));
        read.push_back(setup);
    }
    std::ostringstream table;
    PrintSetupTable(table, read);
    tour.Table(table.str());
    for (std::size_t i = 0; i < read.size(); ++i) {
        const ChannelSetup &set = i == 0 ? kSquare : kRamp;
        const std::vector<std::string> differences = Differences(set, read[i]);
        std::string what = "channel " + std::to_string(set.channel) + " reads back as set";
        for (std::size_t k = 0; k < differences.size(); ++k) what += (k == 0 ? ": read " : ", ") + differences[k];
        tour.Verify(differences.empty(), what);
    }
}

void BurstAndSweep(Tour &tour, vq42xx_session session) {
    tour.Step("A burst on channel 1");
    // The period is in seconds, so 0.01 is the 10 ms of the printed text. With the manual source,
    // the trigger call that follows fires the burst; the sweep below works in the same way.
    tour.Call("vq42xx_setBurst",
              vq42xx_setBurst(session, 0, VQ4210_BURST_NCYCLE, 0.0, VQ4210_SOURCE_MAN, 0.01, VQ4210_EDGE_RISE, 5,
                              VQ4210_POLARITY_POS),
              "5 cycles every 10 ms from phase 0 deg, manual trigger, rising edge");
    tour.Call("vq42xx_trigBurst", vq42xx_trigBurst(session, 0), "manual burst trigger fired");

    tour.Step("A sweep on channel 2");
    tour.Call(
        "vq42xx_setSweep",
        vq42xx_setSweep(session, 1, 100.0, 10e3, 2.0, VQ4210_SOURCE_MAN, VQ4210_OFF, VQ4210_SWEEP_LOG, VQ4210_SWEEP_UP),
        "100 Hz up to 10 kHz in 2 s, logarithmic, manual trigger");
    tour.Call("vq42xx_trigSweep", vq42xx_trigSweep(session, 1), "manual sweep trigger fired");
}

void Modulation(Tour &tour, vq42xx_session session) {
    tour.Step("A modulation on channel 1, switched on and off");
    tour.Call("vq42xx_setModulation",
              vq42xx_setModulation(session, 0, VQ4210_MOD_FM, 0.0, 100.0, 500.0, VQ4210_SHAPE_SINE, VQ4210_SOURCE_INT),
              "FM on: 100 Hz sine from the internal source, deviation 500 Hz");
    // The same function switches the modulation off, with zeros in place of the other settings.
    tour.Call("vq42xx_setModulation", vq42xx_setModulation(session, 0, VQ4210_MOD_OFF, 0.0, 0.0, 0.0, 0, 0),
              "modulation off");
}

// The file of the tour's plot: checked before the tour starts, written whole
// once drawn.
struct PlotFile {
    // `svg` is bound to the stream that files.Add returns, so `files` must stay declared before
    // it: members are initialised in the order of their declaration.
    explicit PlotFile(const std::string &path) : path(path), svg(files.Add(path)) {}

    std::string path;
    OutputFiles files;
    std::ostream &svg;
};

void ArbitraryWaveform(Tour &tour, vq42xx_session session, PlotFile &plot) {
    tour.Step("A computed waveform through user store 3");
    const std::vector<int> computed = ComputedWaveform();
    // No length is passed with the points, so this vector and `recalled` are both sized to the
    // full VQ4210_ARB_POINTS.
    tour.Call("vq42xx_ArbStores", vq42xx_ArbStores(session, kStore, "gauss burst", 1000.0, 2.0, 0.0, computed.data()),
              "\"gauss burst\": a Gaussian-windowed sine of 24 cycles, 16384 points, 1 kHz, 2 V");
    std::vector<int> recalled(VQ4210_ARB_POINTS);
    tour.Call("vq42xx_ArbRecall", vq42xx_ArbRecall(session, kStore, recalled.data()), "store 3 downloaded");
    std::size_t equal = 0;
    for (std::size_t i = 0; i < computed.size(); ++i) equal += computed[i] == recalled[i] ? 1 : 0;
    tour.Verify(equal == computed.size(),
                std::to_string(equal) + " of " + std::to_string(computed.size()) + " points equal the uploaded ones");
    // Draws the downloaded points, not the computed ones, so the plot shows what the instrument
    // returned, even when the verification above failed.
    WriteWaveformSvg(plot.svg, recalled, "user store 3: \"gauss burst\" as downloaded");
    // A call that fails earlier throws past this line, so the plot is not committed.
    plot.files.Commit();
    tour.Note("plot", "written to " + plot.path);
    tour.Call("vq42xx_ArbSelect", vq42xx_ArbSelect(session, 0, kStoreIndex),
              "channel 1 selects waveform " + std::to_string(kStoreIndex) + ", user store 3");
}

}  // namespace

int RunDemo(std::ostream &out, const std::string &plot_path, const Target &target) {
    const auto started = std::chrono::steady_clock::now();
    PlotFile plot(plot_path);
    Tour tour(out);
    out << "vq42xx demo: every instrument operation of the session API against the simulated\n"
           "instrument. Each row names the function called, the status it returned (0: success)\n"
           "and what it did or verified.\n\n";
    tour.Step("Open and identify");
    vq42xx_session session = 0;
    const int opened = vq42xx_open(nullptr, target.backend.c_str(), &session);
    // Thrown before `closer` exists, so no close is attempted for a session that did not open.
    if (opened != VQ42XX_SUCCESS) throw Failure(WhyNotReached(target, opened), opened);
    // Closed however the tour ends.
    const struct Closer {
        // A reference, so that the destructor sees the 0 that the last step puts in `session`, not
        // the handle it has already closed.
        vq42xx_session &session;
        ~Closer() { vq42xx_close(session); }
    } closer{session};
    tour.Call("vq42xx_open", opened, "the first instrument found");
    struct vq42xx_identity id {};
    // Called in a statement of its own because the text below reads `id`, and C++ does not fix the
    // order in which arguments are evaluated.
    const int identified = vq42xx_identity(session, &id);
    tour.Call("vq42xx_identity", identified,
              std::string(id.maker) + ", " + id.model + " serial " + id.serial + ", firmware " + id.firmware +
                  ": up to " + FormatQuantity(id.max_frequency, "Hz"));
    SetChannelOne(tour, session);
    SetChannelTwo(tour, session);
    ReadBack(tour, session);
    BurstAndSweep(tour, session);
    Modulation(tour, session);
    ArbitraryWaveform(tour, session, plot);
    tour.Step("Close");
    // std::exchange clears `session` before the close runs, so `closer` cannot close the same
    // handle a second time, even if this call fails and throws.
    tour.Call("vq42xx_close", vq42xx_close(std::exchange(session, 0)), "the session closed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char elapsed[16];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", seconds);
    if (tour.failed() > 0) {
        // The total is the sum of both counts: one bad channel among the two read-backs and the
        // waveform check gives "1 of 3".
        out << '\n' << tour.failed() << " of " << tour.passed() + tour.failed() << " verifications FAILED.\n";
        return kUnverified;
    }
    out << "\nAll " << tour.passed() << " verifications passed in " << elapsed << ".\n";
    return kDone;
}

}  // namespace vq::cli
