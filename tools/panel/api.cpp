/*
 * Serves the panel's page and its JSON interface over HTTP, turning requests into checked
 * operations on an instrument. A POST passes through Posted, which bounds its body, and Answer,
 * which makes exceptions into error responses; a GET of the interface passes through Guarded. The
 * route's function checks its arguments and then reaches the instrument inside Connection::Use.
 * Channels count from 1 in paths and bodies and from 0 after DriverChannel. The handlers refer to
 * the instruments and the body limits, which must outlive the server.
 */
#include "api.h"

#include <httplib.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "assets.h"
#include "body.h"
#include "body_limits.h"
#include "front/json_schema.h"
#include "front/modes_sent.h"
#include "front/names.h"
#include "front/quantity.h"
#include "front/settings.h"
#include "front/store_header.h"
#include "front/store_name.h"
#include "front/waveform_file.h"
#include "library_checks.h"
#include "shapes.h"

namespace vq::panel {
namespace {

// Keys in the order they are written.
using json = nlohmann::ordered_json;

using front::Given;

using Action = std::function<json(const httplib::Request &)>;
// The action of a request that changes something: the request and its body.
using PostAction = std::function<json(const httplib::Request &, std::string)>;
using Responder = std::function<void(const httplib::Request &, httplib::Response &)>;

// Compact JSON. A name or message may hold bytes that are not UTF-8, for which dump would throw by
// default; the replace handler writes a replacement character in their place, so an answer can
// still be made.
std::string Dumped(const json &value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void SendJson(httplib::Response &response, const json &value) {
    response.status = 200;
    response.set_content(Dumped(value), "application/json");
}

// Runs `respond`, or answers with the error: 400 for a refused request
// (nothing was sent), 404 for an instrument the panel does not serve, 503
// when the instrument is not connected, 502 when it failed, 500 for anything
// else.
void Answer(httplib::Response &response, const std::function<void()> &respond) {
    // Handlers are tried from top to bottom, so std::exception has to stay last: placed earlier it
    // would also catch the types derived from it, and their own status would be lost as a 500.
    try {
        respond();
    } catch (const NoSuchInstrument &unknown) {
        SendError(response, 404, unknown.what());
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

// The responder is moved into the returned handler, which owns it for as long as the server keeps
// the route.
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

// A body without a length counts as large, since it may grow up to the limit. One declared over
// kMaxBody does not: it will be refused anyway and should not occupy a place.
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
        // received never exceeds kMaxBody, so the subtraction cannot wrap, whereas a sum might.
        // With 10 bytes left, a piece of 10 is taken and one of 11 ends the reading.
        if (size > kMaxBody - received) {
            too_large = true;
            return false;
        }
        received += size;
        // Without a text the bytes are counted against the limit but not kept.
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
    // When the body could not be read away, Receive has set the answer already and it must not be
    // replaced by the 503.
    if (!Receive(reader, response, nullptr)) return;
    response.set_header("Retry-After", "1");
    SendError(response, 503,
              "the panel is taking " + std::to_string(kLargeBodiesAtOnce) + " bodies over " +
                  std::to_string(kLargeBody) + " bytes already; send this one again when one of them is done");
}

// Receives the body within the bounds of body_limits.h and answers with the
// JSON of `action`, for a large body in its turn.
httplib::Server::HandlerWithContentReader Posted(LargeBodies &large, PostAction action) {
    // The handler keeps a reference to large, shared by all routes that take a body, so it must
    // live as long as the server.
    return [&large, action = std::move(action)](const httplib::Request &request, httplib::Response &response,
                                                const httplib::ContentReader &reader) {
        const std::optional<std::uint64_t> length = DeclaredLength(request);
        // Declared before text and turn, so it is destroyed after them: locals go in reverse
        // order, and the place is held until the body's memory is gone.
        LargeBodies::Place place;
        if (IsLarge(length)) {
            place = large.Take();
            if (!place) return RefuseAsBusy(reader, response);
        }
        std::string text;
        // One allocation of the declared size spares the copies of a growing string. A length over
        // kMaxBody reserves nothing, so a mere claim in a header cannot take the memory.
        if (length && *length <= kMaxBody) text.reserve(static_cast<std::size_t>(*length));
        if (!Receive(reader, response, &text)) return;
        std::unique_lock<std::mutex> turn;
        // The turn is taken after the whole body has arrived, so a slow client does not keep other
        // large bodies waiting. It is held until the handler returns, through the action and its
        // answer.
        if (place) turn = large.Turn();
        // The action runs inside Answer, so a Refusal it throws while parsing or checking becomes
        // a 400 like one thrown later.
        Answer(response, [&] { SendJson(response, action(request, std::move(text))); });
    };
}

// A route's instrument and request: `first` is the place in the path's
// matches of the route's own first argument, after the instrument's name
// where the path has one.
struct Call {
    const httplib::Request &request;
    Connection &connection;
    int first;

    // Match 0 is the whole path, so arguments count from 1: first is 1 on the short paths and 2
    // where match 1 is the instrument's name.
    std::string Argument() const { return request.matches[first].str(); }
};

// The model of the instrument on `connection` as its identity names it;
// empty while it is not connected (then the widest ranges apply until it is).
std::string ModelOf(const Connection &connection) {
    // One copy of the state is both tested and read, so the identity cannot change between the two
    // steps.
    const Connection::State state = connection.state();
    return state.identity ? state.identity->model : "";
}

// The number in the path, checked as the CLI checks its argument.
int PathNumber(const Call &call, const char *name, const front::Limit &limit) {
    // The text goes through Given with its name, so that a refusal can tell the user which part of
    // the path was wrong.
    return front::Integer(Given{name, call.Argument()}, limit);
}

// Channel 1 in the path becomes 0, the numbering of the session API. Functions that want the
// user's numbering, such as front::ReadChannel, get channel + 1 again.
int DriverChannel(const Call &call) { return PathNumber(call, "channel", front::limits::kChannel) - 1; }

// A user store's number, checked by the driver.
int StoreNumber(const Connection &connection, const Given &given) {
    // The driver's check comes first, so that its wording is used for a number out of range; the
    // front end's then yields the integer. The -1 stands where a wave would be named, which a
    // store does not depend on.
    CheckByDriver(ModelOf(connection), VQ42XX_STORE, -1, given);
    return front::Integer(given, front::limits::kStore);
}

int PathStore(const Call &call) { return StoreNumber(call.connection, Given{"store", call.Argument()}); }

const Given &Required(const Body &body, const char *key, front::Names names) {
    const Given *given = body.Setting(key);
    if (given == nullptr) throw front::Refusal(std::string(key) + " is required: one of " + front::Listed(names));
    return *given;
}

// The setting under `key` or, given in a 1.0 request, under `alias`; both
// at once are refused.
const Given *Either(const Body &body, const char *key, const char *alias) {
    const Given *given = body.Setting(key);
    const Given *old = body.Setting(alias);
    // Taking one of the two silently would hide a contradiction, so the request is refused even
    // when both values agree.
    if (given != nullptr && old != nullptr) {
        throw front::Refusal(std::string(key) + " and " + alias + " are the same setting; give one of them");
    }
    return given != nullptr ? given : old;
}

// The channel read back, with its modes as this session last sent them.
json ReadBack(const front::Instrument &instrument, int channel) {
    // The front end's readers count channels from 1, so the session API's number is raised by one
    // for both calls. Their JSON text is parsed again so that it can be nested in a larger answer.
    const struct vq42xx_modes modes = front::ReadModes(instrument.session(), channel + 1);
    return json::parse(front::ChannelJson(front::ReadChannel(instrument.session(), channel + 1), &modes));
}

int WaveOf(const front::Instrument &instrument, int channel) {
    struct vq42xx_channel readback {};
    // This call takes the channel counted from 0, unlike front::ReadChannel in ReadBack.
    front::Expect("vq42xx_read_channel", vq42xx_read_channel(instrument.session(), channel, &readback));
    return readback.wave;
}

json IdentityOf(const struct vq42xx_identity &identity) { return json::parse(front::IdentityJson(identity)); }

json StatusJson(const Connection &connection) {
    const Connection::State state = connection.state();
    // The object starts as the error's JSON, with the reason and status of the last state; while
    // connected, error is then set to null. The identity is null rather than absent when none is
    // known.
    json status = json::parse(front::ErrorJson(state.reason, state.status));
    status["connected"] = state.connected;
    status["identity"] = state.identity ? IdentityOf(*state.identity) : json();
    if (state.connected) status["error"] = nullptr;
    status["traffic"] = connection.traffic().Last();
    return status;
}

// A setting of a channel's wave: its key, the 1.0 key it replaces, its
// place among the values sent, and its VQ42XX_HAS_* bit.
struct WaveKey {
    const char *key;
    const char *alias;
    // A pointer to the member of WaveGiven that the key fills, so one loop can store any setting
    // without a branch per key.
    const Given *front::WaveGiven::*value;
    unsigned bit;
    int quantity;
};

// Three pairs share a member: amplitude and stdev fill amp, offset and mean fill offset, duty and
// symmetry fill duty. The bit tells which key of a pair the wave accepts, and the quantity selects
// the driver's range for it. A wave with VQ42XX_HAS_STDEV but without VQ42XX_HAS_AMPLITUDE takes
// stdev into amp and refuses amplitude.
constexpr WaveKey kWaveKeys[] = {
    {"frequency", "freq", &front::WaveGiven::freq, VQ42XX_HAS_FREQUENCY, VQ42XX_FREQUENCY},
    {"amplitude", "amp", &front::WaveGiven::amp, VQ42XX_HAS_AMPLITUDE, VQ42XX_AMPLITUDE},
    {"stdev", nullptr, &front::WaveGiven::amp, VQ42XX_HAS_STDEV, VQ42XX_STDEV},
    {"offset", nullptr, &front::WaveGiven::offset, VQ42XX_HAS_OFFSET, VQ42XX_OFFSET},
    {"mean", nullptr, &front::WaveGiven::offset, VQ42XX_HAS_MEAN, VQ42XX_MEAN},
    {"phase", nullptr, &front::WaveGiven::phase, VQ42XX_HAS_PHASE, VQ42XX_PHASE},
    {"delay", nullptr, &front::WaveGiven::delay, VQ42XX_HAS_DELAY, VQ42XX_DELAY},
    {"duty", nullptr, &front::WaveGiven::duty, VQ42XX_HAS_DUTY, VQ42XX_DUTY},
    {"symmetry", nullptr, &front::WaveGiven::duty, VQ42XX_HAS_SYMMETRY, VQ42XX_SYMMETRY},
};

// Built from kWaveKeys, so a row added there is accepted in the body without a second list to
// maintain.
std::vector<Key> ChangeKeys() {
    std::vector<Key> keys = {{"channel"}, {"wave"}, {"output"}};
    for (const WaveKey &key : kWaveKeys) {
        keys.push_back({key.key});
        if (key.alias != nullptr) keys.push_back({key.alias});
    }
    return keys;
}

struct GivenSetting {
    const WaveKey *key;
    const Given *given;
};

std::vector<GivenSetting> WaveSettings(const Body &body) {
    std::vector<GivenSetting> settings;
    // The results point into the static table and into the body, so the body must outlive them.
    for (const WaveKey &key : kWaveKeys) {
        const Given *given = key.alias != nullptr ? Either(body, key.key, key.alias) : body.Setting(key.key);
        if (given != nullptr) settings.push_back({&key, given});
    }
    return settings;
}

// The settings for `wave`, each under its place; a key the wave has not
// is refused, `whose` naming the wave as the reason starts.
front::WaveGiven ForWave(const std::vector<GivenSetting> &settings, int wave, const std::string &whose) {
    // One bit for each setting the wave has. A setting without its bit is refused, not dropped, so
    // the caller learns that it would have had no effect.
    const unsigned has = vq42xx_wave_settings(wave);
    front::WaveGiven given{};
    for (const GivenSetting &setting : settings) {
        if ((has & setting.key->bit) == 0) front::Refuse(*setting.given, whose + " has no " + setting.key->key);
        given.*(setting.key->value) = setting.given;
    }
    return given;
}

// A body may name its channel, as the read-back does: the path's.
void CheckSameChannel(const Body &body, int channel) {
    const Given *named = body.Setting("channel");
    // The body counts from 1 like the path: {"channel": 2} sent to channel 1 is compared as 2
    // against 0 + 1 and refused.
    if (named != nullptr && front::Integer(*named, front::limits::kChannel) != channel + 1) {
        front::Refuse(*named, "the path names channel " + std::to_string(channel + 1));
    }
}

// Sends the checked change; the delay through the session API, after the
// other values and before the output, as the front end's order has it.
void SendChange(const front::Instrument &instrument, int channel, const front::CheckedChange &checked,
                const front::Real &delay) {
    // Works on a copy from which the delay and the output are removed, so that front::SendChange
    // sends the rest and these two follow in their order. Both the pointer to the output and its
    // code are cleared, -1 meaning that no output was given. Switching the output last lets a
    // channel come on with its new values already set.
    front::CheckedChange without = checked;
    without.change.values.delay = nullptr;
    without.change.output = nullptr;
    without.output = -1;
    front::SendChange(instrument.session(), instrument.model(), channel, without);
    if (delay.given != nullptr) {
        front::Expect("vq42xx_set_delay", vq42xx_set_delay(instrument.session(), channel, delay.value));
    }
    if (checked.output >= 0) {
        front::Expect("vq42xx_MainOut", vq42xx_MainOut(instrument.session(), channel, checked.output));
    }
}

// Parses and checks what it can without the instrument, then does the rest inside Use, because the
// keys allowed depend on the wave. The settings are all checked before the first one is sent, so a
// refused value leaves the channel as it was. The answer is the channel read back, not an echo of
// the request.
json Change(const Call &call, std::string text) {
    const int channel = DriverChannel(call);
    const Body body(std::move(text), ChangeKeys());
    CheckSameChannel(body, channel);
    if (body.Empty()) {
        throw front::Refusal(
            "nothing to set; give at least one of wave, frequency, amplitude, offset, phase, duty, "
            "symmetry, delay, stdev, mean, output");
    }
    const Given *wave_given = body.Setting("wave");
    const std::vector<GivenSetting> settings = WaveSettings(body);
    // -1 means that no wave was named; the channel's present wave is then read from the
    // instrument, and only if there are settings to judge by it.
    const int wave_named = wave_given != nullptr ? front::Choice(*wave_given, front::kWaveNames) : -1;
    return call.connection.Use([&](const front::Instrument &instrument) {
        front::WaveGiven values{};
        // With no given pointer it means that no delay is sent, which is how it stays when the
        // body names just a wave or an output.
        front::Real delay{nullptr, 0.0, nullptr};
        if (!settings.empty()) {
            const int wave = wave_named >= 0 ? wave_named : WaveOf(instrument, channel);
            // Starts the reason for a refusal and tells whose wave was used. Given duty, a named
            // sine yields "a sine has no duty", while a sine already playing on channel 1 yields
            // "channel 1 plays a sine, which has no duty".
            const std::string whose = wave_named >= 0 ? std::string("a ") + front::NameOf(front::kWaveNames, wave)
                                                      : "channel " + std::to_string(channel + 1) + " plays a " +
                                                            front::NameOf(front::kWaveNames, wave) + ", which";
            values = ForWave(settings, wave, whose);
            for (const GivenSetting &setting : settings) {
                // The quantity comes from the key that was used and not from the shared member, so
                // stdev is held to its own range and not to that of amplitude.
                CheckByDriver(instrument.identity().model, setting.key->quantity, wave, *setting.given);
            }
            delay = front::CheckWaveValues(values, wave, &instrument.model()).delay;
        }
        SendChange(instrument, channel, front::CheckChange({wave_given, values, body.Setting("output")}), delay);
        return ReadBack(instrument, channel);
    });
}

// A value given by the driver's name (or its 1.0 one), as the front end's
// checks of the settings take it: the name of the same code in `names`.
struct ShortNamed {
    std::optional<Given> given;

    ShortNamed(const Given *typed, int code_set, front::Names names) {
        if (typed == nullptr) return;
        given = *typed;
        // An unknown name gives a negative code and the text stays as typed, so the front end's
        // check refuses it in the user's own words.
        const int code = vq42xx_code_of(code_set, typed->text.c_str());
        if (code >= 0 && static_cast<std::size_t>(code) < names.size()) given->text = names[code];
    }
    // Points into this object, which must therefore outlive the check that uses it; that is why
    // the routes keep it in a named variable.
    const Given *get() const { return given ? &*given : nullptr; }
};

// A body that switches its mode off: {"state": "off"} (or the 1.0 form
// its route takes, `type` or `kind` off); any other state is refused.
bool SwitchesOff(const Body &body, const char *kind_key) {
    // The state, if given, decides alone and allows no second key. Without it the key named by
    // kind_key is looked at, and the number of settings is then left to the caller.
    const Given *state = body.Setting("state");
    if (state != nullptr) {
        if (!front::EqualsNoCase(state->text, "off"))
            front::Refuse(*state, "a mode is switched on by its settings; state takes off");
        if (body.Size() > 1) throw front::Refusal("state off takes no other setting");
        return true;
    }
    const Given *kind = body.Setting(kind_key);
    return kind != nullptr && front::EqualsNoCase(kind->text, "off");
}

// Switches a mode off with `off`, the session API's operation named `name`.
json SwitchOff(const Call &call, int channel, const char *name, int(VQ42XX_CALL *off)(vq42xx_session, int)) {
    // Ends in a read-back like the routes that switch a mode on, so the client gets the same form
    // of answer either way.
    return call.connection.Use([&](const front::Instrument &instrument) {
        front::Expect(name, off(instrument.session(), channel));
        return ReadBack(instrument, channel);
    });
}

// The driver's checks of the settings of the modulation the body names.
void CheckModulationByDriver(const std::string &model, const Body &body) {
    const Given *type = body.Setting("type");
    const int func = type != nullptr ? vq42xx_code_of(VQ42XX_CODES_MODULATION, type->text.c_str()) : -1;
    // A missing or unknown type also ends here, with a negative code; front::CheckModulation then
    // refuses it, so the message about the type comes from one place.
    if (func <= VQ4210_MOD_OFF) return;
    if (func == VQ4210_MOD_AM) CheckIfGiven(model, VQ42XX_MODULATION_DEPTH, -1, body.Setting("depth"));
    CheckIfGiven(model, VQ42XX_MODULATION_FREQUENCY, -1, Either(body, "frequency", "freq"));
    // The same key is held to a frequency range for FM and to an angle range for PM, so the type
    // has to be known before the deviation can be judged.
    if (func == VQ4210_MOD_FM) CheckIfGiven(model, VQ42XX_FM_DEVIATION, -1, body.Setting("deviation"));
    if (func == VQ4210_MOD_PM) CheckIfGiven(model, VQ42XX_PM_DEVIATION, -1, body.Setting("deviation"));
    if (func == VQ4210_MOD_FSK) CheckIfGiven(model, VQ42XX_HOP_FREQUENCY, -1, Either(body, "hop_frequency", "hop"));
}

// The driver's checks of the settings of the burst the body names.
void CheckBurstByDriver(const std::string &model, const Body &body) {
    const Given *kind = body.Setting("kind");
    CheckIfGiven(model, VQ42XX_BURST_PHASE, -1, body.Setting("phase"));
    // The phase applies to both kinds and is checked above; period and cycles have driver ranges
    // to meet only in an ncycle burst.
    if (kind == nullptr || vq42xx_code_of(VQ42XX_CODES_BURST_KIND, kind->text.c_str()) != VQ4210_BURST_NCYCLE) {
        return;
    }
    CheckIfGiven(model, VQ42XX_BURST_PERIOD, -1, body.Setting("period"));
    CheckIfGiven(model, VQ42XX_BURST_CYCLES, -1, body.Setting("cycles"));
}

json Modulation(const Call &call, std::string text) {
    const int channel = DriverChannel(call);
    const Body body(std::move(text), {{"state"},
                                      {"type"},
                                      {"depth"},
                                      {"frequency"},
                                      {"freq"},
                                      {"deviation"},
                                      {"hop_frequency"},
                                      {"hop"},
                                      {"shape"},
                                      {"source"}});
    // With state as the second key too, just the state form is caught here. A body with type off
    // goes on through the checks below and is sent as a modulation of that type.
    if (SwitchesOff(body, "state")) {
        return SwitchOff(call, channel, "vq42xx_modulation_off", vq42xx_modulation_off);
    }
    const ShortNamed source(body.Setting("source"), VQ42XX_CODES_SOURCE, front::kSourceNames);
    // Runs before Use, with the model as far as it is known. The model goes to SendModulation
    // again inside Use, where an instrument is sure to be there.
    CheckModulationByDriver(ModelOf(call.connection), body);
    const front::ModulationCall checked =
        front::CheckModulation(Required(body, "type", front::kModulationNames),
                               {body.Setting("depth"), Either(body, "frequency", "freq"), body.Setting("deviation"),
                                Either(body, "hop_frequency", "hop"), body.Setting("shape"), source.get()});
    return call.connection.Use([&](const front::Instrument &instrument) {
        front::SendModulation(instrument.session(), instrument.model(), channel, checked);
        return ReadBack(instrument, channel);
    });
}

json Sweep(const Call &call, std::string text) {
    const int channel = DriverChannel(call);
    const Body body(
        std::move(text),
        {{"state"}, {"start"}, {"stop"}, {"time"}, {"source"}, {"trigger_output"}, {"law"}, {"mode"}, {"direction"}});
    if (SwitchesOff(body, "state")) {
        return SwitchOff(call, channel, "vq42xx_sweep_off", vq42xx_sweep_off);
    }
    // Accepts the driver's name for the source as well as the front end's, and hands on the
    // latter.
    const ShortNamed source(body.Setting("source"), VQ42XX_CODES_SOURCE, front::kSourceNames);
    const std::string model = ModelOf(call.connection);
    CheckIfGiven(model, VQ42XX_SWEEP_START, -1, body.Setting("start"));
    CheckIfGiven(model, VQ42XX_SWEEP_STOP, -1, body.Setting("stop"));
    CheckIfGiven(model, VQ42XX_SWEEP_TIME, -1, body.Setting("time"));
    // The optional settings are passed as pointers, null where the body leaves one out. The law
    // may come under its 1.0 key, mode, but not under both.
    const front::SweepCall checked =
        front::CheckSweep({body.Setting("start"), body.Setting("stop"), body.Setting("time"), source.get(),
                           body.Setting("trigger_output"), Either(body, "law", "mode"), body.Setting("direction")});
    return call.connection.Use([&](const front::Instrument &instrument) {
        front::SendSweep(instrument.session(), instrument.model(), channel, checked);
        return ReadBack(instrument, channel);
    });
}

json Burst(const Call &call, std::string text) {
    const int channel = DriverChannel(call);
    const Body body(std::move(text),
                    {{"state"}, {"kind"}, {"phase"}, {"period"}, {"source"}, {"edge"}, {"cycles"}, {"polarity"}});
    if (SwitchesOff(body, "kind")) {
        // SwitchesOff limits the other settings just for the state form. For kind off it is done
        // here, so {"kind": "off", "cycles": 3} is refused and {"kind": "off"} alone is accepted.
        if (!body.Has("state") && body.Size() > 1) throw front::Refusal("kind off takes no other setting");
        return SwitchOff(call, channel, "vq42xx_burst_off", vq42xx_burst_off);
    }
    const ShortNamed source(body.Setting("source"), VQ42XX_CODES_SOURCE, front::kSourceNames);
    const ShortNamed polarity(body.Setting("polarity"), VQ42XX_CODES_POLARITY, front::kPolarityNames);
    CheckBurstByDriver(ModelOf(call.connection), body);
    const front::BurstCall checked = front::CheckBurst(Required(body, "kind", front::kBurstNames),
                                                       {body.Setting("phase"), body.Setting("period"), source.get(),
                                                        body.Setting("edge"), body.Setting("cycles"), polarity.get()});
    return call.connection.Use([&](const front::Instrument &instrument) {
        front::SendBurst(instrument.session(), channel, checked);
        return ReadBack(instrument, channel);
    });
}

json Trigger(const Call &call, std::string text) {
    const int channel = DriverChannel(call);
    const Body body(std::move(text), {{"mode"}});
    // A missing or unknown mode is refused here, before the connection is used.
    const int mode = front::Choice(Required(body, "mode", front::kTriggerNames), front::kTriggerNames);
    return call.connection.Use([&](const front::Instrument &instrument) {
        front::SendTrigger(instrument.session(), channel, mode);
        return ReadBack(instrument, channel);
    });
}

json SelectArb(const Call &call, std::string text) {
    const int channel = DriverChannel(call);
    const Body body(std::move(text), {{"index"}});
    const Given *index = body.Setting("index");
    if (index == nullptr)
        throw front::Refusal("index is required: the waveform index, 2 to 59 (50 to 59: user stores)");
    // The index covers waveforms from 2 to 59, of which 50 to 59 are the user stores; Play takes
    // the store's own number, 1 to 10, instead.
    const int number = front::Integer(*index, front::limits::kWaveformIndex);
    return call.connection.Use([&](const front::Instrument &instrument) {
        front::Expect("vq42xx_ArbSelect", vq42xx_ArbSelect(instrument.session(), channel, number));
        return ReadBack(instrument, channel);
    });
}

// Plays a user store on the channel: its waveform selected, then the
// channel's wave switched to arbitrary.
json Play(const Call &call, std::string text) {
    const int channel = DriverChannel(call);
    const Body body(std::move(text), {{"store"}});
    const Given *store = body.Setting("store");
    if (store == nullptr) throw front::Refusal("store is required: the user store to play, 1 to 10");
    // Checked outside Use, so a wrong number is refused even while the instrument is away.
    const int number = StoreNumber(call.connection, *store);
    return call.connection.Use([&](const front::Instrument &instrument) {
        front::Expect("vq42xx_play", vq42xx_play(instrument.session(), channel, number));
        return ReadBack(instrument, channel);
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
            {"amplitude"},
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
    keys.insert(keys.end(), {{"name"}, {"frequency"}, {"freq"}});
    return keys;
}

const Given &Or(const Given *given, const Given &fallback) { return given != nullptr ? *given : fallback; }

struct StoreScale {
    // The defaults must stay declared before amp and offset. Members are initialised in the order
    // of declaration, and Or returns a reference to a default when the body has no value, so it
    // has to exist by then.
    Given amp_default{"", front::defaults::kStoreAmplitude}, offset_default{"", front::defaults::kStoreOffset};
    front::Real amp, offset;

    explicit StoreScale(const Body &body)
        : amp(front::Quantity(Or(Either(body, "amplitude", "amp"), amp_default), "V", front::limits::kStoreAmplitude)),
          offset(front::Quantity(Or(body.Setting("offset"), offset_default), "V", front::limits::kStoreOffset)) {}
};

// The file's contents are moved out of the body into the stream, so that
// they are held once while they are read.
Waveform FileWaveform(Body &body, const StoreScale &scale) {
    // Keys of the other source are refused instead of ignored; ShapeWaveform does the same with
    // the keys of a file.
    for (const char *parameter : {"cycles", "phase", "duty", "symmetry", "width", "harmonics"}) {
        if (body.Has(parameter)) throw front::Refusal(std::string(parameter) + " belongs to a shape, not to a file");
    }
    const std::string *filename = body.Text("filename");
    // The name appears in refusals and can serve for the store's name, so a file sent without one
    // gets a fixed name.
    Given file{"file", filename != nullptr ? *filename : "upload.csv", true};
    // Without the flag the file's values are sample codes, and amplitude and offset describe the
    // store alone; with it they also scale the file's volts to codes.
    const std::optional<front::VoltScale> volts =
        body.Flag("volts") ? std::optional(front::VoltScale{scale.amp.value, scale.offset.value}) : std::nullopt;
    std::istringstream contents(body.TakeText("file"));
    try {
        return {front::ReadWaveformFile(contents, volts, VQ4210_ARB_POINTS), file};
    } catch (const front::Refusal &refusal) {
        // The reader's message names the line and the reason; the file's name is put in front,
        // since the reader sees just a stream.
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
    // A shape is computed at the store's length, so as many points count as read as are made, and
    // resampled keeps its default of false.
    shaped.points_read = shaped.codes.size();
    // The shape's setting can be dereferenced because WaveformOf calls this function only when the
    // body has one.
    return {std::move(shaped), Given{"shape", body.Setting("shape")->text}};
}

Waveform WaveformOf(Body &body, const StoreScale &scale) {
    // Two equal answers mean both or neither, and either case is refused.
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

// The volts of `codes` in a store of `amplitude` and `offset`, as the driver
// scales them.
json VoltsOf(const std::vector<int> &codes, double amplitude, double offset) {
    // The driver's call takes no length, so the codes must fill a whole store. The callers see to
    // it: both sources make VQ4210_ARB_POINTS codes, and Download allocates as many.
    std::vector<double> volts(codes.size());
    front::Expect("vq42xx_codes_to_volts", vq42xx_codes_to_volts(codes.data(), amplitude, offset, volts.data()));
    return volts;
}

// Needs no instrument, so it works while none is connected. The body goes through the same
// functions as in Upload, so the preview shows the codes an upload would store.
json Preview(const httplib::Request &, std::string text) {
    Body body(std::move(text), WaveformKeys());
    const StoreScale scale(body);
    const Waveform waveform = WaveformOf(body, scale);
    json preview = WaveformJson(waveform.file);
    preview["samples"] = waveform.file.codes;
    preview["volts"] = VoltsOf(waveform.file.codes, scale.amp.value, scale.offset.value);
    return preview;
}

// Everything that can be refused from the request alone is checked first: the store's number, the
// ranges, the waveform and its name. Only then is the instrument used, so a bad file does not
// disturb a store.
json Upload(const Call &call, std::string text) {
    const int number = PathStore(call);
    Body body(std::move(text), UploadKeys());
    const std::string model = ModelOf(call.connection);
    CheckIfGiven(model, VQ42XX_FREQUENCY, -1, Either(body, "frequency", "freq"));
    CheckIfGiven(model, VQ42XX_AMPLITUDE, -1, Either(body, "amplitude", "amp"));
    CheckIfGiven(model, VQ42XX_OFFSET, -1, body.Setting("offset"));
    // Kept in a variable of its own, since Or returns a reference to it and the frequency is still
    // used inside Use.
    const Given freq_default{"", front::defaults::kStoreFrequency};
    const front::Real frequency =
        front::Quantity(Or(Either(body, "frequency", "freq"), freq_default), "Hz", front::limits::kFrequency);
    const StoreScale scale(body);
    const Waveform waveform = WaveformOf(body, scale);
    const std::string name = front::StoreName(body.Setting("name"), waveform.source, "name");
    return call.connection.Use([&](const front::Instrument &instrument) {
        // ModelOf may have been empty above, with the widest ranges applied; here the model is
        // known, and a frequency beyond it is refused before the store is written.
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

Downloaded Download(const Call &call, int number) {
    return call.connection.Use([number](const front::Instrument &instrument) {
        // Sized beforehand, because the driver writes the samples through a bare pointer. Samples
        // and header are read within one call of Use.
        std::vector<int> codes(VQ4210_ARB_POINTS);
        front::Expect("vq42xx_ArbRecall", vq42xx_ArbRecall(instrument.session(), number, codes.data()));
        return Downloaded{std::move(codes), front::ReadStoreHeader(instrument.session(), number)};
    });
}

// A store's header and samples; the frequency only where its header gives one.
json Store(const Call &call) {
    const int number = PathStore(call);
    const Downloaded store = Download(call, number);
    json stored = {{"store", number}, {"name", store.header.name}};
    // The JSON keeps its keys in the order they were added, so the frequency is put in between the
    // name and the amplitude, and the remaining keys follow in a second step.
    if (store.header.frequency) stored["frequency"] = *store.header.frequency;
    stored.update({{"amplitude", store.header.scale.amplitude},
                   {"offset", store.header.scale.offset},
                   {"samples", store.codes},
                   {"volts", VoltsOf(store.codes, store.header.scale.amplitude, store.header.scale.offset)}});
    return stored;
}

// The store as `arb download` writes it: codes, or with volts=1 volts, each
// under a name of its own.
void StoreFile(const Call &call, httplib::Response &response) {
    const int number = PathStore(call);
    const std::string volts = call.request.get_param_value("volts");
    // A missing parameter reads as an empty text and means codes, like 0. Other values are refused
    // before the slow read of the store.
    if (!volts.empty() && volts != "0" && volts != "1") {
        throw front::Refusal("volts " + volts + " refused: 0 or 1");
    }
    const bool in_volts = volts == "1";
    const Downloaded store = Download(call, number);
    std::ostringstream file;
    front::WriteWaveformFile(file, store.codes, in_volts ? std::optional(store.header.scale) : std::nullopt);
    // Store 3 gives store-3-codes.csv, or store-3-volts.csv with volts=1, so the two forms do not
    // overwrite each other.
    response.set_header("Content-Disposition", "attachment; filename=\"store-" + std::to_string(number) +
                                                   (in_volts ? "-volts" : "-codes") + ".csv\"");
    response.set_content(file.str(), "text/csv");
}

json Traffic(const Call &call) {
    const httplib::Request &request = call.request;
    const std::string after = request.has_param("after") ? request.get_param_value("after") : "0";
    const front::Whole number = front::ParseWhole(after);
    // A request without the parameter starts at 0. Negative numbers are refused before the cast
    // below, which would turn -1 into the largest unsigned value.
    if (number.kind != front::Whole::kValue || number.value < 0) {
        throw front::Refusal("after " + after + " refused: not a line number");
    }
    const TrafficLog &traffic = call.connection.traffic();
    json lines = json::array();
    for (const TrafficLog::Line &line : traffic.After(static_cast<unsigned long long>(number.value))) {
        lines.push_back({{"number", line.number}, {"text", line.text}});
    }
    return {{"lines", lines}, {"last", traffic.Last()}};
}

json Reconnect(const Call &call, std::string text) {
    // No keys are allowed in this body; it is constructed for its checks and not read afterwards.
    [[maybe_unused]] const Body none(std::move(text), {});
    Connection &connection = call.connection;
    connection.Reconnect();
    const Connection::State state = connection.state();
    // An attempt that leaves the instrument disconnected is reported as an error with its reason,
    // which Answer sends as a 503, and not as a status with a 200.
    if (!state.connected) throw Disconnected(state.reason, state.status);
    return StatusJson(connection);
}

json Identity(const Call &call) {
    return call.connection.Use([](const front::Instrument &instrument) { return IdentityOf(instrument.identity()); });
}

json Channels(const Call &call) {
    return call.connection.Use([](const front::Instrument &instrument) {
        return json::array({ReadBack(instrument, 0), ReadBack(instrument, 1)});
    });
}

json Channel(const Call &call) {
    const int channel = DriverChannel(call);
    return call.connection.Use(
        [channel](const front::Instrument &instrument) { return ReadBack(instrument, channel); });
}

// The names and facts the page shows and offers, from the driver: the names
// of each code set, the range of each quantity on the instrument's model,
// and the user stores' numbers, index base, samples and full scale.
json Names(const Call &call) {
    const std::pair<const char *, int> sets[] = {{"wave", VQ42XX_CODES_WAVE},
                                                 {"modulation", VQ42XX_CODES_MODULATION},
                                                 {"shape", VQ42XX_CODES_SHAPE},
                                                 {"source", VQ42XX_CODES_SOURCE},
                                                 {"law", VQ42XX_CODES_LAW},
                                                 {"direction", VQ42XX_CODES_DIRECTION},
                                                 {"burst_kind", VQ42XX_CODES_BURST_KIND},
                                                 {"edge", VQ42XX_CODES_EDGE},
                                                 {"polarity", VQ42XX_CODES_POLARITY},
                                                 {"mode_state", VQ42XX_CODES_MODE_STATE}};
    json codes = json::object();
    for (const auto &[key, set] : sets) {
        // Starts as an array explicitly, so a set without names is written as an empty list and
        // not as null. A name's place in the list is its code.
        json names = json::array();
        for (int code = 0; code < vq42xx_code_count(set); ++code) names.push_back(vq42xx_code_name(set, code));
        codes[key] = names;
    }
    const std::string model = ModelOf(call.connection);
    json ranges = json::array();
    for (int quantity = 0; quantity < VQ42XX_QUANTITY_COUNT; ++quantity) {
        struct vq42xx_range range {};
        // A null model stands for one not known yet. A quantity for which the driver reports no
        // range is left out, so readers must find a range by its key and not by its position.
        if (vq42xx_range(model.empty() ? nullptr : model.c_str(), quantity, -1, &range) != 0) continue;
        ranges.push_back({{"key", range.key},
                          {"unit", range.unit},
                          {"min", range.min},
                          {"max", range.max},
                          {"default", range.default_value},
                          {"description", range.description}});
    }
    return {{"model", model},
            {"codes", codes},
            {"ranges", ranges},
            {"stores",
             {{"first", VQ4210_STORE_FIRST},
              {"last", VQ4210_STORE_LAST},
              {"index_base", VQ42XX_STORE_INDEX_BASE},
              {"points", VQ4210_ARB_POINTS},
              {"sample_min", VQ42XX_SAMPLE_MIN},
              {"sample_max", VQ42XX_SAMPLE_MAX},
              {"full_scale", VQ42XX_FULL_SCALE}}}};
}

// The picker's list: each instrument's name for the path, its resource,
// and, once it was chosen, whether it is connected and its identity.
json InstrumentList(Instruments &instruments) {
    json list = json::array();
    for (const Instruments::Entry &entry : instruments.List()) {
        json item = {{"name", entry.name}, {"resource", entry.resource}, {"opened", entry.connection != nullptr}};
        // An instrument that was not chosen yet has no connection; its entry then lacks connected
        // and identity, and opened tells the cases apart.
        if (entry.connection != nullptr) {
            const Connection::State state = entry.connection->state();
            item["connected"] = state.connected;
            if (state.identity) item["identity"] = IdentityOf(*state.identity);
        }
        list.push_back(item);
    }
    return list;
}

// The call of a route whose path names the instrument at match 1 when
// `first` is 2, the first instrument's when it is 1.
Call CallOf(Instruments &instruments, const httplib::Request &request, int first) {
    // The name from the path is looked up by Chosen, and an unknown one ends in a 404 through
    // Answer. The returned Call refers to the request, so it is valid just while that request is
    // handled.
    Connection &connection = first == 2 ? instruments.Chosen(request.matches[1].str()) : instruments.First();
    return {request, connection, first};
}

// Adds each route of an instrument twice: under /api/instruments/{name}/
// and, for the first instrument, under /api/ as 1.0 had it. The handlers
// hold the server's instruments and bodies, not the Routes.
class Routes {
public:
    Routes(httplib::Server &http, Instruments &instruments, LargeBodies &large)
        : http_(http), instruments_(&instruments), large_(&large) {}

    void Get(const std::string &route, std::function<json(const Call &)> action) {
        for (const auto &[pattern, first] : Patterns(route)) {
            // The handler copies the pointer to the instruments and does not capture this, because
            // the Routes object is gone once the routes have been added. The index is named again
            // in the capture, as a structured binding is not a variable of its own.
            http_.Get(pattern,
                      Handle([instruments = instruments_, action, first = first](const httplib::Request &request) {
                          return action(CallOf(*instruments, request, first));
                      }));
        }
    }

    void GetFile(const std::string &route, std::function<void(const Call &, httplib::Response &)> action) {
        for (const auto &[pattern, first] : Patterns(route)) {
            http_.Get(pattern, Guarded([instruments = instruments_, action, first = first](
                                           const httplib::Request &request, httplib::Response &response) {
                          action(CallOf(*instruments, request, first), response);
                      }));
        }
    }

    void Post(const std::string &route, std::function<json(const Call &, std::string)> action) {
        for (const auto &[pattern, first] : Patterns(route)) {
            // The path is resolved inside the action, after the body has been received, so an
            // unknown instrument is reported when the client has finished sending.
            http_.Post(pattern, Posted(*large_, [instruments = instruments_, action, first = first](
                                                    const httplib::Request &request, std::string text) {
                           return action(CallOf(*instruments, request, first), std::move(text));
                       }));
        }
    }

private:
    static std::vector<std::pair<std::string, int>> Patterns(const std::string &route) {
        // The number is where the route's own argument lies. For /api/instruments/a/channels/2,
        // match 1 is a and match 2 is 2; for /api/channels/2, match 1 is 2.
        return {{"/api/instruments/([^/]+)" + route, 2}, {"/api" + route, 1}};
    }

    httplib::Server &http_;
    Instruments *instruments_;
    LargeBodies *large_;
};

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
        // A status that SendError is to use needs its case above, or it is sent with the text of a
        // 500.
        default:
            return "Internal Server Error";
    }
}

void SendError(httplib::Response &response, int http_status, const std::string &message, std::optional<int> status) {
    // The status of the driver or of VISA goes into the error's JSON; the HTTP status is added
    // under its own keys, so a client can read both from the body.
    json error = json::parse(front::ErrorJson(message, status));
    error["http_status"] = http_status;
    error["http_text"] = StatusText(http_status);
    response.status = http_status;
    response.set_content(Dumped(error), "application/json");
}

void AddPageRoutes(httplib::Server &http) {
    for (const Asset &asset : Assets()) {
        // The start page is served at the root and not under its own file name.
        const std::string path = asset.path == "/index.html" ? "/" : std::string(asset.path);
        // The handler refers to the asset without copying it, so the list behind Assets must last
        // as long as the server.
        http.Get(path, [&asset](const httplib::Request &, httplib::Response &response) {
            response.set_content(asset.contents.data(), asset.contents.size(), std::string(asset.type).c_str());
        });
    }
}

// Instruments and large are used by the handlers on later requests and must outlive the server,
// while the local Routes may go at the end of this function.
void AddApiRoutes(httplib::Server &http, Instruments &instruments, LargeBodies &large) {
    http.Get("/api/instruments",
             Handle([&instruments](const httplib::Request &) { return InstrumentList(instruments); }));
    // The preview has one path, as it belongs to no instrument, but its body counts against the
    // same limits as an upload.
    http.Post("/api/waveforms/preview", Posted(large, Preview));
    Routes routes(http, instruments, large);
    routes.Get("/status", [](const Call &call) { return StatusJson(call.connection); });
    routes.Post("/connection", Reconnect);
    routes.Get("/identity", Identity);
    routes.Get("/names", Names);
    routes.Get("/channels", Channels);
    routes.Get("/channels/([^/]+)", Channel);
    routes.Post("/channels/([^/]+)", Change);
    routes.Post("/channels/([^/]+)/modulation", Modulation);
    routes.Post("/channels/([^/]+)/sweep", Sweep);
    routes.Post("/channels/([^/]+)/burst", Burst);
    routes.Post("/channels/([^/]+)/trigger", Trigger);
    routes.Post("/channels/([^/]+)/arb", SelectArb);
    routes.Post("/channels/([^/]+)/play", Play);
    routes.Get("/stores/([^/]+)", Store);
    routes.Post("/stores/([^/]+)", Upload);
    // An argument in a pattern cannot contain a slash and a pattern must match the whole path, so
    // /stores/3/file comes here and not to the route of the store itself.
    routes.GetFile("/stores/([^/]+)/file", StoreFile);
    routes.Get("/traffic", Traffic);
}

}  // namespace vq::panel
