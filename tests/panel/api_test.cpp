// The panel's HTTP API in process: cpp-httplib's client against the server
// on an ephemeral port of the loopback address, the simulated instrument (or
// the scripted backend) behind it. After every refused request the
// instrument's state and the session's traffic show that nothing was sent.
#include "panel/api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "data_tables.h"
#include "driver_test.h"
#include "front/quantity.h"
#include "front/waveform_file.h"
#include "panel/security.h"
#include "panel/server.h"
#include "panel/shapes.h"
#include "platform/timing.h"
#include "visa/sim_backend.h"

namespace vq::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// What came back for one request. Status 0 means that no HTTP answer arrived; the body then holds
// the client's error text, so a failure message that prints the body shows the cause.
struct Answer {
    int status;
    std::string body;
    httplib::Headers headers;

    // Throws when the body is not JSON, as with the text of an answer that never came.
    json Json() const { return json::parse(body); }
};

// A request as a test sends it: the token and the Host are the right ones
// unless a case says otherwise.
struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::optional<std::string> token;  // the token header's value; nullopt: none
    std::optional<std::string> host;   // the Host header; nullopt: the server's address
};

// A panel on `backend`, serving on its own thread for as long as it lives.
class RunningPanel {
public:
    // Port 0 lets the system choose a free port, which server_.port() then tells. The server is
    // declared before the thread and so is complete when the thread calls Serve; the two members
    // must keep that order.
    explicit RunningPanel(const std::string &backend, const std::string &resource = "")
        : server_(panel::PanelOptions{{backend, resource}, "127.0.0.1", 0}), thread_([this] { server_.Serve(); }) {}

    // Stop lets Serve return, without which join would wait forever. The thread has to be joined
    // before the members go, since destroying a joinable std::thread ends the program.
    ~RunningPanel() {
        server_.Stop();
        thread_.join();
    }

    panel::PanelServer &server() { return server_; }

    // Sends `request`; the token is the server's own unless the request names one.
    Answer Send(const Request &request) {
        // Each request gets a client of its own, so no connection is carried over from one request
        // to the next.
        httplib::Client client("127.0.0.1", server_.port());
        httplib::Headers headers;
        // Without a Host here, cpp-httplib fills in the address and port it connects to.
        if (request.host) headers.emplace("Host", *request.host);
        // No token is added at this point: nullopt sends the request without the header. Post
        // below is what passes the server's own token.
        if (request.token) headers.emplace(panel::kTokenHeader, *request.token);
        // A method other than GET and POST goes out as OPTIONS, without a body.
        httplib::Result result = request.method == "GET" ? client.Get(request.path, headers)
                                 : request.method == "POST"
                                     ? client.Post(request.path, headers, request.body, "application/json")
                                     : client.Options(request.path, headers);
        if (!result) return {0, "no answer: " + httplib::to_string(result.error()), {}};
        return {result->status, result->body, result->headers};
    }

    // Sent without a token, since reading needs none.
    Answer Get(const std::string &path) { return Send({"GET", path, "", std::nullopt, std::nullopt}); }

    Answer Post(const std::string &path, const json &body) {
        return Send({"POST", path, body.dump(), server_.token(), std::nullopt});
    }

    // The lines of the traffic after line `after`.
    std::vector<std::string> TrafficAfter(unsigned long long after) {
        // A test notes traffic().Last() before a request and passes it here to get just the lines
        // that the request caused.
        std::vector<std::string> lines;
        for (const auto &line : server_.connection().traffic().After(after)) lines.push_back(line.text);
        return lines;
    }

private:
    panel::PanelServer server_;
    std::thread thread_;
};

// The simulated VQ4220 at power-on, pauses skipped, a panel on it; at the end
// the instrument must have refused nothing it was sent.
class PanelApi : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the panel is built, so that opening the session does not sleep. The
        // instrument is reset first too, so that the panel meets it at power-on.
        timing::SetDelayHandler([](double) {});
        Instrument().Reset();
        panel_ = std::make_unique<RunningPanel>("@sim");
    }

    void TearDown() override {
        // The panel goes first: its destructor joins the server's thread, so no request is still
        // at work on the instrument when its errors are read.
        panel_.reset();
        EXPECT_THAT(Instrument().errors(), IsEmpty());
        timing::SetDelayHandler(nullptr);
    }

    // The test reads the instrument here directly and not through the panel, so it can compare
    // what the instrument holds with what the API reports.
    static sim::Instrument &Instrument() { return visa::SimulatedInstrument(sim::Model::VQ4220); }

    RunningPanel &panel() { return *panel_; }

    // Expects the instrument at power-on and no command but queries in the
    // traffic after line `after`.
    void ExpectNothingSent(unsigned long long after, const std::string &what) {
        // The comparison is with default states, so this helper fits only tests that have not
        // changed a channel or a store before the refused request.
        EXPECT_EQ(Instrument().channel(1), sim::Channel{}) << what;
        EXPECT_EQ(Instrument().channel(2), sim::Channel{}) << what;
        for (int memory = sim::kFirstStore; memory <= sim::kLastStore; ++memory) {
            EXPECT_EQ(Instrument().store(memory), sim::Store{}) << what << ": store " << memory;
        }
        for (const std::string &line : panel().TrafficAfter(after)) {
            // Lines that start with "-> " are what the panel sent. Queries are allowed because
            // some refusals depend on the instrument, such as a duty given for a channel that
            // turns out to play a sine.
            if (line.rfind("-> ", 0) == 0) {
                EXPECT_THAT(line, HasSubstr("?")) << what << ": only queries are sent";
            }
        }
    }

private:
    std::unique_ptr<RunningPanel> panel_;
};

// One code to a line, each `step` above the one before and wrapped into -8192 to 8191. With step 3
// the codes start at -8192, -8189, -8186; at i = 5462 the product 16386 wraps to 2, which gives
// -8190. The largest product has to fit an int.
std::string Codes(int count, int step) {
    std::ostringstream file;
    for (int i = 0; i < count; ++i) file << (i * step) % 16384 - 8192 << '\n';
    return file.str();
}

// A channel's answer without the modes beside its settings.
json Settings(json channel) {
    // The modes are checked to be marked as sent, then dropped from this function's own copy, so
    // that the caller's answer keeps them.
    EXPECT_EQ(channel["modes"]["source"], "sent") << channel;
    channel.erase("modes");
    return channel;
}

TEST_F(PanelApi, SettingsReachTheInstrumentAndComeBackAsItReadsThem) {
    // The body mixes the forms a value may take: text with an SI prefix, a plain number, text with
    // a unit, and a boolean. "1.5k" must come back as 1500 and "500m" as 0.5.
    const Answer change = panel().Post("/api/instruments/SIM0001/channels/1", {{"wave", "square"},
                                                                               {"frequency", "1.5k"},
                                                                               {"amplitude", 2},
                                                                               {"offset", "500m"},
                                                                               {"duty", "25 %"},
                                                                               {"output", true}});
    ASSERT_EQ(change.status, 200) << change.body;
    // The phase was not sent but is expected, because the answer is read from the instrument and
    // shows what a square has.
    const json square = json::parse(R"({"channel":1,"wave":"square","frequency":1500,"amplitude":2,"offset":0.5,
        "phase":0,"duty":25,"output":true})");
    EXPECT_EQ(Settings(change.Json()), square) << "the answer is the channel read back, in the shape it is sent";
    EXPECT_EQ(Instrument().channel(1).wave.type, "SQUARE");
    EXPECT_EQ(Instrument().channel(1).wave.frequency, 1500.0);
    EXPECT_EQ(Instrument().channel(1).output, "ON");
    // This path names no instrument and reaches the same one. The body now holds a channel key as
    // well, which is taken because it agrees with the path.
    EXPECT_EQ(Settings(panel().Post("/api/channels/1", square).Json()), square)
        << "a read-back sent back changes nothing";

    const Answer pulse = panel().Post("/api/channels/2", {{"wave", "pulse"}, {"delay", "10us"}, {"duty", 30}});
    ASSERT_EQ(pulse.status, 200) << pulse.body;
    EXPECT_EQ(Instrument().channel(2).wave.delay, 10e-6);
    // A pulse shows a delay and no phase. Whole objects are compared, so a key too many fails as
    // surely as one missing.
    EXPECT_EQ(Settings(pulse.Json()),
              json::parse(R"({"channel":2,"wave":"pulse","frequency":1000,"amplitude":4,"offset":0,
        "duty":30,"delay":1e-5,"output":false})"));

    // Each wave shows its own keys and no others, as the shared table has them.
    const json table = DataTable("readback_keys.json");
    for (const auto &[wave, keys] : table["waves"].items()) {
        // ordered_json keeps the keys in the order of the body, where plain json would sort them
        // by name. The order is part of what is compared.
        const auto channel = nlohmann::ordered_json::parse(panel().Post("/api/channels/2", {{"wave", wave}}).body);
        std::vector<std::string> shown;
        for (const auto &item : channel.items()) shown.push_back(item.key());
        // Channel and wave come first, output and modes last, with the wave's own keys from the
        // table in between.
        std::vector<std::string> expected = {"channel", "wave"};
        for (const json &key : keys) expected.push_back(key);
        expected.insert(expected.end(), {"output", "modes"});
        EXPECT_EQ(shown, expected) << wave;
    }
    EXPECT_EQ(table["always"], json({"channel", "wave", "output"}));
    // The channel is left on dc, so the next request, which names no wave, is judged by the wave
    // playing and refused. The one after it gives the same settings together with the wave and is
    // taken.
    ASSERT_EQ(panel().Post("/api/channels/2", {{"wave", "dc"}}).status, 200);
    ASSERT_EQ(panel().Post("/api/channels/2", {{"stdev", "100m"}, {"mean", "-0.5"}}).status, 400)
        << "channel 2 plays dc now";
    const Answer noise = panel().Post("/api/channels/2", {{"wave", "noise"}, {"stdev", "100m"}, {"mean", "-0.5"}});
    EXPECT_EQ(noise.Json()["stdev"], 0.1) << noise.body;
    EXPECT_EQ(noise.Json()["mean"], -0.5);

    const Answer old =
        panel().Post("/api/channels/2", {{"wave", "sine"}, {"freq", "2k"}, {"amp", 1}, {"output", "on"}});
    ASSERT_EQ(old.status, 200) << "the 1.0 keys are taken: " << old.body;
    // The short keys are accepted in the request, but the answer uses the long names.
    EXPECT_EQ(old.Json()["frequency"], 2000);
    EXPECT_EQ(old.Json()["amplitude"], 1);
    EXPECT_EQ(old.Json()["output"], true);

    const json both = panel().Get("/api/channels").Json();
    // The changes made to channel 2 in the meantime must have left channel 1 as it was.
    EXPECT_EQ(Settings(both[0]), square);
    EXPECT_EQ(both[1], old.Json());
    EXPECT_EQ(panel().Get("/api/instruments/SIM0001/channels/2").Json(), old.Json());
}

TEST_F(PanelApi, ModesAndTriggersReachTheInstrument) {
    struct Case {
        const char *path;
        json body;
        // Looks at the simulated channel itself after the request, so a panel that merely echoed
        // its input would fail.
        std::function<bool(const sim::Channel &)> reached;
    };
    // The rows run in order on one instrument. Each trigger row depends on the sweep or burst row
    // before it, which switches that mode on with the manual source; a count of 1 then shows that
    // one trigger arrived.
    const Case cases[] = {
        {"/api/channels/1/modulation",
         {{"type", "fm"}, {"frequency", "200"}, {"deviation", "5k"}},
         [](const sim::Channel &c) {
             return c.modulation.state == "ON" && c.modulation.type == "FM" &&
                    c.modulation.frequency_deviation == 5000.0 && c.modulation.frequency == 200.0;
         }},
        {"/api/channels/1/modulation",
         {{"type", "off"}},
         [](const sim::Channel &c) { return c.modulation.state == "OFF"; }},
        {"/api/channels/2/sweep",
         {{"start", "1k"}, {"stop", "20k"}, {"time", "2"}, {"law", "log"}, {"source", "manual"}},
         [](const sim::Channel &c) {
             return c.sweep.state == "ON" && c.sweep.start == 1000.0 && c.sweep.stop == 20000.0 &&
                    c.sweep.mode == "LOG" && c.sweep.source == "MAN";
         }},
        {"/api/channels/2/trigger",
         {{"mode", "sweep"}},
         [](const sim::Channel &c) { return c.sweep.manual_triggers == 1; }},
        {"/api/channels/1/burst",
         {{"kind", "ncycle"}, {"cycles", 5}, {"period", "20m"}, {"source", "man"}},
         [](const sim::Channel &c) {
             return c.burst.state == "ON" && c.burst.cycles == 5 && c.burst.period == 0.02 && c.burst.source == "MAN";
         }},
        {"/api/channels/1/trigger",
         {{"mode", "burst"}},
         [](const sim::Channel &c) { return c.burst.manual_triggers == 1; }},
        {"/api/channels/2/arb", {{"index", 52}}, [](const sim::Channel &c) { return c.arb_index == 52; }},
    };
    for (const Case &c : cases) {
        const Answer answer = panel().Post(c.path, c.body);
        ASSERT_EQ(answer.status, 200) << c.path << " " << answer.body;
        // Taken from the path, so a row needs no separate channel number. A path that does not
        // name channel 1 counts as channel 2.
        const int channel = std::string(c.path).find("/channels/1/") != std::string::npos ? 1 : 2;
        EXPECT_TRUE(c.reached(Instrument().channel(channel))) << c.path << " " << c.body.dump();
    }
    // Only the type is given. The other settings in the answer are defaults that the panel sent
    // along with it.
    EXPECT_EQ(panel().Post("/api/channels/2/modulation", {{"type", "pm"}}).Json()["modes"]["modulation"],
              json({{"state", "on"},
                    {"type", "pm"},
                    {"frequency", 100},
                    {"deviation", 100},
                    {"shape", "sine"},
                    {"source", "internal"}}))
        << "the defaults sent are named";
    // A sweep needs no setting at all to be switched on, unlike modulation, which must be given
    // its type.
    EXPECT_EQ(panel().Post("/api/channels/2/sweep", json::object()).Json()["modes"]["sweep"],
              json({{"state", "on"},
                    {"start", 100},
                    {"stop", 10000},
                    {"time", 1},
                    {"source", "internal"},
                    {"trigger_output", false},
                    {"law", "linear"},
                    {"direction", "up"}}))
        << "what is not given takes the command line's defaults";
    // For FSK the answer has a hop frequency and neither deviation nor shape, and hop comes back
    // under its long name.
    const Answer old = panel().Post("/api/channels/1/modulation", {{"type", "fsk"}, {"freq", "10"}, {"hop", "2k"}});
    EXPECT_EQ(
        old.Json()["modes"]["modulation"],
        json({{"state", "on"}, {"type", "fsk"}, {"frequency", 10}, {"hop_frequency", 2000}, {"source", "internal"}}))
        << "the 1.0 keys are taken: " << old.body;
    EXPECT_EQ(Instrument().channel(1).modulation.type, "FSK");
}

// The commands of the traffic after line `after`, as --trace writes them.
std::vector<std::string> Commands(const std::vector<std::string> &traffic) {
    // Drops replies and queries. Of -> "C1:BSWV?\r" and -> "C1:OUTP ON\r" only the second is kept.
    std::vector<std::string> commands;
    for (const std::string &line : traffic) {
        if (line.rfind("-> ", 0) == 0 && line.find('?') == std::string::npos) commands.push_back(line);
    }
    return commands;
}

TEST_F(PanelApi, ModesShowAsSentSwitchOffAndAStorePlays) {
    // The panel knows the modes only from what it has sent itself. Before the first command it
    // must therefore say unknown and not off, even though the simulated instrument has just been
    // reset.
    const json unknown = panel().Get("/api/channels/1").Json()["modes"];
    EXPECT_EQ(unknown, json::parse(R"({"source":"sent","modulation":{"state":"unknown"},"sweep":{"state":"unknown"},
        "burst":{"state":"unknown"}})"))
        << "nothing sent since the session opened";

    struct Case {
        const char *path;
        json on, off;
        // mode is the key to look up under modes, and off_command the single command that
        // switching off may send.
        const char *mode, *off_command;
    };
    // The rows also cover the ways to ask for off: under state, under kind, and in capitals.
    const Case cases[] = {
        {"/api/channels/1/modulation",
         {{"type", "am"}, {"depth", 50}},
         {{"state", "off"}},
         "modulation",
         R"(-> "C1:MDWV STATE,OFF\r")"},
        {"/api/channels/2/sweep",
         {{"start", "1k"}, {"stop", "2k"}},
         {{"state", "off"}},
         "sweep",
         R"(-> "C2:SWWV STATE,OFF\r")"},
        {"/api/channels/1/burst",
         {{"kind", "gated"}, {"polarity", "negative"}},
         {{"kind", "off"}},
         "burst",
         R"(-> "C1:BTWV STATE,OFF\r")"},
        {"/api/channels/2/burst", {{"kind", "ncycle"}}, {{"state", "OFF"}}, "burst", R"(-> "C2:BTWV STATE,OFF\r")"},
    };
    for (const Case &c : cases) {
        const json on = panel().Post(c.path, c.on).Json();
        EXPECT_EQ(on["modes"][c.mode]["state"], "on") << c.path << " " << on;
        // Noted after the mode was switched on, so that what is compared below belongs to
        // switching it off. The whole list is compared, so repeating the mode's settings or
        // sending a second command would fail.
        const unsigned long long before = panel().server().connection().traffic().Last();
        const Answer off = panel().Post(c.path, c.off);
        ASSERT_EQ(off.status, 200) << c.path << " " << off.body;
        EXPECT_EQ(off.Json()["modes"][c.mode], json({{"state", "off"}})) << c.path;
        EXPECT_EQ(Commands(panel().TrafficAfter(before)), std::vector<std::string>{c.off_command}) << c.path;
    }
    EXPECT_EQ(Instrument().channel(1).burst.state, "OFF");
    EXPECT_EQ(Instrument().channel(2).sweep.state, "OFF");
    const json gated = panel().Post("/api/channels/1/burst", {{"kind", "gated"}, {"polarity", "negative"}}).Json();
    // The answer for a gated burst shows neither cycles nor period. The phase was not given and
    // appears with the value sent by default.
    EXPECT_EQ(gated["modes"]["burst"],
              json({{"state", "on"}, {"kind", "gated"}, {"phase", 0}, {"polarity", "negative"}}));

    const unsigned long long before_play = panel().server().connection().traffic().Last();
    const Answer played = panel().Post("/api/channels/2/play", {{"store", 3}});
    ASSERT_EQ(played.status, 200) << played.body;
    // Store 3 has the waveform index 49 + 3 = 52. The index goes out before the switch to ARB, so
    // the channel changes over with the right waveform already selected.
    EXPECT_EQ(Commands(panel().TrafficAfter(before_play)),
              (std::vector<std::string>{R"(-> "C2:ARWV INDEX,52\r")", R"(-> "C2:BSWV WVTP,ARB\r")"}));
    EXPECT_EQ(played.Json()["wave"], "arb");

    const unsigned long long before_delay = panel().server().connection().traffic().Last();
    ASSERT_EQ(panel().Post("/api/channels/1", {{"wave", "pulse"}, {"delay", "2m"}, {"output", true}}).status, 200);
    const std::vector<std::string> sent = Commands(panel().TrafficAfter(before_delay));
    // The three commands are the wave, the delay and the output, in this order, so the channel
    // comes on with its pulse already set. The size is asserted because the lines below index the
    // list.
    ASSERT_EQ(sent.size(), 3u) << ::testing::PrintToString(sent);
    EXPECT_THAT(sent[1], StartsWith(R"(-> "C1:BSWV DLY,0.002)")) << "the delay before the output";
    EXPECT_EQ(sent[2], R"(-> "C1:OUTP ON\r")");
}

TEST_F(PanelApi, UploadsFilesAndShapesAndDownloadsThemBack) {
    // The first line is no number and becomes the header. The 16384 codes after it fill a store
    // exactly, so nothing is resampled.
    const std::string file = "value\n" + Codes(16384, 3);
    const Answer preview = panel().Post("/api/waveforms/preview", {{"file", file}, {"filename", "ramp.csv"}});
    ASSERT_EQ(preview.status, 200) << preview.body;
    EXPECT_EQ(preview.Json()["header"], "value");
    EXPECT_EQ(Instrument().store(52), sim::Store{}) << "a preview sends nothing";

    const Answer stored = panel().Post(
        "/api/stores/3", {{"file", file}, {"filename", "ramp.csv"}, {"frequency", "2k"}, {"amplitude", "2"}});
    ASSERT_EQ(stored.status, 200) << stored.body;
    EXPECT_EQ(stored.Json(), json::parse(R"({"store":3,"name":"ramp","points":16384,"points_read":16384,
        "resampled":false,"header":"value"})"));
    // No name was given, so the store takes the file's name without its extension.
    EXPECT_EQ(Instrument().store(52).name, "ramp");
    EXPECT_EQ(Instrument().store(52).frequency, 2000.0);

    const Answer downloaded = panel().Get("/api/stores/3");
    ASSERT_EQ(downloaded.status, 200) << downloaded.body;
    // The preview's samples are computed from the file and these are read from the instrument, so
    // their equality shows that the codes survive the way there and back.
    EXPECT_EQ(downloaded.Json()["samples"], preview.Json()["samples"]);
    EXPECT_EQ(downloaded.Json()["name"], "ramp");
    EXPECT_EQ(downloaded.Json()["frequency"], 2000);
    EXPECT_EQ(downloaded.Json()["amplitude"], 2);
    // The first code is -8192 and the amplitude 2 V: 0 + -8192 / 8191 * 2 / 2 is about -1.000122
    // V. The divisor is 8191, so the lowest code lies a little below -1 V.
    EXPECT_NEAR(downloaded.Json()["volts"][0].get<double>(), -8192.0 / 8191.0, 1e-12)
        << "the volts as the driver scales them: offset + code / 8191 * amplitude / 2";

    const Answer csv = panel().Get("/api/stores/3/file");
    ASSERT_EQ(csv.status, 200);
    // The download is read with the same reader as waveform files, so a file saved from the panel
    // can be loaded again with the same codes.
    std::istringstream written(csv.body);
    const front::WaveformFile read_back = front::ReadWaveformFile(written, std::nullopt, VQ4210_ARB_POINTS);
    EXPECT_EQ(json(read_back.codes), preview.Json()["samples"]) << "the file is the CLI's download format";
    EXPECT_EQ(csv.headers.find("Content-Disposition")->second, "attachment; filename=\"store-3-codes.csv\"");
    // Thirty characters cover the header, two whole rows and the start of the third. The codes
    // rise by 3, the step the file was made with.
    EXPECT_EQ(csv.body.substr(0, 30), "point,value\n0,-8192\n1,-8189\n2,");
    const Answer volts = panel().Get("/api/stores/3/file?volts=1");
    // Cut after seven decimals, so the check does not depend on how many digits the file writes.
    EXPECT_EQ(volts.body.substr(0, 24), "point,volts\n0,-1.0001220") << "volts from the store's amplitude, 2 V";
    EXPECT_EQ(volts.headers.find("Content-Disposition")->second, "attachment; filename=\"store-3-volts.csv\"")
        << "each download under its own name";

    // Two cycles over 16384 points make 8192 points a period, and a duty of 25 % makes 2048 of
    // them high: points 0 to 2047. The low level is -8191, the mirror of the high one, and not the
    // lowest code.
    const Answer shape = panel().Post("/api/stores/4", {{"shape", "square"}, {"duty", "25"}, {"cycles", "2"}});
    ASSERT_EQ(shape.status, 200) << shape.body;
    EXPECT_EQ(shape.Json()["name"], "square");
    const json codes = panel().Get("/api/stores/4").Json()["samples"];
    EXPECT_EQ(codes[0], 8191);
    EXPECT_EQ(codes[2047], 8191);
    EXPECT_EQ(codes[2048], -8191) << "a quarter of each of the two periods is high";

    // Three rows of time and volts, separated by semicolons. With an amplitude of 2 V the range is
    // -1 V to 1 V, and both ends are accepted. points_read counts the rows of the file, not the
    // points of the store.
    const Answer resampled = panel().Post(
        "/api/stores/5", {{"file", "0;0\n1e-3;1\n3e-3;-1\n"}, {"volts", true}, {"amp", "2"}, {"freq", "1k"}});
    ASSERT_EQ(resampled.status, 200) << resampled.body;
    EXPECT_EQ(resampled.Json()["resampled"], true);
    EXPECT_EQ(resampled.Json()["points_read"], 3);
}

TEST_F(PanelApi, StatusIdentityAndTrafficAreRead) {
    const json status = panel().Get("/api/status").Json();
    EXPECT_EQ(status["connected"], true);
    EXPECT_EQ(status["error"], nullptr);
    EXPECT_EQ(status["identity"]["model"], "VQ4220");
    EXPECT_EQ(panel().Get("/api/identity").Json(), status["identity"]);
    // The status gives the number of the latest traffic line, so asking for the lines after it
    // returns what the next request causes.
    const unsigned long long before = status["traffic"];
    ASSERT_EQ(panel().Post("/api/channels/1", {{"freq", "2k"}}).status, 200);
    const json traffic = panel().Get("/api/traffic?after=" + std::to_string(before)).Json();
    ASSERT_FALSE(traffic["lines"].empty());
    EXPECT_EQ(traffic["lines"][0]["number"], before + 1);
    std::vector<std::string> texts;
    for (const json &line : traffic["lines"]) texts.push_back(line["text"]);
    EXPECT_THAT(texts, ::testing::Contains(R"(-> "C1:BSWV FRQ,2000.000000\r")"));
    // The lines are numbered without gaps, so the last number is the old one plus the count of new
    // lines.
    EXPECT_EQ(traffic["last"], before + texts.size());
    for (const std::string &text : texts) {
        EXPECT_THAT(text, ::testing::Not(HasSubstr(panel().server().token()))) << "the token stays out of the traffic";
    }
}

TEST_F(PanelApi, RefusedRequestsSayWhyAndSendNothing) {
    struct Case {
        Request request;
        int status;
        // A part that must occur in the error text, not the whole text.
        std::string message;
    };
    const std::string token = panel().server().token();
    const std::string port = std::to_string(panel().server().port());
    // Right in length and different in the first character alone. Choosing between a and b makes
    // sure that it differs whatever the token starts with.
    std::string wrong_token = token;
    wrong_token[0] = wrong_token[0] == 'a' ? 'b' : 'a';
    const auto post = [&](const std::string &path, const std::string &body) {
        return Request{"POST", path, body, token, std::nullopt};
    };
    // The cases share one instrument, which has to stay at power-on throughout. A request that was
    // taken by mistake would fail its own row and also the state check of the rows after it.
    const Case cases[] = {
        {post("/api/channels/1", "{\"freq\":"), 400, "malformed JSON: "},
        {post("/api/channels/1", "[1]"), 400, "the body must be a JSON object, not array"},
        {post("/api/channels/1", R"({"frequence":"1k"})"), 400,
         "unknown key frequence; this request takes channel, wave, output, frequency, freq, amplitude, amp, stdev, "
         "offset, mean, phase, delay, duty, symmetry"},
        {post("/api/channels/1", R"({"frequency":"1k","freq":"2k"})"), 400,
         "frequency and freq are the same setting; give one of them"},
        {post("/api/channels/1", R"({"channel":2,"frequency":"1k"})"), 400,
         "channel 2 refused: the path names channel 1"},
        {post("/api/channels/1", R"({"stdev":"1"})"), 400,
         "stdev 1 refused: channel 1 plays a sine, which has no stdev"},
        {post("/api/channels/1", R"({"wave":"square","symmetry":30})"), 400,
         "symmetry 30 refused: a square has no symmetry"},
        {post("/api/channels/1", R"({"wave":"noise","amplitude":1})"), 400,
         "amplitude 1 refused: a noise has no amplitude"},
        {post("/api/instruments/SIM0009/channels/1", R"({"frequency":"1k"})"), 404,
         "no instrument SIM0009 in this panel; it serves SIM0001"},
        {post("/api/channels/1", R"({"freq":null})"), 400, "the value of freq must be a string or a number, not null"},
        {post("/api/channels/1", R"({"freq":{"a":[[1]]}})"), 400, "the body nests deeper than an object of values"},
        {post("/api/channels/1", R"({"freq":1e999})"), 400,
         "freq 1e999 refused: a number must be from -1.8e308 to 1.8e308"},
        {post("/api/stores/1", R"({"shape":"sine","offset":-2E+400})"), 400,
         "offset -2E+400 refused: a number must be from -1.8e308 to 1.8e308"},
        {post("/api/channels/1", R"({"freq":[1e999]})"), 400,
         "the value of freq must be a string or a number, not array"},
        {post("/api/channels/1", "1e999"), 400, "the body must be a JSON object, not number"},
        {post("/api/channels/1", std::string("{\"freq\":\"2k\"}\0{", 15)), 400,
         "malformed JSON: the body holds a zero byte"},
        {post("/api/channels/1", "{}"), 400, "nothing to set; give at least one of wave, frequency"},
        {post("/api/channels/1", R"({"freq":"60M"})"), 400,
         "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum"},
        {post("/api/channels/1", R"({"freq":"1q"})"), 400,
         "freq 1q refused: not a finite number with an optional SI prefix (p n u m k M G) and unit Hz"},
        {post("/api/channels/1", R"({"wave":"square","duty":10})"), 400, "duty 10 % refused: from 20 % to 80 %"},
        {post("/api/channels/2", R"({"duty":"50"})"), 400,
         "duty 50 refused: channel 2 plays a sine, which has no duty"},
        {post("/api/channels/1", R"({"wave":"triangle"})"), 400,
         "wave triangle refused: not one of sine, square, ramp, pulse, noise, arb, dc"},
        {post("/api/channels/1", R"({"wave":"dc","freq":"1k"})"), 400, "freq 1k refused: a dc has no frequency"},
        {post("/api/channels/3", R"({"freq":"1k"})"), 400, "channel 3 refused: the channel must be 1 or 2"},
        {post("/api/channels/1/modulation", R"({"type":"fm","depth":50})"), 400,
         "depth 50 refused: fm modulation has no such setting"},
        {post("/api/channels/1/sweep", R"({"state":"on"})"), 400,
         "state on refused: a mode is switched on by its settings; state takes off"},
        {post("/api/channels/1/sweep", R"({"state":"off","start":"1k"})"), 400, "state off takes no other setting"},
        {post("/api/channels/1/burst", R"({"kind":"off","cycles":2})"), 400, "kind off takes no other setting"},
        {post("/api/channels/1/play", R"({"store":11})"), 400, "store 11 refused: a whole number from 1 to 10"},
        {post("/api/channels/1/modulation", R"({"freq":"1k"})"), 400,
         "type is required: one of off, am, dsbam, ask, fm, fsk, pm"},
        {post("/api/channels/1/sweep", R"({"time":"0"})"), 400, "time 0 s refused: from 1 ms to 500 s"},
        {post("/api/channels/1/burst", R"({"kind":"ncycle","cycles":0})"), 400,
         "cycles 0 refused: a whole number from 1 to 50000"},
        {post("/api/channels/1/burst", R"({"kind":"gated","cycles":3})"), 400,
         "cycles 3 refused: gated burst has no such setting"},
        {post("/api/channels/2/trigger", R"({"mode":"both"})"), 400, "mode both refused: not one of sweep, burst"},
        {post("/api/channels/1/arb", R"({"index":60})"), 400,
         "index 60 refused: the waveform index must be from 2 to 59"},
        {post("/api/stores/11", R"({"shape":"sine"})"), 400, "store 11 refused: a whole number from 1 to 10"},
        {post("/api/stores/1", R"({"file":"1\n2\n9000\n","filename":"w.csv"})"), 400,
         "file w.csv refused: line 3: 9000 is outside the samples -8192 to 8191"},
        {post("/api/stores/1", R"({"file":"0\n3\n","volts":true,"amp":"2"})"), 400,
         "file upload.csv refused: line 2: 3 V is outside the store's range, from -1 V to 1 V"},
        {post("/api/stores/1", R"({"shape":"sine","file":"1\n2\n"})"), 400, "give either file"},
        {post("/api/stores/1", R"({"shape":"sine","duty":"30"})"), 400,
         "duty 30 refused: a sine shape has no such parameter"},
        {post("/api/stores/1", R"({"shape":"sine","name":"a,b"})"), 400,
         "name \"a,b\" refused: a store name cannot hold a comma, a control character or the text WAVEDATA"},
        {post("/api/stores/1", R"({"shape":"sine","name":"WaveData"})"), 400,
         "name \"WaveData\" refused: a store name cannot hold a comma, a control character or the text WAVEDATA"},
        {post("/api/stores/1", R"({"file":"1\n2\n","filename":"a,b.csv"})"), 400,
         "the name \"a,b\" of file a,b.csv refused: a store name cannot hold a comma, a control character or the text "
         "WAVEDATA; give "
         "another with name"},
        {post("/api/stores/1", R"({"shape":"sine","freq":"60M"})"), 400,
         "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum"},
        {post("/api/connection", R"({"now":true})"), 400, "unknown key now; this request takes none"},
        {{"POST", "/api/channels/1", R"({"freq":"2k"})", std::nullopt, std::nullopt},
         403,
         "a request that changes something needs the panel's token in X-Panel-Token"},
        {{"POST", "/api/channels/1", R"({"freq":"2k"})", wrong_token, std::nullopt}, 403, "needs the panel's token"},
        {{"POST", "/api/channels/1", R"({"freq":"2k"})", token.substr(1), std::nullopt},
         403,
         "needs the panel's token"},
        {{"POST", "/api/stores/1", std::string(panel::kMaxBody + 1, ' '), token, std::nullopt},
         413,
         "the body is larger than 67108864 bytes, the most the panel takes"},
        {{"POST", "/api/channels/1", R"({"freq":"2k"})", token, "evil.example:" + port},
         421,
         "the Host \"evil.example:" + port + "\" is not this panel's address"},
        {{"POST", "/api/channels/1", R"({"freq":"2k"})", token, "127.0.0.1:1"}, 421, "is not this panel's address"},
        {{"GET", "/api/status", "", std::nullopt, "rebound.example:" + port}, 421, "is not this panel's address"},
        {{"GET", "/", "", std::nullopt, "127.0.0.2:" + port}, 421, "is not this panel's address"},
        {{"OPTIONS", "/api/channels/1", "", std::nullopt, std::nullopt}, 403, "needs the panel's token"},
        {{"GET", "/api/nothing", "", std::nullopt, std::nullopt}, 404, "no such route: GET /api/nothing"},
        {{"GET", "/api/traffic?after=x", "", std::nullopt, std::nullopt}, 400, "after x refused: not a line number"},
        {{"GET", "/api/stores/1/file?volts=2", "", std::nullopt, std::nullopt}, 400, "volts 2 refused: 0 or 1"},
    };
    for (const Case &c : cases) {
        // Cut to 60 characters because one case has a body of more than 64 MiB.
        const std::string what = c.request.method + " " + c.request.path + " " + c.request.body.substr(0, 60);
        const unsigned long long before = panel().server().connection().traffic().Last();
        const Answer answer = panel().Send(c.request);
        EXPECT_EQ(answer.status, c.status) << what << ": " << answer.body;
        // Parsed once under this check, so that an answer that is not JSON is reported with the
        // request that caused it.
        ASSERT_NO_THROW(answer.Json()) << what << ": " << answer.body;
        const json error = answer.Json();
        EXPECT_THAT(error["error"].get<std::string>(), HasSubstr(c.message)) << what;
        EXPECT_EQ(error["http_status"], c.status) << what;
        EXPECT_EQ(error["http_text"], panel::StatusText(c.status)) << what;
        // Both keys must be there even when the panel refuses a request by itself, before any
        // driver call has given a status.
        EXPECT_TRUE(error.contains("status") && error.contains("status_name")) << what;
        ExpectNothingSent(before, what);
    }
}

// A socket connected to the panel's loopback port; a failure fails the test.
int ConnectToPanel(int port) {
    // A plain socket, because the tests decide when each byte goes out and when nothing does,
    // which an HTTP client does not allow. A failed connection is recorded and the descriptor
    // returned all the same; the caller owns it and closes it.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot connect to the panel";
    }
    return socket;
}

// A POST on a connection of its own whose body is sent in two halves, so that
// the server holds it, half received, until the test sends the rest.
class HalfSentPost {
public:
    HalfSentPost(int port, const std::string &token, const std::string &path, std::string body)
        : body_(std::move(body)), socket_(ConnectToPanel(port)) {
        // Content-Length announces the whole body but only half follows, so the server has to go
        // on waiting. Connection: close makes the server end the connection after its answer,
        // which Finish needs to know where the answer stops. The text is taken from body_, as the
        // parameter has been moved from.
        SendAll("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + panel::kTokenHeader +
                ": " + token + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body_.size()) +
                "\r\nConnection: close\r\n\r\n" + body_.substr(0, body_.size() / 2));
    }
    ~HalfSentPost() { ::close(socket_); }
    // A copy would close the same descriptor a second time.
    HalfSentPost(const HalfSentPost &) = delete;
    HalfSentPost &operator=(const HalfSentPost &) = delete;

    // Sends the rest of the body; the status of the answer.
    int Finish() {
        // Starts where the constructor stopped, with the same rounding: a body of 7 bytes goes out
        // as 3 and then 4.
        SendAll(body_.substr(body_.size() / 2));
        std::string answer;
        char buffer[65536];
        // Ends when the server closes the connection, which gives 0, or on an error, which gives a
        // negative count.
        for (ssize_t got; (got = ::recv(socket_, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        // The status starts after the nine characters of "HTTP/1.1 ", and atoi stops at the blank
        // behind it. Anything else, an empty answer included, gives 0, which no test expects.
        return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
    }

private:
    void SendAll(const std::string &bytes) {
        // send may take fewer bytes than it is offered, so the rest is offered again until all are
        // gone. MSG_NOSIGNAL turns a connection closed by the server into an error here, where
        // SIGPIPE would end the whole test program.
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t now = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (now <= 0) {
                ADD_FAILURE() << "the panel took " << sent << " of " << bytes.size() << " bytes";
                return;
            }
            sent += static_cast<std::size_t>(now);
        }
    }

    std::string body_;
    int socket_;
};

TEST_F(PanelApi, LargeBodiesAreTakenTwoAtATimeAndNoneBeyondTheLargestSize) {
    const int port = panel().server().port();
    const std::string token = panel().server().token();
    // dump writes each line break of the file as two characters, so the body is longer than the
    // file itself.
    const std::string large = json({{"file", Codes(200000, 7)}}).dump();
    // A body that is not over this bound would not be counted as large, and the loop that waits
    // for the count below would never end.
    ASSERT_GT(large.size(), panel::kLargeBody);
    std::vector<std::unique_ptr<HalfSentPost>> held;
    for (int i = 0; i < panel::kLargeBodiesAtOnce; ++i) {
        held.push_back(std::make_unique<HalfSentPost>(port, token, "/api/waveforms/preview", large));
    }
    // The server counts a large body on its own threads, some time after the bytes were sent. The
    // third request may go only when both places are surely taken.
    while (panel().server().LargeBodiesInFlight() < panel::kLargeBodiesAtOnce) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const unsigned long long before = panel().server().connection().traffic().Last();
    // This request is complete and valid, as its success further down shows. Only the two bodies
    // still in flight stand against it.
    const Answer third = panel().Send({"POST", "/api/stores/1", large, token, std::nullopt});
    EXPECT_EQ(third.status, 503) << third.body;
    EXPECT_EQ(third.Json()["error"],
              "the panel is taking 2 bodies over 1048576 bytes already; send this one again when one of them is done");
    EXPECT_EQ(third.Json()["http_text"], "Service Unavailable");
    EXPECT_EQ(third.headers.find("Retry-After")->second, "1");
    ExpectNothingSent(before, "a third large body");
    EXPECT_EQ(panel().Post("/api/channels/1", {{"freq", "2k"}}).status, 200) << "small bodies are not held back";

    for (const auto &post : held) EXPECT_EQ(post->Finish(), 200) << "the two held bodies are answered";
    // Each answered request must have given its place back, or later large bodies would be refused
    // for good.
    EXPECT_EQ(panel().server().LargeBodiesInFlight(), 0);
    const Answer later = panel().Send({"POST", "/api/stores/1", large, token, std::nullopt});
    EXPECT_EQ(later.status, 200) << later.body;
    // The file holds far more points than the 16384 of a store and is taken all the same; the
    // answer counts the points of the file.
    EXPECT_EQ(later.Json()["points_read"], 200000);

    // A body of unknown length (chunked) is bounded as one whose length is given.
    httplib::Client client("127.0.0.1", port);
    const std::string chunk(1 << 20, ' ');
    // This form of Post takes a function that supplies the body and no length, so the server
    // learns the size only while it reads.
    const httplib::Result chunked = client.Post(
        "/api/stores/2", {{panel::kTokenHeader, token}},
        [&chunk](std::size_t offset, httplib::DataSink &sink) {
            // Chunks of 1 MiB go out until 64 of them make 67108864 bytes, the most the panel
            // takes. One more byte then puts the body just over the limit and ends it.
            if (offset >= panel::kMaxBody) {
                sink.write(" ", 1);
                sink.done();
            } else {
                sink.write(chunk.data(), chunk.size());
            }
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked) << httplib::to_string(chunked.error());
    EXPECT_EQ(chunked->status, 413) << chunked->body;
    EXPECT_THAT(chunked->body, HasSubstr("the body is larger than 67108864 bytes, the most the panel takes"));
    EXPECT_EQ(Instrument().store(52), sim::Store{});
}

// A connection of the test's own on which it sends `bytes` (maybe none, or
// part of a request) and then nothing, as an idle or a slow client does.
class HeldConnection {
public:
    HeldConnection(int port, const std::string &bytes) : socket_(ConnectToPanel(port)) {
        // These requests are short, so they are expected to go out in one send; a partial one
        // fails the test.
        if (!bytes.empty() && ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) {
            ADD_FAILURE() << "cannot send to the panel";
        }
    }
    ~HeldConnection() { ::close(socket_); }
    HeldConnection(const HeldConnection &) = delete;
    HeldConnection &operator=(const HeldConnection &) = delete;

    // Reads until the server closes the connection, for at most `seconds`;
    // what it sent, or nullopt when it kept the connection open.
    std::optional<std::string> ReadToClose(int seconds) {
        // The timeout holds for each recv, so the wait starts anew whenever bytes arrive.
        const timeval wait{seconds, 0};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string received;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
            // A count of 0 means that the server closed its side in an orderly way. A negative
            // one, which is also what a timeout gives, yields nullopt.
            if (got == 0) return received;
            if (got < 0) return std::nullopt;
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int socket_;
};

std::string StatusRequest(int port, const char *connection) {
    // The blank line at the end completes the request; a caller that wants an unfinished one cuts
    // the text short.
    return "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: " + connection +
           "\r\n\r\n";
}

// Waits until the server holds `count` connections (it accepts them on its own thread).
void AwaitOpenConnections(panel::PanelServer &server, int count) {
    // Ten seconds bound the wait, so a count that never arrives becomes a failure and not a hang.
    // The steady clock is not affected when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.OpenConnections() != count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal assertion in a helper leaves only the helper; the calling test goes on after it.
    ASSERT_EQ(server.OpenConnections(), count);
}

TEST_F(PanelApi, IdleAndSlowConnectionsLeaveRoomAndThoseBeyondTheBoundAreRefused) {
    const int port = panel().server().port();
    std::vector<std::unique_ptr<HeldConnection>> held;
    for (int i = 0; i < 100; ++i) held.push_back(std::make_unique<HeldConnection>(port, ""));
    // Thirty characters end right after the word Host, so the server has a request line and the
    // start of a header and must wait for the rest.
    const std::string half_request = StatusRequest(port, "keep-alive").substr(0, 30);
    for (int i = 0; i < 20; ++i) held.push_back(std::make_unique<HeldConnection>(port, half_request));
    // The 100 silent and the 20 half-sent connections make 120, eight below the bound of 128, so
    // one more request still finds a place.
    AwaitOpenConnections(panel().server(), 120);

    // Answered, not left waiting seconds for a worker (the figure is measured
    // by bench/panel).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(panel().Get("/api/status").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    while (held.size() < std::size_t(panel::kMostConnections)) {
        held.push_back(std::make_unique<HeldConnection>(port, ""));
    }
    // The count has to settle at exactly the bound: the connection of the request above must be
    // gone, and every place must be taken by a held one, before the next request can show a
    // refusal.
    AwaitOpenConnections(panel().server(), panel::kMostConnections);
    // The connection beyond the bound is still accepted and gets an HTTP answer, so the client
    // learns why and when to try again.
    const Answer beyond = panel().Get("/api/status");
    EXPECT_EQ(beyond.status, 503) << beyond.body;
    EXPECT_EQ(beyond.Json()["error"],
              "the panel is serving 128 connections, the most it holds at once; send this again when one of them is "
              "done");
    EXPECT_EQ(beyond.headers.find("Retry-After")->second, "1");

    // Destroying the holders closes their sockets. The server has to notice this for the silent
    // ones and the half-sent ones alike and come back to zero.
    held.clear();
    AwaitOpenConnections(panel().server(), 0);
    EXPECT_EQ(panel().Get("/api/status").status, 200);
}

TEST_F(PanelApi, IdleConnectionsAreClosedAfterTheIdleTime) {
    const int port = panel().server().port();
    HeldConnection silent(port, "");
    HeldConnection kept_alive(port, StatusRequest(port, "keep-alive"));
    // Five seconds more than the idle time, so that a close that comes a little late is not taken
    // for a connection kept open.
    const int wait = static_cast<int>(panel::kIdleSeconds) + 5;
    EXPECT_EQ(silent.ReadToClose(wait), "") << "a connection that sends nothing";
    // This connection has been idle while the first one was waited for, so reading them one after
    // the other does not take twice the idle time.
    const std::optional<std::string> answered = kept_alive.ReadToClose(wait);
    ASSERT_TRUE(answered) << "a kept-alive connection after its answer";
    EXPECT_THAT(*answered, StartsWith("HTTP/1.1 200 OK"));
}

TEST_F(PanelApi, AnswersCarryTheSecurityHeadersAndNoCorsHeaders) {
    // The page, its script and style, an API answer and a 404: the headers belong on errors and
    // static files as well.
    for (const char *path : {"/", "/panel.js", "/panel.css", "/api/status", "/api/nothing"}) {
        const Answer answer = panel().Get(path);
        EXPECT_THAT(answer.headers.find("Content-Security-Policy")->second, StartsWith("default-src 'self'")) << path;
        EXPECT_THAT(answer.headers.find("Content-Security-Policy")->second, HasSubstr("frame-ancestors 'none'"))
            << path;
        EXPECT_EQ(answer.headers.find("X-Content-Type-Options")->second, "nosniff") << path;
        EXPECT_EQ(answer.headers.find("X-Frame-Options")->second, "DENY") << path;
        for (const auto &[name, value] : answer.headers) {
            EXPECT_THAT(name, ::testing::Not(StartsWith("Access-Control"))) << path << " " << name;
        }
    }
    const Answer page = panel().Get("/");
    EXPECT_THAT(page.body, HasSubstr(R"(<script src="/panel.js" defer></script>)"));
    // The whole text is searched, so an address fails the check even in a comment of the page.
    EXPECT_THAT(page.body, ::testing::Not(HasSubstr("http"))) << "the page loads nothing from elsewhere";
    EXPECT_EQ(panel().Get("/panel.js").headers.find("Content-Type")->second, "text/javascript; charset=utf-8");
    const Answer through_name =
        panel().Send({"GET", "/api/status", "", std::nullopt, "localhost:" + std::to_string(panel().server().port())});
    EXPECT_EQ(through_name.status, 200) << "localhost names a loopback address";
}

TEST(PanelInstruments, EachFoundIsServedOnItsOwnSessionOpenedWhenFirstChosen) {
    timing::SetDelayHandler([](double) {});
    visa::SimulatedInstrument(sim::Model::VQ4220).Reset();
    // Given a serial, this selects the VQ4210 that answers as SIM0002, the second of the two
    // listed, which is reset on its own.
    visa::SimulatedInstrument(sim::Model::VQ4210, "SIM0002").Reset();
    const std::string second = "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR";
    {
        // In a block of its own, so that this panel is stopped and destroyed before the pinned one
        // below opens the same instrument.
        RunningPanel panel("@sim:VQ4220,VQ4210");
        const json listed = panel.Get("/api/instruments").Json();
        ASSERT_EQ(listed.size(), 2u) << listed;
        EXPECT_EQ(listed[0]["name"], "SIM0001");
        EXPECT_EQ(listed[0]["identity"]["model"], "VQ4220") << "the first is open from the start";
        // The whole object is compared: before its session is opened there is no identity to show,
        // just the name, the resource and the flag.
        EXPECT_EQ(listed[1], json({{"name", "SIM0002"}, {"resource", second}, {"opened", false}}));

        // This is the first request to name SIM0002, and it opens the session. The list read after
        // it shows the instrument connected.
        const Answer identity = panel.Get("/api/instruments/SIM0002/identity");
        ASSERT_EQ(identity.status, 200) << identity.body;
        EXPECT_EQ(identity.Json()["model"], "VQ4210");
        const json opened = panel.Get("/api/instruments").Json()[1];
        EXPECT_EQ(opened["connected"], true);
        EXPECT_EQ(opened["identity"]["resource"], second);

        ASSERT_EQ(panel.Post("/api/instruments/SIM0002/channels/1", {{"frequency", "2k"}}).status, 200);
        EXPECT_EQ(visa::SimulatedInstrument(sim::Model::VQ4210, "SIM0002").channel(1).wave.frequency, 2000.0);
        // The change went to channel 1 of the other instrument, so this one must still be at
        // power-on.
        EXPECT_EQ(visa::SimulatedInstrument(sim::Model::VQ4220).channel(1), sim::Channel{});
        // 30 MHz is below the VQ4220's 50 MHz and above the VQ4210's 25 MHz, so the refusal shows
        // whose limit was applied.
        const Answer refused = panel.Post("/api/instruments/SIM0002/channels/1", {{"frequency", "30M"}});
        EXPECT_THAT(refused.Json()["error"].get<std::string>(), HasSubstr("the VQ4210's maximum"))
            << "each instrument is checked by its own model";
        const json names = panel.Get("/api/instruments/SIM0002/names").Json();
        EXPECT_EQ(names["model"], "VQ4210");
        EXPECT_EQ(names["codes"]["source"], json({"internal", "external", "manual"}));
        // Store n has the waveform index 49 + n, so store 3 is index 52.
        EXPECT_EQ(names["stores"]["index_base"], 49);
        // The ranges are a list and not an object keyed by name, so the row has to be searched
        // for.
        const auto frequency = std::find_if(names["ranges"].begin(), names["ranges"].end(),
                                            [](const json &range) { return range["key"] == "frequency"; });
        ASSERT_NE(frequency, names["ranges"].end());
        EXPECT_EQ((*frequency)["max"], 25e6) << "the page's ranges are the chosen instrument's";
        ASSERT_EQ(panel.Post("/api/channels/1", {{"frequency", "3k"}}).status, 200);
        EXPECT_EQ(visa::SimulatedInstrument(sim::Model::VQ4220).channel(1).wave.frequency, 3000.0)
            << "the 1.0 routes are the first instrument's";
    }
    RunningPanel pinned("@sim:VQ4220,VQ4210", second);
    const json listed = pinned.Get("/api/instruments").Json();
    ASSERT_EQ(listed.size(), 1u) << "a resource given pins the panel to it: " << listed;
    EXPECT_EQ(listed[0]["identity"]["model"], "VQ4210");
    // The instrument keeps its serial when it is the only one served, and the routes that name no
    // instrument now lead to it.
    EXPECT_EQ(pinned.Get("/api/identity").Json()["serial"], "SIM0002");
    timing::SetDelayHandler(nullptr);
}

// The request that gives `value` to the quantity of a row of checks.json on
// its model's instrument: its path and body.
std::pair<std::string, json> CheckRequest(const json &row, const json &value) {
    // The panel of this test lists the VQ4220 first, so the model of a row decides the serial in
    // the path.
    const std::string base =
        std::string("/api/instruments/") + (row["model"] == "VQ4220" ? "SIM0001" : "SIM0002") + "/channels/1";
    const std::string setting = row["setting"];
    const std::string key = row["key"];
    // Each setting is sent with whatever its request needs besides the value: the wave of the row,
    // the kind of burst or the type of modulation. A sweep needs nothing more. "modulation " has
    // 11 characters, so "modulation fm" leaves fm as the type.
    if (setting == "wave") return {base, {{"wave", row["wave"]}, {key, value}}};
    if (setting == "sweep") return {base + "/sweep", {{key, value}}};
    if (setting == "burst ncycle") return {base + "/burst", {{"kind", "ncycle"}, {key, value}}};
    if (setting.rfind("modulation ", 0) == 0)
        return {base + "/modulation", {{"type", setting.substr(11)}, {key, value}}};
    // What remains is a store number, which stands in the path and not in the body. Text is used
    // as it is, so values that are no number reach the panel too; a number is written in its
    // shortest form.
    const std::string store = value.is_string() ? value.get<std::string>() : front::ShortestText(value.get<double>());
    return {"/api/instruments/SIM0001/stores/" + store, {{"shape", "sine"}}};
}

TEST(PanelTables, TheDriversRefusalsAndAcceptancesOfChecksJson) {
    timing::SetDelayHandler([](double) {});
    RunningPanel panel("@sim:VQ4220,VQ4210");
    const json table = DataTable("checks.json");
    // With an empty table the loops would run no check and the test would pass.
    ASSERT_FALSE(table["quantities"].empty());
    for (const json &row : table["quantities"]) {
        const std::string what = row["quantity"].get<std::string>() + " on the " + row["model"].get<std::string>();
        for (const json &refused : row["refused"]) {
            const auto [path, body] = CheckRequest(row, refused["value"]);
            // Each instrument has a connection and traffic of its own, so the lines must come from
            // the one the request goes to.
            panel::Connection &connection =
                panel.server().instruments().Chosen(row["model"] == "VQ4220" ? "SIM0001" : "SIM0002");
            const unsigned long long before = connection.traffic().Last();
            const Answer answer = panel.Post(path, body);
            EXPECT_EQ(answer.status, 400) << what << " " << body << ": " << answer.body;
            // For a value given as text only the status 400 and the silence on the line are
            // checked. A number must also give the table's reason and the driver's status code,
            // word for word and digit for digit.
            if (!refused["value"].is_string()) {
                EXPECT_EQ(answer.Json()["error"], refused["reason"]) << what;
                EXPECT_EQ(answer.Json()["status"], row["code"]) << what;
            }
            std::vector<std::string> sent;
            for (const auto &line : connection.traffic().After(before)) sent.push_back(line.text);
            EXPECT_THAT(Commands(sent), IsEmpty()) << what << " " << body;
        }
        // Accepted values are really written, and the instruments are not reset in between, so
        // each request has to stand on its own: what it needs besides the value is in its body.
        for (const json &accepted : row["accepted"]) {
            const auto [path, body] = CheckRequest(row, accepted);
            const Answer answer = panel.Post(path, body);
            EXPECT_EQ(answer.status, 200) << what << " " << body << ": " << answer.body;
        }
    }
    timing::SetDelayHandler(nullptr);
}

TEST_F(PanelApi, TheVoltsOfVoltsJsonBecomeTheDriversCodes) {
    const json table = DataTable("volts.json");
    int run = 0;
    for (const json &c : table["cases"]) {
        // The panel's store takes its amplitude and offset as given (4 V and 0 V
        // when not): the cases that derive them from the extremes are the library's.
        if (!c["amplitude"].is_number() || !c["offset"].is_number()) continue;
        std::string file;
        for (const json &volts : c["volts"]) {
            // One voltage to a line. Text from the table goes in unchanged, and numbers are
            // written in their shortest form.
            file += (volts.is_string() ? volts.get<std::string>() : front::ShortestText(volts.get<double>())) + "\n";
        }
        const Answer preview =
            panel().Post("/api/waveforms/preview",
                         {{"file", file}, {"volts", true}, {"amplitude", c["amplitude"]}, {"offset", c["offset"]}});
        ++run;
        // A status other than 0 marks a case the driver refuses. The panel must answer 400, and
        // there are no samples to compare.
        if (c["status"] != 0) {
            EXPECT_EQ(preview.status, 400) << c["about"] << ": " << preview.body;
            continue;
        }
        ASSERT_EQ(preview.status, 200) << c["about"] << ": " << preview.body;
        const json samples = preview.Json()["samples"];
        ASSERT_EQ(samples.size(), table["points"].get<std::size_t>());
        // JSON object keys are text, so the index of each point is turned back into a number.
        for (const auto &[index, code] : c["codes_at"].items())
            EXPECT_EQ(samples[std::stoul(index)], code) << c["about"];
        // The two sums check all points without listing them, beside the few compared one by one.
        // They need 64 bits: 16384 points of -8192 have squares that add up to 2^40, about 1.1e12.
        long long sum = 0, squares = 0;
        for (const json &code : samples) {
            sum += code.get<long long>();
            squares += code.get<long long>() * code.get<long long>();
        }
        EXPECT_EQ(sum, c["codes_sum"].get<long long>()) << c["about"];
        EXPECT_EQ(squares, c["codes_sum_of_squares"].get<long long>()) << c["about"];
    }
    // Skipped cases are not counted, so a table or a filter that leaves fewer than five cases
    // fails here.
    EXPECT_GE(run, 5);
}

TEST(PanelHosts, OnlyTheListeningAddressAndItsPortAreAnswered) {
    struct Case {
        const char *listen;
        const char *host;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1:4210", true},
        {"127.0.0.1", "localhost:4210", true},
        {"127.0.0.1", "127.0.0.1:4211", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.2:4210", false},
        {"127.0.0.1", "LOCALHOST.:4210", false},
        {"127.0.0.1", "evil.example:4210", false},
        {"127.0.0.1", "", false},
        {"127.0.0.1", "127.0.0.1:4210:4210", false},
        {"::1", "[::1]:4210", true},
        {"::1", "[0:0::1]:4210", true},
        {"::1", "localhost:4210", true},
        {"::1", "::1:4210", false},
        {"::1", "[::1]4210", false},
        {"192.0.2.7", "192.0.2.7:4210", true},
        {"192.0.2.7", "localhost:4210", false},
        {"0.0.0.0", "192.0.2.7:4210", true},
        {"0.0.0.0", "[2001:db8::1]:4210", true},
        {"0.0.0.0", "panel.example:4210", false},
        {"0.0.0.0", "localhost:4210", false},
        {"0.0.0.0", "192.0.2.7:80", false},
        {"::", "10.1.2.3:4210", true},
        {"::", "[::1]:4210", true},
        {"::", "a.example:4210", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(panel::HostCheck(c.listen, 4210).Allows(c.host), c.allowed) << c.listen << " " << c.host;
    }
}

TEST(PanelListen, AnIpv6AddressIsServedUnderItsBracketedName) {
    timing::SetDelayHandler([](double) {});
    std::unique_ptr<panel::PanelServer> server;
    // The constructor throws when it cannot listen on the address. On a machine without IPv6 that
    // says nothing about the panel, so the test is skipped and not failed.
    try {
        server = std::make_unique<panel::PanelServer>(panel::PanelOptions{{"@sim", ""}, "::1", 0});
    } catch (const front::Failure &failure) {
        GTEST_SKIP() << "no IPv6 loopback here: " << failure.what();
    }
    // The token stands behind the #, in the part of an address that a browser keeps to itself and
    // does not send with a request.
    EXPECT_EQ(server->Address(), "http://[::1]:" + std::to_string(server->port()) + "/#token=" + server->token());
    // Serve blocks until Stop is called, so it runs on a thread of its own while the test sends
    // its requests.
    std::thread serving([&server] { server->Serve(); });
    httplib::Client client("::1", server->port());
    const std::string port = std::to_string(server->port());
    const httplib::Result named = client.Get("/api/status", {{"Host", "[::1]:" + port}});
    const httplib::Result foreign = client.Get("/api/status", {{"Host", "127.0.0.1:" + port}});
    // Stopped and joined before the first fatal assertion. Leaving the test with the thread still
    // joinable would end the whole program.
    server->Stop();
    serving.join();
    timing::SetDelayHandler(nullptr);
    ASSERT_TRUE(named && foreign);
    EXPECT_EQ(named->status, 200);
    EXPECT_EQ(foreign->status, 421) << "another loopback address is not this one";
}

TEST(PanelToken, IsFreshHexOfAtLeast128BitsAndComparedWhole) {
    const std::string first = panel::NewToken(), second = panel::NewToken();
    // 32 hex digits of 4 bits each make 128 bits.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
    EXPECT_TRUE(panel::SameToken(first, first));
    // The shortened and the lengthened token agree with the real one in every character they
    // share, and the empty one shares none. A comparison of the common part alone would accept all
    // three.
    for (const std::string &other : {second, first.substr(0, 31), first + "0", std::string()}) {
        EXPECT_FALSE(panel::SameToken(other, first)) << other;
    }
}

TEST(PanelShapes, ComputeTheStoresPointsFromTheirParameters) {
    const auto codes = [](std::vector<std::pair<const char *, const char *>> parameters) {
        std::vector<front::Given> given;
        // The shape keeps pointers to the elements of given, so the vector must never move them.
        // Reserving room for all parameters before the first is added guarantees that.
        given.reserve(parameters.size());
        panel::ShapeGiven shape{};
        for (const auto &[name, text] : parameters) {
            const front::Given &g = given.emplace_back(front::Given{name, text});
            // Made a std::string so that the comparisons below go by content; comparing two char
            // pointers would compare addresses. A key that none of them matches is taken as
            // harmonics.
            const std::string key = name;
            (key == "shape"      ? shape.shape
             : key == "cycles"   ? shape.cycles
             : key == "phase"    ? shape.phase
             : key == "duty"     ? shape.duty
             : key == "symmetry" ? shape.symmetry
             : key == "width"    ? shape.width
                                 : shape.harmonics) = &g;
        }
        return panel::ShapeCodes(shape, 16384);
    };
    const std::vector<int> sine = codes({{"shape", "sine"}});
    // One period fills the 16384 points: the sine starts at 0, peaks after a quarter at point 4096
    // and is lowest after three quarters at point 12288. It uses -8191 to 8191 and leaves out
    // -8192.
    EXPECT_EQ(sine[0], 0);
    EXPECT_EQ(sine[4096], 8191);
    EXPECT_EQ(sine[12288], -8191);
    // A phase of 90 degrees starts the period at its peak.
    EXPECT_EQ(codes({{"shape", "sine"}, {"phase", "90"}})[0], 8191);
    const std::vector<int> ramp = codes({{"shape", "ramp"}, {"symmetry", "50"}});
    // With a symmetry of 50 the ramp rises for half the period, so it goes from the lowest level
    // at point 0 to the highest at point 8192.
    EXPECT_EQ(ramp[0], -8191);
    EXPECT_EQ(ramp[8192], 8191);
    const std::vector<int> pulse = codes({{"shape", "gaussian"}, {"width", "5"}});
    // The pulse is centred on the store, with its highest point in the middle and its edge at the
    // low level.
    EXPECT_EQ(*std::max_element(pulse.begin(), pulse.end()), pulse[8192]);
    EXPECT_EQ(pulse[0], -8191);
    const std::vector<int> sum = codes({{"shape", "harmonics"}, {"harmonics", "0.5, 0, 0.25"}});
    // The amplitudes 0.5 and 0.25 can add up to no more than 0.75, yet the peak must be 8191, so
    // the sum is scaled by its own maximum.
    EXPECT_EQ(*std::max_element(sum.begin(), sum.end()), 8191) << "a sum of harmonics is scaled to full scale";
    EXPECT_EQ(sum[0], 0);

    struct Refused {
        std::vector<std::pair<const char *, const char *>> parameters;
        const char *message;
    };
    const Refused refused[] = {
        {{{"shape", "noise"}}, "shape noise refused: not one of sine, square, ramp, gaussian, harmonics"},
        {{{"shape", "sine"}, {"cycles", "0"}}, "cycles 0 refused: the number of periods must be from 1 to 1000"},
        {{{"shape", "square"}, {"duty", "100"}}, "duty 100 refused: the duty cycle must be from 1 % to 99 %"},
        {{{"shape", "ramp"}, {"width", "5"}}, "width 5 refused: a ramp shape has no such parameter"},
        {{{"shape", "harmonics"}, {"harmonics", "1, 2"}},
         "harmonics 2 refused: a harmonic's amplitude must be from -1 to 1"},
        {{{"shape", "harmonics"}, {"harmonics", "0, 0"}},
         "harmonics 0, 0 refused: at least one harmonic needs an amplitude"},
    };
    for (const Refused &r : refused) {
        // Reaching the failure line means that the parameters were accepted. Only a Refusal is
        // caught here; another exception would fail the test by leaving it.
        try {
            codes(r.parameters);
            ADD_FAILURE() << r.message;
        } catch (const front::Refusal &refusal) {
            // The whole message is compared, where the API cases look for a part of it.
            EXPECT_EQ(std::string(refusal.what()), r.message);
        }
    }
}

// An instrument that stops answering while the panel runs, on the scripted
// backend: the panel shows it disconnected and connects again when asked.
class PanelOnFailingInstrument : public DriverTest {};

TEST_F(PanelOnFailingInstrument, ALostConnectionShowsAndReconnectsWhenAsked) {
    // Queued before the panel is built, because the panel asks for the identification while it
    // opens its session.
    fake.QueueReply("VQ Instruments,VQ4220,SN0001,1.0\n");
    RunningPanel panel("");
    ASSERT_EQ(panel.Get("/api/status").Json()["connected"], true);

    fake.Answer("viWrite", visa::VI_ERROR_CONN_LOST);
    const Answer lost = panel.Post("/api/channels/1", {{"wave", "square"}});
    // 502 stands for a request that failed at the instrument. The 503 further down stands for one
    // refused because the connection was already gone.
    EXPECT_EQ(lost.status, 502);
    EXPECT_EQ(lost.Json()["status_name"], "VI_ERROR_CONN_LOST");
    EXPECT_THAT(lost.Json()["error"].get<std::string>(), HasSubstr("vq42xx_ConfigMain failed: VI_ERROR_CONN_LOST"));

    const json status = panel.Get("/api/status").Json();
    EXPECT_EQ(status["connected"], false);
    EXPECT_EQ(status["status_name"], "VI_ERROR_CONN_LOST");
    // Once the connection is lost, even a read is refused by the panel itself. It does not connect
    // again on its own but waits for the request to /api/connection.
    const Answer refused = panel.Get("/api/channels/1");
    EXPECT_EQ(refused.status, 503);
    EXPECT_THAT(refused.Json()["error"].get<std::string>(), StartsWith("the instrument is not connected: "));

    // A failed attempt must leave the panel running and disconnected, ready for another.
    const Answer still_away = panel.Post("/api/connection", json::object());
    EXPECT_EQ(still_away.status, 503) << "the instrument does not answer its identification";
    EXPECT_EQ(panel.Get("/api/status").Json()["connected"], false);

    fake.QueueReply("VQ Instruments,VQ4220,SN0001,1.0\n");
    const Answer back = panel.Post("/api/connection", json::object());
    EXPECT_EQ(back.status, 200) << back.body;
    EXPECT_EQ(back.Json()["connected"], true);
    // The failed request tried the same command. Dropping the calls recorded so far makes sure
    // that the write found at the end belongs to this request.
    fake.ClearCalls();
    // The replies are queued in the order in which the channel is read back after the change: the
    // basic wave first, then the output.
    fake.QueueReply("C1:BSWV WVTP,SQUARE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0,DUTY,50\n");
    fake.QueueReply("C1:OUTP OFF,LOAD,HZ,PLRT,NOR\n");
    const Answer again = panel.Post("/api/channels/1", {{"wave", "square"}});
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.Json()["wave"], "square");
    EXPECT_THAT(fake.Writes(), ::testing::Contains("C1:BSWV WVTP,SQUARE\r"));
}

TEST(PanelCommand, RefusesAnAddressOrPortItCannotServe) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"panel", "--listen", "localhost"}, "--listen localhost refused: not an IPv4 or IPv6 address"},
        {{"panel", "--port", "70000"}, "--port 70000 refused: the port must be from 0 to 65535"},
        {{"panel", "--port", "x"}, "--port x refused: not a whole number"},
    };
    for (const Case &c : cases) {
        // The simulator is chosen in front of each case's arguments, so the address or the port is
        // what there is to refuse.
        std::vector<std::string> args = {"--visa", "@sim"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::istringstream in;
        std::ostringstream out, err;
        EXPECT_EQ(cli::Run(args, in, out, err), 1) << c.message;
        // The text must be the whole of the error stream: the program's name, the message and a
        // line break. Nothing goes to the output, where a script would look for results.
        EXPECT_EQ(err.str(), std::string("vq42xx: ") + c.message + "\n");
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace
}  // namespace vq::test
