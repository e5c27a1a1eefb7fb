// Recording a session of the simulated instrument, and replaying the
// recording as a backend: every operation replays with the same statuses and
// read-backs; a changed reply, a missing reply and a changed command are each
// reported at their line; the lenient mode follows headers alone; the file
// holds the instrument's traffic and nothing else.
#include "visa/recording.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "simulator.h"
#include "vq4210-4220.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Binary mode keeps carriage returns as they are. The newline is dropped here and put back by
// WriteLines, so an unchanged line survives the round trip byte for byte. Line n of the file is
// element n - 1, and a file that can't be opened gives an empty vector.
std::vector<std::string> Lines(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Truncating matters because tests write a shorter list over a longer recording; without it the
// old tail would stay behind the new lines. Binary mode keeps each newline a single byte on every
// platform.
void WriteLines(const fs::path &path, const std::vector<std::string> &lines) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const std::string &line : lines) file << line << '\n';
}

// A parse error fails the test with the parser's message but doesn't stop it: the caller still
// gets whatever the parser had filled in.
visa::recording::Recording Parsed(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    visa::recording::Recording recording;
    std::string error;
    EXPECT_TRUE(visa::recording::Parse(text.str(), recording, error)) << error;
    return recording;
}

// The line number (from 1) of the first line holding `needle`.
std::size_t LineHolding(const std::vector<std::string> &lines, const std::string &needle) {
    for (std::size_t at = 0; at < lines.size(); ++at) {
        // The first match wins, so a needle has to be specific enough to hit the intended
        // exchange. The tests therefore include the direction when a command and its reply look
        // alike.
        if (lines[at].find(needle) != std::string::npos) return at + 1;
    }
    ADD_FAILURE() << "no line holds " << needle;
    // Numbering begins at 1, so 0 can't be mistaken for a line. Callers subtract 1 to index the
    // vector.
    return 0;
}

// A line of flat JSON with its values left out: "{t:,dir:,text:,status:}".
std::string Keys(const std::string &line) {
    // text collects the string being read, and keys gets it only once the string proves to be a
    // key. For example {"t":0,"dir":"read"} becomes {t:,dir:}, as neither the bare 0 nor the
    // string read is kept.
    std::string keys, text;
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted && c == '\\') {
            // Steps over the escaped character, so an escaped quote inside a reply doesn't end the
            // string early and turn the rest of the text into structure.
            ++at;
        } else if (quoted && c == '"') {
            quoted = false;
            // A string is a key exactly when a colon directly follows its closing quote. This
            // works for JSON written without spaces around the colon.
            if (at + 1 < line.size() && line[at + 1] == ':') keys += text;
        } else if (quoted) {
            // Braces, commas and colons within a string end up here and not in the structure
            // below, which matters because commands such as C1:BSWV FRQ,2500 contain them.
            text += c;
        } else if (c == '"') {
            quoted = true;
            text.clear();
        } else if (c == '{' || c == '}' || c == ',' || c == ':') {
            keys += c;
        }
    }
    return keys;
}

// What one run of every operation gave: each status and every read-back.
struct Outcome {
    // One entry for each call made, in call order. The index of the last entry is therefore the
    // index of the call that failed, if one did.
    std::vector<int> statuses;
    // Filled in call order by three calls: seven values from Setup, three from the channel read
    // and one from the modes, 11 in a full run. Index 1 is the frequency Setup read.
    std::vector<double> readback;
    std::vector<int> samples;
    std::string reply;

    // Compares each member, doubles exactly. That is sound here because a replay hands the driver
    // the same reply text to convert.
    bool operator==(const Outcome &) const = default;
};

// Every operation of the session API on both channels, in a fixed order,
// until the first that fails.
Outcome RunEveryOperation(vq42xx_session s) {
    Outcome outcome;
    std::vector<int> wave(VQ4210_ARB_POINTS);
    // Steps by 7 and wraps within -8192 to 8191: sample 0 is -8192, sample 1 is -8185, sample 2340
    // is 8188 and sample 2341 wraps to -8189. Neighbouring samples always differ, so shifted data
    // would not compare equal.
    for (int i = 0; i < VQ4210_ARB_POINTS; ++i) wave[i] = (i * 7) % 16384 - 8192;
    // The recall below writes through a bare pointer, so the vector needs its full size
    // beforehand. The zeros also give a run that stops early a defined value to compare.
    outcome.samples.assign(VQ4210_ARB_POINTS, 0);
    // The order is part of the tests: failing_call counts positions in this list, MainFreq being 1
    // and Setup 17, and the edits look for the first line with a given text. Adding or moving a
    // call means adjusting those indices, the expected 28 statuses and the expected divergence
    // texts.
    const std::vector<std::function<int()>> calls = {
        [&] { return vq42xx_ConfigMain(s, 0, VQ4210_WAVE_SQUARE); },
        [&] { return vq42xx_MainFreq(s, 0, 2500.0); },
        [&] { return vq42xx_MainAmplitude(s, 0, VQ4210_WAVE_SQUARE, 1.5); },
        [&] { return vq42xx_MainOffset(s, 0, VQ4210_WAVE_SQUARE, 0.25); },
        [&] { return vq42xx_MainSym(s, 1, VQ4210_WAVE_RAMP, 30.0); },
        [&] { return vq42xx_MainPhase(s, 1, 90.0); },
        [&] { return vq42xx_MainOut(s, 1, VQ4210_ON); },
        [&] { return vq42xx_SendSetup(s, 1, VQ4210_WAVE_PULSE, 1e3, 2.0, 0.5, 45.0, 20.0, VQ4210_ON); },
        [&] {
            return vq42xx_setModulation(s, 0, VQ4210_MOD_AM, 50.0, 100.0, 0.0, VQ4210_SHAPE_SINE, VQ4210_SOURCE_INT);
        },
        [&] { return vq42xx_setModulation(s, 0, VQ4210_MOD_OFF, 0, 0, 0, 0, 0); },
        [&] { return vq42xx_setSweep(s, 1, 100.0, 1e4, 1.0, VQ4210_SOURCE_MAN, VQ4210_OFF, 0, 0); },
        [&] { return vq42xx_trigSweep(s, 1); },
        [&] { return vq42xx_setBurst(s, 0, VQ4210_BURST_NCYCLE, 0.0, VQ4210_SOURCE_MAN, 0.01, 0, 3, 0); },
        [&] { return vq42xx_trigBurst(s, 0); },
        [&] { return vq42xx_ArbStores(s, 3, "ramp", 1e3, 2.0, 0.0, wave.data()); },
        [&] { return vq42xx_ArbRecall(s, 3, outcome.samples.data()); },
        [&] { return vq42xx_ArbSelect(s, 0, 3); },
        [&] {
            int function = 0, state = 0;
            double v[5] = {};
            const int status = vq42xx_Setup(s, 1, &function, &v[0], &v[1], &v[2], &v[3], &v[4], &state);
            // Setup reads channel 2 back after SendSetup has made it a 1000 Hz pulse, which is why
            // the frequency at index 1 comes from a reply holding FRQ,1000HZ.
            outcome.readback.insert(outcome.readback.end(),
                                    {double(function), v[0], v[1], v[2], v[3], v[4], double(state)});
            return status;
        },
        [&] { return vq42xx_set_delay(s, 1, 1e-4); },
        [&] { return vq42xx_sweep_off(s, 1); },
        [&] { return vq42xx_burst_off(s, 0); },
        [&] { return vq42xx_modulation_off(s, 1); },
        [&] { return vq42xx_play(s, 1, 3); },
        [&] {
            struct vq42xx_channel channel {};
            const int status = vq42xx_read_channel(s, 1, &channel);
            outcome.readback.insert(outcome.readback.end(),
                                    {double(channel.wave), channel.delay, double(channel.settings)});
            return status;
        },
        [&] {
            struct vq42xx_store_info info {};
            std::vector<int> recalled(VQ4210_ARB_POINTS);
            // These samples go to a local buffer, leaving the ones from ArbRecall in the outcome.
            // The call is still needed for its traffic, being the second of the two recalls in the
            // recording.
            const int status = vq42xx_recall(s, 3, recalled.data(), &info);
            outcome.reply += info.name;
            return status;
        },
        [&] {
            struct vq42xx_modes modes {};
            const int status = vq42xx_modes(s, 1, &modes);
            outcome.readback.push_back(modes.sweep.state);
            return status;
        },
        [&] { return vq42xx_write(s, "C2:OUTP OFF\r"); },
        [&] {
            char reply[128];
            size_t length = 0;
            const int status = vq42xx_query(s, "C2:OUTP?\r", reply, sizeof reply, &length);
            outcome.reply.assign(reply, length);
            return status;
        },
    };
    for (const auto &call : calls) {
        outcome.statuses.push_back(call());
        // Only negative statuses end the run; a positive one is a warning and the next call
        // follows. The failing status is pushed first, so a run failing at call 17 yields 18
        // statuses.
        if (outcome.statuses.back() < 0) break;
    }
    return outcome;
}

// Hands back the text and sets status, because the two together tell the outcomes apart: a clean
// replay gives success and an empty text, a leftover recording a warning, a mismatch an I/O error.
std::string Divergence(vq42xx_session session, int &status) {
    char text[1024];
    status = vq42xx_replay_divergence(session, text, sizeof text);
    return text;
}

// Gives each test a directory of its own and the two halves of a round trip: RecordEveryOperation
// writes file_, and Replay reads it back as a backend. Tests edit the file between the two.
class Recording : public SimIntegration {
protected:
    void SetUp() override {
        SimIntegration::SetUp();
        // The base fixture's connection would hold the simulated instrument, and a second open of
        // it is refused, so it has to go before a test opens its own session.
        vq4210_close();
        // Naming the directory after the running test keeps the tests of this fixture from sharing
        // a recording.
        directory_ =
            fs::temp_directory_path() /
            ("vq42xx-recording-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(directory_);
        file_ = directory_ / "session.jsonl";
    }

    void TearDown() override {
        fs::remove_all(directory_);
        SimIntegration::TearDown();
    }

    // Records every operation on @sim into file_; returns what it gave.
    Outcome RecordEveryOperation() {
        vq42xx_session session = 0;
        EXPECT_EQ(vq42xx_open(nullptr, "@sim", &session), VQ42XX_SUCCESS);
        // Recording begins after the open, yet the file still starts with the identification
        // exchange made during the open.
        EXPECT_EQ(vq42xx_record(session, file_.string().c_str()), VQ42XX_SUCCESS);
        const Outcome outcome = RunEveryOperation(session);
        // A null path ends the recording while the session stays open, so the file is finished
        // before anyone reads or edits it.
        EXPECT_EQ(vq42xx_record(session, nullptr), VQ42XX_SUCCESS);
        vq42xx_close(session);
        return outcome;
    }

    // Replays `file` (with `mode`, "" or "lenient:") through `run`; the
    // divergence text and its status after it.
    std::string Replay(const std::string &mode, const std::function<void(vq42xx_session)> &run, int &status) {
        // The mode sits between the prefix and the path, as in @replay:lenient:/tmp/session.jsonl;
        // an empty mode gives the strict replay.
        const std::string backend = "@replay:" + mode + file_.string();
        vq42xx_session session = 0;
        // The open already consumes the start of the recording, its identification exchange, so
        // run begins at the first operation that was recorded.
        EXPECT_EQ(vq42xx_open(nullptr, backend.c_str(), &session), VQ42XX_SUCCESS);
        run(session);
        // The divergence is asked of the session, so it has to be fetched before the close.
        const std::string text = Divergence(session, status);
        vq42xx_close(session);
        return text;
    }

    fs::path directory_, file_;
};

TEST_F(Recording, EveryOperationReplaysWithItsStatusesAndReadBacks) {
    const Outcome recorded = RecordEveryOperation();
    // Makes sure the recording is complete. A run that broke off early could replay identically
    // and let the comparison below pass with most operations untested.
    ASSERT_EQ(recorded.statuses.size(), 28u);
    ASSERT_THAT(recorded.statuses, ::testing::Each(VQ42XX_SUCCESS));
    Outcome replayed;
    int status = 0;
    const std::string divergence = Replay(
        "", [&](vq42xx_session s) { replayed = RunEveryOperation(s); }, status);
    EXPECT_EQ(replayed, recorded);
    EXPECT_EQ(status, VQ42XX_SUCCESS) << divergence;
    EXPECT_EQ(divergence, "");
}

TEST_F(Recording, TheReplayServesTheRecordedIdentityAndResource) {
    RecordEveryOperation();
    const std::string backend = "@replay:" + file_.string();
    char names[512];
    int count = 0;
    ASSERT_EQ(vq42xx_find(backend.c_str(), names, sizeof names, &count), VQ42XX_SUCCESS);
    EXPECT_EQ(std::string(names), std::string(visa::kSimResource) + "\n");
    vq42xx_session session = 0;
    // Opens by the recorded resource name, where the other replays pass null and take what the
    // backend offers.
    ASSERT_EQ(vq42xx_open(visa::kSimResource, backend.c_str(), &session), VQ42XX_SUCCESS);
    struct vq42xx_identity identity {};
    ASSERT_EQ(vq42xx_identity(session, &identity), VQ42XX_SUCCESS);
    EXPECT_STREQ(identity.model, "VQ4220");
    EXPECT_STREQ(identity.serial, "SIM0001");
    // The recording's header has no frequency limit; the 50 MHz follows from the recorded model.
    EXPECT_EQ(identity.max_frequency, 50e6);
    int status = 0;
    // Nothing runs after the open, so the first exchange left over is the write of ConfigMain, the
    // first call of the recorded run. Stopping early is a warning and not an error, as nothing
    // contradicted the recording.
    EXPECT_THAT(Divergence(session, status),
                HasSubstr("the recording goes on with a write of \"C1:BSWV WVTP,SQUARE\\r\""));
    EXPECT_EQ(status, VQ42XX_WARN_REPLAY_UNFINISHED);
    vq42xx_close(session);
}

// How a recording is changed, the call that then fails, and what the
// divergence says.
struct Change {
    const char *what;
    const char *line_holding;                     // the line changed or removed
    std::function<void(std::string &line)> edit;  // empty: the line is removed
    std::size_t failing_call;                     // index of the first call that fails
    std::size_t reported_after;                   // the line reported after the changed one
    const char *says;                             // "%" stands for the changed line's number
};

TEST_F(Recording, AChangeIsReportedAtItsLineWithBothSides) {
    // With the wrong channel's reply, Setup reads on and meets the next write, one line after the
    // edit. With the reply removed, the following write moves up to the removed line's number, so
    // the offset is 0. A changed command is caught at its own line, when MainFreq, call 1, writes
    // 2500 against a recorded 2400.
    const Change changes[] = {
        {"a changed reply: another channel's", "\"dir\":\"read\",\"text\":\"C2:BSWV WVTP",
         [](std::string &line) { line.replace(line.find("C2:BSWV"), 7, "C1:BSWV"); }, 17, 1,
         "the driver reads where the recording has a write of \"C2:OUTP?\\r\", after the reply of line %"},
        {"a missing reply", "\"dir\":\"read\",\"text\":\"C2:OUTP ON", nullptr, 17, 0,
         "the driver reads where the recording has a write of \"C2:BSWV DLY,0.000100\\r\""},
        {"a changed command", "C1:BSWV FRQ,2500", [](std::string &line) { line.replace(line.find("2500"), 4, "2400"); },
         1, 0, "the driver wrote \"C1:BSWV FRQ,2500.000000\\r\", the recording has \"C1:BSWV FRQ,2400.000000\\r\""},
    };
    RecordEveryOperation();
    const std::vector<std::string> original = Lines(file_);
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        // Each case starts from the untouched recording, so the edits don't pile up although all
        // cases write the same file.
        std::vector<std::string> lines = original;
        const std::size_t line = LineHolding(lines, change.line_holding);
        ASSERT_GT(line, 0u);
        if (change.edit) {
            change.edit(lines[line - 1]);
        } else {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line - 1));
        }
        WriteLines(file_, lines);
        Outcome replayed;
        int status = 0;
        const std::string divergence = Replay(
            "", [&](vq42xx_session s) { replayed = RunEveryOperation(s); }, status);
        // The run stops at its first failure and includes it, hence one more status than the
        // index. This proves that the earlier calls were unaffected by the edit.
        ASSERT_EQ(replayed.statuses.size(), change.failing_call + 1);
        EXPECT_EQ(replayed.statuses.back(), VQ42XX_ERROR_IO);
        EXPECT_EQ(status, VQ42XX_ERROR_IO);
        std::string says = change.says;
        if (const std::size_t mark = says.find('%'); mark != std::string::npos)
            says.replace(mark, 1, std::to_string(line));
        EXPECT_EQ(divergence, "line " + std::to_string(line + change.reported_after) + ": " + says);
    }
}

TEST_F(Recording, RepliesComeFromTheFile) {
    const Outcome recorded = RecordEveryOperation();
    std::vector<std::string> lines = Lines(file_);
    // A reference into the vector, so the edit below reaches the list that is written out. The
    // first such reply belongs to Setup, whose frequency is at index 1 of the read-backs.
    std::string &reply = lines[LineHolding(lines, "\"dir\":\"read\",\"text\":\"C2:BSWV WVTP") - 1];
    reply.replace(reply.find("FRQ,1000HZ"), 10, "FRQ,1234HZ");
    WriteLines(file_, lines);
    Outcome replayed;
    int status = 0;
    Replay(
        "", [&](vq42xx_session s) { replayed = RunEveryOperation(s); }, status);
    // The strict replay checks what the driver writes, not what the replies contain, so an edited
    // but well-formed reply is no divergence.
    EXPECT_EQ(status, VQ42XX_SUCCESS);
    ASSERT_EQ(replayed.readback.size(), 11u);
    EXPECT_EQ(replayed.readback[1], 1234.0);
    // With the one edited value put back, comparing the whole outcomes shows that nothing else
    // changed.
    replayed.readback[1] = recorded.readback[1];
    EXPECT_EQ(replayed, recorded);
}

TEST_F(Recording, LenientModeFollowsTheHeaderOfEachCommand) {
    RecordEveryOperation();
    const std::vector<std::string> original = Lines(file_);
    struct Case {
        const char *what;
        const char *from, *to;
        int status;
    } cases[] = {
        {"another value of the same header", "C1:BSWV FRQ,2500", "C1:BSWV FRQ,2400", VQ42XX_SUCCESS},
        {"another header", "C1:BSWV FRQ,2500", "C1:OUTP FRQ,2500", VQ42XX_ERROR_IO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = original;
        const std::size_t line = LineHolding(lines, c.from);
        // The driver still sends C1:BSWV FRQ,2500. Against the recorded 2400 the header C1:BSWV
        // agrees and the replay goes on; against C1:OUTP it doesn't, although the value is the
        // same.
        lines[line - 1].replace(lines[line - 1].find(c.from), std::strlen(c.from), c.to);
        WriteLines(file_, lines);
        int status = 0;
        // Only the divergence matters here, so the Outcome that RunEveryOperation returns is
        // dropped by the void function type.
        const std::string divergence = Replay("lenient:", RunEveryOperation, status);
        EXPECT_EQ(status, c.status) << divergence;
        if (c.status != VQ42XX_SUCCESS) {
            EXPECT_THAT(divergence, StartsWith("line " + std::to_string(line) + ": "));
        }
    }
}

TEST_F(Recording, HoldsTheInstrumentsTrafficAndNothingElse) {
    RecordEveryOperation();
    const std::vector<std::string> lines = Lines(file_);
    // The checks below index the first four lines directly, so a shorter file has to end the test
    // here.
    ASSERT_GT(lines.size(), 4u);
    // The driver version and the firmware are looked up because they may change from build to
    // build; all other header fields are spelled out. unrecorded is 0 because no operation ran
    // between the open and the start of the recording.
    EXPECT_EQ(lines[0], "{\"format\":\"vq42xx recording\",\"version\":1,\"driver\":\"" + std::string(vq42xx_version()) +
                            "\",\"resource\":\"USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR\",\"maker\":\"VQ "
                            "Instruments\",\"model\":\"VQ4220\","
                            "\"serial\":\"SIM0001\",\"firmware\":\"" +
                            std::string(Parsed(file_).header.firmware) + "\",\"unrecorded\":0}");
    // The identification exchange of the open comes first.
    EXPECT_THAT(lines[1], HasSubstr("\"dir\":\"write\",\"text\":\"\\n\",\"status\":0}"));
    // The newline appears in the file as a backslash and an n, hence the doubled backslash in the
    // expected text.
    EXPECT_THAT(lines[2], HasSubstr("\"dir\":\"write\",\"text\":\"*IDN?\\n\",\"status\":0}"));
    EXPECT_THAT(lines[3], HasSubstr("\"dir\":\"read\",\"text\":\"VQ Instruments,VQ4220,SIM0001,"));
    const std::string every = [&] {
        std::string joined;
        for (const std::string &line : lines) joined += line + "\n";
        return joined;
    }();
    // The recording must not reveal where it was stored: neither its full path nor the name of its
    // directory may occur in it.
    EXPECT_EQ(every.find(file_.string()), std::string::npos);
    EXPECT_EQ(every.find(directory_.filename().string()), std::string::npos);
    const visa::recording::Recording parsed = Parsed(file_);
    // Each further line holds a transfer's keys and no other.
    for (const auto &exchange : parsed.exchanges) {
        // exchange.line counts from 1 in the file, while the vector counts from 0. The base64 key
        // is allowed only between the text and the status.
        EXPECT_THAT(Keys(lines[exchange.line - 1]),
                    ::testing::AnyOf("{t:,dir:,text:,status:}", "{t:,dir:,text:,base64:,status:}"));
    }
    // The waveform's samples travel as base64 behind the text of their header:
    // the upload and the two recalls.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.find("\"base64\"") != std::string::npos; }),
              3);
}

// context points to the test's counter, which has to outlive the trace. The other arguments are
// ignored, so each transfer adds 1 whatever its direction or result.
void VQ42XX_CALL CountTransfer(void *context, int, const char *, size_t, int) { ++*static_cast<int *>(context); }

TEST_F(Recording, StartingLateKeepsTheOpenAndCountsWhatItMissedBesideATrace) {
    vq42xx_session session = 0;
    ASSERT_EQ(vq42xx_open(nullptr, "@sim", &session), VQ42XX_SUCCESS);
    // This one write falls between the open and the start of the recording. It is the transfer
    // that unrecorded has to count.
    ASSERT_EQ(vq42xx_MainOut(session, 0, VQ4210_ON), VQ42XX_SUCCESS);
    int traced = 0;
    // The trace is set before the recording starts, so the test shows that recording leaves an
    // existing trace callback in place.
    ASSERT_EQ(vq42xx_set_trace(session, CountTransfer, &traced), VQ42XX_SUCCESS);
    ASSERT_EQ(vq42xx_record(session, file_.string().c_str()), VQ42XX_SUCCESS);
    ASSERT_EQ(vq42xx_MainOut(session, 1, VQ4210_ON), VQ42XX_SUCCESS);
    // Closes without ending the recording first; the file must be complete all the same.
    vq42xx_close(session);
    // Only the second MainOut happens while the trace is set. The identification exchange kept
    // from the open must not be reported to it again.
    EXPECT_EQ(traced, 1);
    const visa::recording::Recording parsed = Parsed(file_);
    EXPECT_EQ(parsed.header.unrecorded, 1u);
    // Three transfers of the identification, then the single write made while recording.
    ASSERT_EQ(parsed.exchanges.size(), 4u);
    EXPECT_EQ(parsed.exchanges[1].bytes, "*IDN?\n");
    EXPECT_EQ(parsed.exchanges[3].bytes, "C2:OUTP ON\r");
    // The kept transfers carry times on the same clock as the later ones, so time does not run
    // backwards where the recording began.
    EXPECT_LE(parsed.exchanges[2].seconds, parsed.exchanges[3].seconds);

    // Replayed, what the recording missed is where it diverges, and says so.
    int status = 0;
    const std::string divergence = Replay(
        "", [](vq42xx_session s) { EXPECT_EQ(vq42xx_MainOut(s, 0, VQ4210_ON), VQ42XX_ERROR_IO); }, status);
    EXPECT_EQ(divergence,
              "line 5: the driver wrote \"C1:OUTP ON\\r\", the recording has \"C2:OUTP ON\\r\" (the recording began 1 "
              "transfers after the open)");
}

TEST_F(Recording, AFileThatCannotBeWrittenOrReadIsReported) {
    vq42xx_session session = 0;
    ASSERT_EQ(vq42xx_open(nullptr, "@sim", &session), VQ42XX_SUCCESS);
    // The directory named missing is never created, so the file can't be opened for writing.
    EXPECT_EQ(vq42xx_record(session, (directory_ / "missing" / "x.jsonl").string().c_str()), VQ42XX_ERROR_RECORDING);
    // Ending a recording when none is running succeeds, so callers needn't keep track of whether
    // the start worked.
    EXPECT_EQ(vq42xx_record(session, nullptr), VQ42XX_SUCCESS);
    char text[256];
    // Only a replay has a divergence; a session on the simulator reports the request as
    // unsupported and not as an empty text.
    EXPECT_EQ(vq42xx_replay_divergence(session, text, sizeof text), VQ42XX_ERROR_NSUP_OPER);
    vq42xx_close(session);

    WriteLines(file_, {"{\"format\":\"vq42xx recording\",\"version\":1}", "{\"t\":0,\"dir\":\"sideways\"}"});
    const std::string backend = "@replay:" + file_.string();
    // A broken recording makes the backend unavailable, so no session exists that could be asked
    // for the reason. It is fetched by the backend's name instead.
    EXPECT_EQ(vq42xx_open(nullptr, backend.c_str(), &session), VQ42XX_ERROR_LIBRARY_NFOUND);
    ASSERT_EQ(vq42xx_backend_failure(backend.c_str(), text, sizeof text), VQ42XX_SUCCESS);
    EXPECT_EQ(std::string(text), "\"" + file_.string() + "\", line 2: \"dir\" is neither \"write\" nor \"read\"");
    const std::string missing = "@replay:" + (directory_ / "none.jsonl").string();
    ASSERT_EQ(vq42xx_backend_failure(missing.c_str(), text, sizeof text), VQ42XX_SUCCESS);
    EXPECT_THAT(std::string(text), StartsWith("cannot read the recording"));
}

}  // namespace
}  // namespace vq::test
