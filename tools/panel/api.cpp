#include "api.h"

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "assets.h"
#include "body.h"
#include "body_limits.h"
#include "front/channel_setup.h"
#include "front/json_schema.h"
#include "front/quantity.h"
#include "front/settings.h"
#include "front/store_header.h"
#include "front/store_name.h"
#include "front/waveform_file.h"
#include "shapes.h"

namespace vq::panel {
namespace {

using front::Given;
// Keys in the order they are written, so that the read-back keeps the
// command line's order.
using json = nlohmann::ordered_json;

using Action = std::function<json(const httplib::Request &)>;
// The action of a request that changes something: the request and its body.
using PostAction = std::function<json(const httplib::Request &, std::string)>;
using Responder = std::function<void(const httplib::Request &, httplib::Response &)>;

std::string Dumped(const json &value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void SendJson(httplib::Response &response, const json &value) {
    response.status = 200;
    response.set_content(Dumped(value), "application/json");
}

// Runs `respond`, or answers with the error: 400 for a refused request
// (nothing was sent), 503 when the instrument is not connected, 502 when it
// failed, 500 for anything else.
void Answer(httplib::Response &response, const std::function<void()> &respond) {
    try {
        respond();
    } catch (const Disconnected &disconnected) {
        SendError(response, 503, disconnected.what(), disconnected.status());
    } catch (const front::Refusal &refusal) {
        SendError(response, 400, refusal.what(), refusal.status());
    } catch (const front::Failure &failure) {
        SendError(response, 502, failure.what(), failure.status());
    } catch (const std::exception &failure) {
        SendError(response, 500, failure.what());
    }
}

httplib::Server::Handler Guarded(Responder responder) {
    return [responder = std::move(responder)](const httplib::Request &request, httplib::Response &response) {
        Answer(response, [&] { responder(request, response); });
    };
}

// Answers with the JSON of `action`.
httplib::Server::Handler Handle(Action action) {
    return Guarded([action = std::move(action)](const httplib::Request &request, httplib::Response &response) {
        SendJson(response, action(request));
    });
}

// The length the request gives its body; nullopt when it gives none (chunked).
std::optional<std::uint64_t> DeclaredLength(const httplib::Request &request) {
    if (!request.has_header("Content-Length")) return std::nullopt;
    return request.get_header_value<std::uint64_t>("Content-Length");
}

bool IsLarge(const std::optional<std::uint64_t> &length) {
    return !length || (*length > kLargeBody && *length <= kMaxBody);
}

// Receives the body into `text`, or with `text` null reads it away. False,
// the answer made, for a body over kMaxBody (413) or one that did not come
// whole.
bool Receive(const httplib::ContentReader &reader, httplib::Response &response, std::string *text) {
    std::size_t received = 0;
    bool too_large = false;
    const bool whole = reader([&](const char *data, std::size_t size) {
        if (size > kMaxBody - received) {
            too_large = true;
            return false;
        }
        received += size;
        if (text != nullptr) text->append(data, size);
        return true;
    });
    if (whole) return true;
    // The server answers 413 for a body whose given length is too large, and
    // its error handler says why.
    if (too_large || response.status == 413) {
        response.status = 413;
    } else {
        SendError(response, 400, "the body did not arrive whole");
    }
    return false;
}

// A large body while kLargeBodiesAtOnce are held: read away, so that the
// client reads the answer, and refused with 503.
void RefuseAsBusy(const httplib::ContentReader &reader, httplib::Response &response) {
    if (!Receive(reader, response, nullptr)) return;
    response.set_header("Retry-After", "1");
    SendError(response, 503,
              "the panel is taking " + std::to_string(kLargeBodiesAtOnce) + " bodies over " +
                  std::to_string(kLargeBody) + " bytes already; send this one again when one of them is done");
}

// Receives the body within the bounds of body_limits.h and answers with the
// JSON of `action`, for a large body in its turn.
httplib::Server::HandlerWithContentReader Posted(LargeBodies &large, PostAction action) {
    return [&large, action = std::move(action)](const httplib::Request &request, httplib::Response &response,
                                                const httplib::ContentReader &reader) {
        const std::optional<std::uint64_t> length = DeclaredLength(request);
        LargeBodies::Place place;
        if (IsLarge(length)) {
            place = large.Take();
            if (!place) return RefuseAsBusy(reader, response);
        }
        std::string text;
        if (length && *length <= kMaxBody) text.reserve(static_cast<std::size_t>(*length));
        if (!Receive(reader, response, &text)) return;
        std::unique_lock<std::mutex> turn;
        if (place) turn = large.Turn();
        Answer(response, [&] { SendJson(response, action(request, std::move(text))); });
    };
}

// The number in the path, checked as the CLI checks its argument.
int PathNumber(const httplib::Request &request, const char *name, const front::Limit &limit) {
    return front::Integer(Given{name, request.matches[1].str()}, limit);
}

int DriverChannel(const httplib::Request &request) {
    return PathNumber(request, "channel", front::limits::kChannel) - 1;
}

const Given &Required(const Body &body, const char *key, front::Names names) {
    const Given *given = body.Setting(key);
    if (given == nullptr) throw front::Refusal(std::string(key) + " is required: one of " + front::Listed(names));
    return *given;
}

json ReadBack(const front::Instrument &instrument, int channel) {
    return json::parse(front::SetupJson(front::ReadSetup(instrument.session(), channel + 1)));
}

json IdentityOf(const struct vq42xx_identity &identity) { return json::parse(front::IdentityJson(identity)); }

json StatusJson(const Connection &connection) {
    const Connection::State state = connection.state();
    json status = json::parse(front::ErrorJson(state.reason, state.status));
    status["connected"] = state.connected;
    status["identity"] = state.identity ? IdentityOf(*state.identity) : json();
    if (state.connected) status["error"] = nullptr;
    status["traffic"] = connection.traffic().Last();
    return status;
}

// The values sent, under their keys; those not given under their defaults'.
void AddSent(json &sent, std::initializer_list<const front::Real *> reals) {
    for (const front::Real *real : reals) {
        if (real->given != nullptr) sent[real->given->name] = real->value;
    }
}

json Change(Connection &connection, const httplib::Request &request, std::string text) {
    const int channel = DriverChannel(request);
    const Body body(std::move(text),
                    {{"wave"}, {"freq"}, {"amp"}, {"offset"}, {"phase"}, {"delay"}, {"duty"}, {"output"}});
    if (body.Empty()) {
        throw front::Refusal(
            "nothing to set; give at least one of wave, freq, amp, offset, phase, delay, duty, output");
    }
    const front::CheckedChange checked =
        front::CheckChange({body.Setting("wave"),
                            {body.Setting("freq"), body.Setting("amp"), body.Setting("offset"), body.Setting("phase"),
                             body.Setting("delay"), body.Setting("duty")},
                            body.Setting("output")});
    return connection.Use([&](const front::Instrument &instrument) {
        const front::WaveValues v = front::SendChange(instrument.session(), instrument.model(), channel, checked);
        json sent = json::object();
        if (checked.wave >= 0) sent["wave"] = front::NameOf(front::kWaveNames, checked.wave);
        AddSent(sent, {&v.freq, &v.amp, &v.offset, &v.phase, &v.delay, &v.duty});
        if (checked.output >= 0) sent["output"] = front::NameOf(front::kSwitchNames, checked.output);
        return json{{"sent", sent}, {"readback", ReadBack(instrument, channel)}};
    });
}

json Modulation(Connection &connection, const httplib::Request &request, std::string text) {
    const int channel = DriverChannel(request);
    const Body body(std::move(text), {{"type"}, {"depth"}, {"freq"}, {"deviation"}, {"hop"}, {"shape"}, {"source"}});
    const front::ModulationCall call =
        front::CheckModulation(Required(body, "type", front::kModulationNames),
                               {body.Setting("depth"), body.Setting("freq"), body.Setting("deviation"),
                                body.Setting("hop"), body.Setting("shape"), body.Setting("source")});
    return connection.Use([&](const front::Instrument &instrument) {
        front::SendModulation(instrument.session(), instrument.model(), channel, call);
        json sent = {{"type", front::NameOf(front::kModulationNames, call.func)}};
        AddSent(sent, {&call.arg, &call.freq_a, &call.freq_b});
        return json{{"sent", sent}};
    });
}

json Sweep(Connection &connection, const httplib::Request &request, std::string text) {
    const int channel = DriverChannel(request);
    const Body body(std::move(text),
                    {{"start"}, {"stop"}, {"time"}, {"source"}, {"trigger_output"}, {"mode"}, {"direction"}});
    const front::SweepCall call =
        front::CheckSweep({body.Setting("start"), body.Setting("stop"), body.Setting("time"), body.Setting("source"),
                           body.Setting("trigger_output"), body.Setting("mode"), body.Setting("direction")});
    return connection.Use([&](const front::Instrument &instrument) {
        front::SendSweep(instrument.session(), instrument.model(), channel, call);
        return json{{"sent",
                     {{"start", call.start.value},
                      {"stop", call.stop.value},
                      {"time", call.time.value},
                      {"source", front::NameOf(front::kSourceNames, call.source)},
                      {"trigger_output", front::NameOf(front::kSwitchNames, call.trigger_output)},
                      {"mode", front::NameOf(front::kLawNames, call.law)},
                      {"direction", front::NameOf(front::kDirectionNames, call.direction)}}}};
    });
}

json Burst(Connection &connection, const httplib::Request &request, std::string text) {
    const int channel = DriverChannel(request);
    const Body body(std::move(text), {{"kind"}, {"phase"}, {"period"}, {"source"}, {"edge"}, {"cycles"}, {"polarity"}});
    const front::BurstCall call =
        front::CheckBurst(Required(body, "kind", front::kBurstNames),
                          {body.Setting("phase"), body.Setting("period"), body.Setting("source"), body.Setting("edge"),
                           body.Setting("cycles"), body.Setting("polarity")});
    return connection.Use([&](const front::Instrument &instrument) {
        front::SendBurst(instrument.session(), channel, call);
        json sent = {{"kind", front::NameOf(front::kBurstNames, call.kind)}, {"phase", call.phase.value}};
        if (call.kind == VQ4210_BURST_GATED) {
            sent["polarity"] = front::NameOf(front::kPolarityNames, call.polarity);
        } else {
            sent.update({{"period", call.period.value},
                         {"source", front::NameOf(front::kSourceNames, call.source)},
                         {"edge", front::NameOf(front::kEdgeNames, call.edge)},
                         {"cycles", call.cycles}});
        }
        return json{{"sent", sent}};
    });
}

json Trigger(Connection &connection, const httplib::Request &request, std::string text) {
    const int channel = DriverChannel(request);
    const Body body(std::move(text), {{"mode"}});
    const int mode = front::Choice(Required(body, "mode", front::kTriggerNames), front::kTriggerNames);
    return connection.Use([&](const front::Instrument &instrument) {
        front::SendTrigger(instrument.session(), channel, mode);
        return json{{"sent", {{"mode", front::NameOf(front::kTriggerNames, mode)}}}};
    });
}

json SelectArb(Connection &connection, const httplib::Request &request, std::string text) {
    const int channel = DriverChannel(request);
    const Body body(std::move(text), {{"index"}});
    const Given *index = body.Setting("index");
    if (index == nullptr)
        throw front::Refusal("index is required: the waveform index, 2 to 59 (50 to 59: user stores)");
    const int number = front::Integer(*index, front::limits::kWaveformIndex);
    return connection.Use([&](const front::Instrument &instrument) {
        front::Expect("vq42xx_ArbSelect", vq42xx_ArbSelect(instrument.session(), channel, number));
        return json{{"sent", {{"index", number}}}, {"readback", ReadBack(instrument, channel)}};
    });
}

// A waveform to upload: from the contents of a file in the CLI's formats, or
// from a shape.
struct Waveform {
    front::WaveformFile file;
    Given source;  // the file's name or the shape's, for the store's name
};

// The keys of a waveform, from a file or a shape.
std::vector<Key> WaveformKeys() {
    return {{"file", KeyKind::kText},
            {"filename", KeyKind::kText},
            {"volts", KeyKind::kFlag},
            {"amp"},
            {"offset"},
            {"shape"},
            {"cycles"},
            {"phase"},
            {"duty"},
            {"symmetry"},
            {"width"},
            {"harmonics"}};
}

// A waveform's keys and the store's name and frequency.
std::vector<Key> UploadKeys() {
    std::vector<Key> keys = WaveformKeys();
    keys.insert(keys.end(), {{"name"}, {"freq"}});
    return keys;
}

const Given &Or(const Given *given, const Given &fallback) { return given != nullptr ? *given : fallback; }

struct StoreScale {
    Given amp_default{"", front::defaults::kStoreAmplitude}, offset_default{"", front::defaults::kStoreOffset};
    front::Real amp, offset;

    explicit StoreScale(const Body &body)
        : amp(front::Quantity(Or(body.Setting("amp"), amp_default), "V", front::limits::kStoreAmplitude)),
          offset(front::Quantity(Or(body.Setting("offset"), offset_default), "V", front::limits::kStoreOffset)) {}
};

// The file's contents are moved out of the body into the stream, so that
// they are held once while they are read.
Waveform FileWaveform(Body &body, const StoreScale &scale) {
    for (const char *parameter : {"cycles", "phase", "duty", "symmetry", "width", "harmonics"}) {
        if (body.Has(parameter)) throw front::Refusal(std::string(parameter) + " belongs to a shape, not to a file");
    }
    const std::string *filename = body.Text("filename");
    Given file{"file", filename != nullptr ? *filename : "upload.csv", true};
    const std::optional<front::VoltScale> volts =
        body.Flag("volts") ? std::optional(front::VoltScale{scale.amp.value, scale.offset.value}) : std::nullopt;
    std::istringstream contents(body.TakeText("file"));
    try {
        return {front::ReadWaveformFile(contents, volts, VQ4210_ARB_POINTS), file};
    } catch (const front::Refusal &refusal) {
        throw front::Refusal(file.shown() + " refused: " + refusal.what());
    }
}

Waveform ShapeWaveform(const Body &body) {
    for (const char *parameter : {"volts", "filename"}) {
        if (body.Has(parameter)) throw front::Refusal(std::string(parameter) + " belongs to a file, not to a shape");
    }
    front::WaveformFile shaped;
    shaped.codes =
        ShapeCodes({body.Setting("shape"), body.Setting("cycles"), body.Setting("phase"), body.Setting("duty"),
                    body.Setting("symmetry"), body.Setting("width"), body.Setting("harmonics")},
                   VQ4210_ARB_POINTS);
    shaped.points_read = shaped.codes.size();
    return {std::move(shaped), Given{"shape", body.Setting("shape")->text}};
}

Waveform WaveformOf(Body &body, const StoreScale &scale) {
    if (body.Has("file") == body.Has("shape")) {
        throw front::Refusal("give either file, the contents of a waveform file, or shape, one of " +
                             front::Listed(kShapeNames));
    }
    return body.Has("file") ? FileWaveform(body, scale) : ShapeWaveform(body);
}

json WaveformJson(const front::WaveformFile &file) {
    return {{"points", file.codes.size()},
            {"points_read", file.points_read},
            {"resampled", file.resampled},
            {"header", file.header ? json(*file.header) : json()}};
}

json Preview(const httplib::Request &, std::string text) {
    Body body(std::move(text), WaveformKeys());
    const StoreScale scale(body);
    const Waveform waveform = WaveformOf(body, scale);
    json preview = WaveformJson(waveform.file);
    preview["codes"] = waveform.file.codes;
    return preview;
}

json Upload(Connection &connection, const httplib::Request &request, std::string text) {
    const int number = PathNumber(request, "store", front::limits::kStore);
    Body body(std::move(text), UploadKeys());
    const Given freq_default{"", front::defaults::kStoreFrequency};
    const front::Real frequency =
        front::Quantity(Or(body.Setting("freq"), freq_default), "Hz", front::limits::kFrequency);
    const StoreScale scale(body);
    const Waveform waveform = WaveformOf(body, scale);
    const std::string name = front::StoreName(body.Setting("name"), waveform.source, "name");
    return connection.Use([&](const front::Instrument &instrument) {
        front::CheckModel({&frequency}, instrument.model());
        front::Expect("vq42xx_ArbStores",
                      vq42xx_ArbStores(instrument.session(), number, name.c_str(), frequency.value, scale.amp.value,
                                       scale.offset.value, waveform.file.codes.data()));
        json stored = WaveformJson(waveform.file);
        stored.update({{"store", number}, {"name", name}});
        return stored;
    });
}

struct Downloaded {
    std::vector<int> codes;
    front::StoreHeader header;
};

Downloaded Download(const front::Instrument &instrument, int number) {
    std::vector<int> codes(VQ4210_ARB_POINTS);
    front::Expect("vq42xx_ArbRecall", vq42xx_ArbRecall(instrument.session(), number, codes.data()));
    return {std::move(codes), front::ReadStoreHeader(instrument.session(), number)};
}

json Store(Connection &connection, const httplib::Request &request) {
    const int number = PathNumber(request, "store", front::limits::kStore);
    const Downloaded store =
        connection.Use([&](const front::Instrument &instrument) { return Download(instrument, number); });
    return {{"store", number},
            {"name", store.header.name},
            {"frequency", store.header.frequency ? json(*store.header.frequency) : json()},
            {"amplitude", store.header.scale.amplitude},
            {"offset", store.header.scale.offset},
            {"codes", store.codes}};
}

// The store as `arb download` writes it: codes, or with volts=1 volts.
void StoreFile(Connection &connection, const httplib::Request &request, httplib::Response &response) {
    const int number = PathNumber(request, "store", front::limits::kStore);
    const std::string volts = request.get_param_value("volts");
    if (!volts.empty() && volts != "0" && volts != "1") {
        throw front::Refusal("volts " + volts + " refused: 0 or 1");
    }
    const Downloaded store =
        connection.Use([&](const front::Instrument &instrument) { return Download(instrument, number); });
    std::ostringstream file;
    front::WriteWaveformFile(file, store.codes, volts == "1" ? std::optional(store.header.scale) : std::nullopt);
    response.set_header("Content-Disposition", "attachment; filename=\"store-" + std::to_string(number) + ".csv\"");
    response.set_content(file.str(), "text/csv");
}

json Traffic(const Connection &connection, const httplib::Request &request) {
    const std::string after = request.has_param("after") ? request.get_param_value("after") : "0";
    const front::Whole number = front::ParseWhole(after);
    if (number.kind != front::Whole::kValue || number.value < 0) {
        throw front::Refusal("after " + after + " refused: not a line number");
    }
    json lines = json::array();
    for (const TrafficLog::Line &line : connection.traffic().After(static_cast<unsigned long long>(number.value))) {
        lines.push_back({{"number", line.number}, {"text", line.text}});
    }
    return {{"lines", lines}, {"last", connection.traffic().Last()}};
}

}  // namespace

const char *StatusText(int http_status) {
    switch (http_status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 421:
            return "Misdirected Request";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Internal Server Error";
    }
}

void SendError(httplib::Response &response, int http_status, const std::string &message, std::optional<int> status) {
    json error = json::parse(front::ErrorJson(message, status));
    error["http_status"] = http_status;
    error["http_text"] = StatusText(http_status);
    response.status = http_status;
    response.set_content(Dumped(error), "application/json");
}

void AddPageRoutes(httplib::Server &http) {
    for (const Asset &asset : Assets()) {
        const std::string path = asset.path == "/index.html" ? "/" : std::string(asset.path);
        http.Get(path, [&asset](const httplib::Request &, httplib::Response &response) {
            response.set_content(asset.contents.data(), asset.contents.size(), std::string(asset.type).c_str());
        });
    }
}

void AddApiRoutes(httplib::Server &http, Connection &connection, LargeBodies &large) {
    Connection *c = &connection;
    const auto on = [c](json (*action)(Connection &, const httplib::Request &)) {
        return Handle([c, action](const httplib::Request &request) { return action(*c, request); });
    };
    const auto posted = [c, &large](json (*action)(Connection &, const httplib::Request &, std::string)) {
        return Posted(large, [c, action](const httplib::Request &request, std::string text) {
            return action(*c, request, std::move(text));
        });
    };
    http.Get("/api/status", Handle([c](const httplib::Request &) { return StatusJson(*c); }));
    http.Post("/api/connection", Posted(large, [c](const httplib::Request &, std::string text) {
                  [[maybe_unused]] const Body none(std::move(text), {});
                  c->Reconnect();
                  if (!c->state().connected) throw Disconnected(c->state().reason, c->state().status);
                  return StatusJson(*c);
              }));
    http.Get("/api/identity", Handle([c](const httplib::Request &) {
                 return c->Use([](const front::Instrument &instrument) { return IdentityOf(instrument.identity()); });
             }));
    http.Get("/api/channels", Handle([c](const httplib::Request &) {
                 return c->Use([](const front::Instrument &instrument) {
                     return json::array({ReadBack(instrument, 0), ReadBack(instrument, 1)});
                 });
             }));
    http.Get(
        R"(/api/channels/([^/]+))", Handle([c](const httplib::Request &request) {
            const int channel = DriverChannel(request);
            return c->Use([channel](const front::Instrument &instrument) { return ReadBack(instrument, channel); });
        }));
    http.Post(R"(/api/channels/([^/]+))", posted(Change));
    http.Post(R"(/api/channels/([^/]+)/modulation)", posted(Modulation));
    http.Post(R"(/api/channels/([^/]+)/sweep)", posted(Sweep));
    http.Post(R"(/api/channels/([^/]+)/burst)", posted(Burst));
    http.Post(R"(/api/channels/([^/]+)/trigger)", posted(Trigger));
    http.Post(R"(/api/channels/([^/]+)/arb)", posted(SelectArb));
    http.Post("/api/waveforms/preview", Posted(large, Preview));
    http.Get(R"(/api/stores/([^/]+))", on(Store));
    http.Post(R"(/api/stores/([^/]+))", posted(Upload));
    http.Get(R"(/api/stores/([^/]+)/file)", Guarded([c](const httplib::Request &request, httplib::Response &response) {
                 StoreFile(*c, request, response);
             }));
    http.Get("/api/traffic", Handle([c](const httplib::Request &request) { return Traffic(*c, request); }));
}

}  // namespace vq::panel
