/*
 * Runs a simulated two-channel waveform generator by text commands. Receive cuts a message into
 * commands, hands a store upload with its binary block to UploadStore and the others to Execute,
 * and records what was refused. Constant field tables give the keys, ranges and members of the
 * settings; Execute finds the header in kHeaders and calls its set or query function. Settings are
 * applied to a copy that replaces the original once nothing was refused. Queries leave one pending
 * reply, which TakeReply hands over, so a host has to read it before asking again.
 */
#include "sim/instrument.h"

#include <bitset>
#include <span>
#include <string>
#include <utility>

#include "sim/fields.h"

namespace vq::sim {
namespace {

using Items = std::span<const std::string_view>;

constexpr double kLowestFrequency = 1e-6;

// Settings keep views of these words, so the lists must stay in static storage; their spelling is
// what replies show.
constexpr std::array<std::string_view, 7> kWaveTypes = {"SINE", "SQUARE", "RAMP", "PULSE", "NOISE", "ARB", "DC"};
constexpr std::array<std::string_view, 2> kSwitch = {"OFF", "ON"};
constexpr std::array<std::string_view, 3> kSources = {"INT", "EXT", "MAN"};
constexpr std::array<std::string_view, 7> kShapes = {"SINE", "SQUARE", "TRIANGLE", "UPRAMP", "DNRAMP", "NOISE", "ARB"};
constexpr std::array<std::string_view, 2> kSweepModes = {"LINE", "LOG"};
constexpr std::array<std::string_view, 2> kDirections = {"UP", "DOWN"};
constexpr std::array<std::string_view, 2> kBurstKinds = {"NCYC", "GATE"};
constexpr std::array<std::string_view, 3> kEdges = {"OFF", "RISE", "FALL"};
constexpr std::array<std::string_view, 2> kPolarities = {"POS", "NEG"};
constexpr std::array<std::string_view, 1> kStoreTypes = {"5"};
constexpr std::array<std::string_view, 1> kStoreLengths = {"32KB"};

// WVTP has to stay first, because QueryBasic renders entry 0 before the type's own fields.
constexpr std::array kBasicFields = {
    Word("WVTP", &BasicWave::type, kWaveTypes),           Frequency("FRQ", &BasicWave::frequency, kLowestFrequency),
    Real("AMP", &BasicWave::amplitude, "V", 0.004, 20.0), Real("STDEV", &BasicWave::deviation, "V", 0.0005, 20.0),
    Real("OFST", &BasicWave::offset, "V", -10.0, 10.0),   Real("MEAN", &BasicWave::mean, "V", -10.0, 10.0),
    Real("PHSE", &BasicWave::phase, "", 0.0, 360.0),      Real("DUTY", &BasicWave::duty, "", 0.0, 100.0),
    Real("SYM", &BasicWave::symmetry, "", 0.0, 100.0),    Real("DLY", &BasicWave::delay, "S", 0.0, 1e6),
};

// The fields a BSWV query shows for each waveform type, after WVTP.
struct TypeReply {
    std::string_view key;
    // Comma-separated keys in reply order; each must exist in kBasicFields, since QueryBasic
    // dereferences the lookup unchecked.
    std::string_view fields;
};
// Needs a row for every word of kWaveTypes, or a query of that type would dereference null.
constexpr std::array<TypeReply, 7> kBasicReplies = {{
    {"SINE", "FRQ,AMP,OFST,PHSE"},
    {"SQUARE", "FRQ,AMP,OFST,PHSE,DUTY"},
    {"RAMP", "FRQ,AMP,OFST,PHSE,SYM"},
    {"PULSE", "FRQ,AMP,OFST,DUTY,DLY"},
    {"NOISE", "STDEV,MEAN"},
    {"ARB", "FRQ,AMP,OFST,PHSE"},
    {"DC", "OFST"},
}};

// The types' tables share these fields and so their members: an FRQ set under AM is still in force
// after switching to FM.
constexpr Field<Modulation> kModulationState = Word("STATE", &Modulation::state, kSwitch);
constexpr Field<Modulation> kModulatingFrequency = Real("FRQ", &Modulation::frequency, "HZ", 0.002, 1e5);
constexpr Field<Modulation> kModulatingShape = Word("MDSP", &Modulation::shape, kShapes);
constexpr Field<Modulation> kModulationSource = Word("SRC", &Modulation::source, kSources);
constexpr Field<Modulation> kKeyFrequency = Real("KFRQ", &Modulation::key_frequency, "HZ", 0.002, 1e5);

constexpr std::array kAmFields = {kModulationState, Real("DEPTH", &Modulation::depth, "", 0.0, 120.0),
                                  kModulatingFrequency, kModulatingShape, kModulationSource};
constexpr std::array kDsbAmFields = {kModulationState, kModulatingFrequency, kModulatingShape, kModulationSource};
constexpr std::array kAskFields = {kModulationState, kKeyFrequency, kModulationSource};
constexpr std::array kFmFields = {kModulationState, kModulatingFrequency,
                                  Frequency("DEVI", &Modulation::frequency_deviation, 0.0), kModulatingShape,
                                  kModulationSource};
constexpr std::array kFskFields = {kModulationState, kKeyFrequency,
                                   Frequency("HFRQ", &Modulation::hop_frequency, kLowestFrequency), kModulationSource};
// DEVI means a phase here but a frequency in kFmFields, each with its own member, which is why
// keys are looked up per type.
constexpr std::array kPmFields = {kModulationState, Real("DEVI", &Modulation::phase_deviation, "", 0.0, 360.0),
                                  kModulatingFrequency, kModulatingShape, kModulationSource};

struct ModulationType {
    std::string_view key;
    // A span, because the types' arrays differ in length; it refers to the static tables above.
    std::span<const Field<Modulation>> fields;
};
constexpr std::array<ModulationType, 6> kModulationTypes = {{
    {"AM", kAmFields},
    {"DSBAM", kDsbAmFields},
    {"ASK", kAskFields},
    {"FM", kFmFields},
    {"FSK", kFskFields},
    {"PM", kPmFields},
}};

constexpr std::array kSweepFields = {
    Word("STATE", &Sweep::state, kSwitch),
    Real("TIME", &Sweep::time, "S", 0.001, 500.0),
    Frequency("STOP", &Sweep::stop, kLowestFrequency),
    Frequency("START", &Sweep::start, kLowestFrequency),
    Word("TRSR", &Sweep::source, kSources),
    Word("TRMD", &Sweep::trigger_output, kSwitch),
    Word("SWMD", &Sweep::mode, kSweepModes),
    Word("DIR", &Sweep::direction, kDirections),
    Trigger("MTRIG", &Sweep::manual_triggers),
};

// TRMD takes an edge here but a switch in the sweep table, and TIME counts cycles here but seconds
// there.
constexpr std::array kBurstFields = {
    Word("STATE", &Burst::state, kSwitch),
    Word("GATE_NCYC", &Burst::kind, kBurstKinds),
    Real("STPS", &Burst::start_phase, "", 0.0, 360.0),
    Real("PRD", &Burst::period, "S", 1e-6, 1000.0),
    Word("TRSR", &Burst::source, kSources),
    Word("TRMD", &Burst::edge, kEdges),
    Integer("TIME", &Burst::cycles, 1, 50000),
    Word("PLRT", &Burst::polarity, kPolarities),
    Trigger("MTRIG", &Burst::manual_triggers),
};

constexpr std::array kArbFields = {Integer("INDEX", &Channel::arb_index, 2, 59)};
constexpr Field<Channel> kOutputState = Word("OUTP", &Channel::output, kSwitch);

// TYPE must stay first: a query renders the fields in this order right after the name, and an
// upload's name ends at the last ",TYPE,".
constexpr std::array kStoreFields = {
    Word("TYPE", &Store::type, kStoreTypes),
    Word("LENGTH", &Store::length, kStoreLengths),
    Frequency("FREQ", &Store::frequency, kLowestFrequency),
    Real("AMPL", &Store::amplitude, "V", 0.004, 20.0),
    Real("OFST", &Store::offset, "V", -10.0, 10.0),
    Real("PHASE", &Store::phase, "", 0.0, 360.0),
};

// The upload's block: the marker, then two bytes per point.
constexpr std::string_view kBlockMarker = ",WAVEDATA,";
// 2 * 16384 = 32768 bytes.
constexpr std::size_t kBlockBytes = 2 * kStorePoints;
constexpr std::uint16_t kSampleMask = 0x3FFF;

// The samples as the block carries them, two bytes per point, low byte first.
void EncodeBlock(const std::array<std::uint16_t, kStorePoints> &samples, char *block) {
    // The sample 0x1234 becomes the bytes 0x34, 0x12. The caller provides room for kBlockBytes.
    for (std::size_t point = 0; point < kStorePoints; ++point) {
        block[2 * point] = static_cast<char>(samples[point] & 0xFF);
        block[2 * point + 1] = static_cast<char>(samples[point] >> 8);
    }
}

// The samples of a block; the first point beyond the 14-bit codes when there
// is one, `samples` then partly filled.
std::optional<std::size_t> DecodeBlock(std::string_view block, std::array<std::uint16_t, kStorePoints> &samples) {
    for (std::size_t point = 0; point < kStorePoints; ++point) {
        // The casts to unsigned char matter where char is signed: a byte of 0x80 or more would
        // otherwise extend its sign into the upper bits. The block must hold kBlockBytes, which
        // UploadStore ensures.
        const auto sample = static_cast<std::uint16_t>(static_cast<unsigned char>(block[2 * point]) |
                                                       static_cast<unsigned char>(block[2 * point + 1]) << 8);
        // The bytes FF 3F give 0x3FFF and pass; 00 40 give 0x4000 and are refused.
        if (sample > kSampleMask) return point;
        samples[point] = sample;
    }
    return std::nullopt;
}

// The member and the table are template arguments, so each instantiation is a plain function whose
// address fits Header::set.
template <auto Member, const auto &Fields>
Outcome SetPairs(Channel &channel, Items items, double model_frequency) {
    return ApplyPairs(items, Fields, channel.*Member, model_frequency);
}

Outcome SetOutput(Channel &channel, Items items, double model_frequency) {
    if (items.size() != 1) return MakeError(ErrorCode::Malformed, "ON or OFF alone expected");
    return Assign(kOutputState, items[0], channel, model_frequency);
}

// A leading type keyword selects the type whose pairs follow; without one the
// pairs are those of the type selected before.
Outcome SetModulation(Channel &channel, Items items, double model_frequency) {
    // Needs at least one item. "STATE,ON" starts with no type keyword and goes to the stored type,
    // while "AM" alone selects AM and leaves no pairs to apply.
    const ModulationType *type = FindKey(kModulationTypes, items.front());
    if (type != nullptr) {
        // Written before the pairs are checked, which is harmless because Execute passes a copy
        // and drops it on a refusal.
        channel.modulation.type = type->key;
        items = items.subspan(1);
    } else {
        // Finds an entry because the stored type is either the default "AM" or a key taken from
        // this same table.
        type = FindKey(kModulationTypes, channel.modulation.type);
    }
    return ApplyPairs(items, type->fields, channel.modulation, model_frequency);
}

// The target is the channel itself, as arb_index sits directly in it and not in a nested struct as
// SetPairs expects.
Outcome SetArb(Channel &channel, Items items, double model_frequency) {
    return ApplyPairs(items, kArbFields, channel, model_frequency);
}

std::string QueryBasic(const Channel &channel) {
    std::string reply = "BSWV ";
    reply += Render(kBasicFields[0], channel.wave);
    // For SINE the reply has WVTP, then FRQ, AMP, OFST and PHSE. The stored type comes from
    // kWaveTypes, so its row is found.
    for (const std::string_view key : SplitItems(FindKey(kBasicReplies, channel.wave.type)->fields)) {
        reply += ',';
        reply += Render(*FindKey(kBasicFields, key), channel.wave);
    }
    return reply;
}

// The output's load and polarity are fixed: high impedance, normal.
std::string QueryOutput(const Channel &channel) { return "OUTP " + std::string(channel.output) + ",LOAD,HZ,PLRT,NOR"; }

// A channel command's header: what a setting does, what a query answers
// (behind the channel prefix, before the line feed); null when not asked.
struct Header {
    std::string_view key;
    // May leave `channel` partly changed when it refuses, so the caller must pass a copy.
    Outcome (*set)(Channel &channel, Items items, double model_frequency);
    std::string (*query)(const Channel &channel);
};
// A null query makes a question such as "C1:SWWV?" an unknown header.
constexpr std::array<Header, 6> kHeaders = {{
    {"BSWV", SetPairs<&Channel::wave, kBasicFields>, QueryBasic},
    {"OUTP", SetOutput, QueryOutput},
    {"MDWV", SetModulation, nullptr},
    {"SWWV", SetPairs<&Channel::sweep, kSweepFields>, nullptr},
    {"BTWV", SetPairs<&Channel::burst, kBurstFields>, nullptr},
    {"ARWV", SetArb, nullptr},
}};

// The channel number of a "C1:" or "C2:" prefix, and the rest of the command;
// 0 and the whole command when there is none.
std::pair<int, std::string_view> SplitPrefix(std::string_view command) {
    // The size is tested first so that the three characters exist. "C1:BSWV?" gives 1 and "BSWV?".
    if (command.size() < 3 || (command[0] != 'C' && command[0] != 'c') || command[2] != ':') return {0, command};
    const int number = command[1] - '0';
    // Another channel, as in "C3:", gives -1 with the prefix still cut off; Execute refuses 0 and
    // -1 alike.
    return {number == 1 || number == 2 ? number : -1, command.substr(3)};
}

// A message that starts a store upload: "WVDT M<n>," rather than a query.
bool IsStoreUpload(std::string_view message) {
    constexpr std::string_view kCommand = "WVDT ";
    if (!StartsWithNoCase(message, kCommand)) return false;
    // Whichever of these characters comes first decides: the comma in "WVDT M50,WVNM" makes an
    // upload, the question mark in "WVDT M50?" a query.
    const std::size_t end = message.find_first_of(",?\r\n", kCommand.size());
    return end != std::string_view::npos && message[end] == ',';
}

// The index of the store that "M<n>" names.
Outcome FindStore(std::string_view token, std::size_t &index) {
    // "M53" gives index 3, "M60" is out of range, and a token without the M or a number is
    // malformed. `index` is left alone on a refusal.
    const std::optional<long long> number = StartsWithNoCase(token, "M") ? ParseInteger(token.substr(1)) : std::nullopt;
    if (!number) return MakeError(ErrorCode::Malformed, token);
    if (*number < kFirstStore || *number > kLastStore) return MakeError(ErrorCode::OutOfRange, token);
    index = static_cast<std::size_t>(*number - kFirstStore);
    return std::nullopt;
}

}  // namespace

// Everything an instrument remembers. Execute and UploadStore return a refusal instead of
// recording it; Receive passes it to Record, while Answer records an interruption itself.
struct Instrument::State {
    State(Model model, std::string serial) : model(model), serial(std::move(serial)) {}

    static constexpr std::size_t kErrorCapacity = 20;

    Model model;
    std::string serial;
    std::array<Channel, 2> channels;
    // Index 0 is memory M50, index 9 is M59.
    std::array<Store, kLastStore - kFirstStore + 1> stores;
    std::bitset<kLastStore - kFirstStore + 1> uploaded;  // the stores written since power-on
    // One slot, not a queue: a second answer replaces an unread one.
    std::optional<std::string> reply;
    std::vector<std::string> errors;

    // Power-on in place: only the stores written since are cleared, so that
    // a reset costs little however often it comes.
    void Reset() {
        channels = {};
        for (std::size_t index = 0; index < stores.size(); ++index) {
            // UploadStore has to set the bit for each store it writes, or the store would survive
            // a reset.
            if (uploaded[index]) stores[index] = Store{};
        }
        uploaded.reset();
        reply.reset();
        errors = {};
    }

    // The upper bound for the fields made by Frequency: 30 MHz passes on a VQ4220 and is refused
    // on a VQ4210.
    double ModelFrequency() const { return model == Model::VQ4210 ? 25e6 : 50e6; }

    void Record(const Outcome &refused) {
        if (!refused || errors.size() >= kErrorCapacity) return;
        // The last slot is kept for the overflow notice: with 18 entries the 19th is described as
        // it is, with 19 the next becomes the overflow, and with 20 nothing more is added.
        errors.push_back(errors.size() + 1 < kErrorCapacity ? Describe(*refused) : Describe({ErrorCode::Overflow, ""}));
    }

    void Answer(std::string text) {
        // The new reply still goes out; the interruption is only an entry in the error record.
        if (reply) Record(MakeError(ErrorCode::Interrupted, "unread reply discarded"));
        reply = std::move(text) + "\n";
    }

    // Maker, model, serial number, firmware version.
    std::string Identity() const {
        return std::string("VQ Instruments,") + (model == Model::VQ4210 ? "VQ4210" : "VQ4220") + "," + serial + ",1.0";
    }

    // One command without its terminator.
    Outcome Execute(std::string_view command) {
        // A CR LF pair ends one command at the CR and leaves this empty one before the LF.
        if (command.empty()) return std::nullopt;
        // Tested before the prefix is split off, as identification belongs to no channel.
        if (EqualsNoCase(command, "*IDN?")) {
            Answer(Identity());
            return std::nullopt;
        }
        // Receive has already taken the uploads out, so what arrives here is a query or is refused
        // as malformed.
        if (StartsWithNoCase(command, "WVDT ")) return QueryStore(command.substr(5));
        const auto [number, rest] = SplitPrefix(command);
        // The name ends at the first space or question mark, or with the command: "C1:BSWV
        // WVTP,SINE" gives "BSWV", and `after` starts at the space.
        const std::string_view name = rest.substr(0, rest.find_first_of(" ?"));
        const Header *header = FindKey(kHeaders, name);
        if (header == nullptr || number <= 0) {
            // The detail keeps the prefix and the name but drops the parameters: for "C3:FOO 1" it
            // is 8 - 5 + 3 = 6 characters, "C3:FOO".
            return MakeError(ErrorCode::UnknownHeader, command.substr(0, command.size() - rest.size() + name.size()));
        }
        const std::string_view after = rest.substr(name.size());
        Channel &channel = channels[static_cast<std::size_t>(number - 1)];
        // Exactly a question mark; text behind it falls through to the malformed case below.
        if (after == "?") {
            if (header->query == nullptr) return MakeError(ErrorCode::UnknownHeader, command);
            Answer("C" + std::to_string(number) + ":" + header->query(channel));
            return std::nullopt;
        }
        if (after.empty() || after[0] != ' ') return MakeError(ErrorCode::Malformed, command);
        // The setter works on this copy, so a refusal at the third pair also undoes the first two.
        Channel next = channel;
        const std::vector<std::string_view> items = SplitItems(after.substr(1));
        if (Outcome refused = header->set(next, items, ModelFrequency())) return refused;
        channel = next;
        return std::nullopt;
    }

    // "M<n>?"
    Outcome QueryStore(std::string_view parameters) {
        // The check for empty comes first, as back() needs a character; "WVDT " alone ends here.
        if (parameters.empty() || parameters.back() != '?') return MakeError(ErrorCode::Malformed, parameters);
        std::size_t index = 0;
        if (Outcome refused = FindStore(parameters.substr(0, parameters.size() - 1), index)) return refused;
        const Store &store = stores[index];
        std::string reply = "WVDT M" + std::to_string(kFirstStore + static_cast<int>(index)) + ",WVNM," + store.name;
        for (const auto &field : kStoreFields) {
            reply += ',';
            reply += Render(field, store);
        }
        reply += kBlockMarker;
        // Where the samples start; the string is resized before data() is taken, so the pointer
        // stays valid while EncodeBlock writes.
        const std::size_t block = reply.size();
        reply.reserve(block + kBlockBytes + 1);  // and the line feed Answer adds
        reply.resize(block + kBlockBytes);
        EncodeBlock(store.samples, reply.data() + block);
        Answer(std::move(reply));
        return std::nullopt;
    }

    // "WVDT M<n>,WVNM,<name>,<pairs>,WAVEDATA,<samples>", the whole rest of a
    // message. The block is its last 32768 bytes, so the name and the
    // samples may hold any byte.
    Outcome UploadStore(std::string_view message) {
        // 10 bytes of marker and 32768 of samples make 32778.
        constexpr std::size_t kFraming = kBlockMarker.size() + kBlockBytes;
        // The block is located from the end because sample bytes can look like text. A message of
        // 32900 bytes has its marker at 122; min keeps a shorter one from wrapping below zero and
        // gives 0.
        const std::size_t marker = message.size() - std::min(message.size(), kFraming);
        if (message.size() < kFraming || !EqualsNoCase(message.substr(marker, kBlockMarker.size()), kBlockMarker)) {
            // This search serves the error text: a block one byte too long puts the marker out of
            // place and is reported as 32769 sample bytes.
            const std::size_t found = FindNoCase(message, kBlockMarker);
            if (found == std::string_view::npos) return MakeError(ErrorCode::Malformed, "WAVEDATA expected");
            const std::size_t received = message.size() - found - kBlockMarker.size();
            return MakeError(ErrorCode::BlockLength, std::to_string(received) + " sample bytes");
        }
        // The marker's comma comes after "WVDT " at the earliest.
        const std::string_view header = message.substr(0, marker).substr(5);
        const std::size_t comma = header.find(',');
        std::size_t index = 0;
        if (Outcome refused = FindStore(header.substr(0, comma), index)) return refused;
        // Without a comma in the header, npos + 1 wraps to 0 and `rest` is the whole "M50", which
        // the next check refuses.
        std::string_view rest = header.substr(comma + 1);
        if (!StartsWithNoCase(rest, "WVNM,")) return MakeError(ErrorCode::Malformed, "WVNM expected");
        rest.remove_prefix(5);
        // The last match, because a name may contain the same text: "a,TYPE,b,TYPE,5" names the
        // store "a,TYPE,b". An empty name is found at position 0.
        const std::size_t type = FindLastNoCase(rest, ",TYPE,");
        if (type == std::string_view::npos) return MakeError(ErrorCode::Malformed, "TYPE expected");

        // A fresh store, so a refusal leaves the old one intact and pairs left out take their
        // defaults, not the previous upload's values. It is on the heap because of its 32768 bytes
        // of samples.
        auto next = std::make_unique<Store>();
        next->name = rest.substr(0, type);
        // Skips the comma, so that the items begin with TYPE itself.
        const std::vector<std::string_view> items = SplitItems(rest.substr(type + 1));
        if (Outcome refused = ApplyPairs(items, kStoreFields, *next, ModelFrequency())) return refused;
        const std::string_view block = message.substr(message.size() - kBlockBytes);
        if (const std::optional<std::size_t> point = DecodeBlock(block, next->samples)) {
            return MakeError(ErrorCode::OutOfRange, "WAVEDATA point " + std::to_string(*point));
        }
        stores[index] = std::move(*next);
        uploaded[index] = true;
        return std::nullopt;
    }
};

Instrument::Instrument(Model model, std::string serial) : state_(std::make_unique<State>(model, std::move(serial))) {}

// Defined here because unique_ptr needs the complete State to delete it.
Instrument::~Instrument() = default;

Model Instrument::model() const { return state_->model; }

const std::string &Instrument::serial() const { return state_->serial; }

void Instrument::Receive(std::string_view message) {
    while (!message.empty()) {
        // Tested before looking for a terminator, since names and samples may contain CR or LF
        // bytes. Commands can precede an upload in one message, but nothing can follow it.
        if (IsStoreUpload(message)) return state_->Record(state_->UploadStore(message));
        const std::size_t end = message.find_first_of("\r\n");
        // A refused command does not stop those after it. Without a terminator `end` is npos and
        // the command is the whole rest.
        state_->Record(state_->Execute(message.substr(0, end)));
        if (end == std::string_view::npos) return;
        message.remove_prefix(end + 1);
    }
}

std::optional<std::string> Instrument::TakeReply() {
    std::optional<std::string> reply = std::move(state_->reply);
    // Moving from an optional leaves it engaged, so without this reset the next query would count
    // as an interruption.
    state_->reply.reset();
    return reply;
}

const std::vector<std::string> &Instrument::errors() const { return state_->errors; }

void Instrument::ClearErrors() { state_->errors.clear(); }

const Channel &Instrument::channel(int number) const {
    // Number 0 wraps to a huge index, so at() throws std::out_of_range for it just as for 3.
    return state_->channels.at(static_cast<std::size_t>(number - 1));
}

const Store &Instrument::store(int memory) const {
    // Memory 50 is index 0; 49 wraps and 60 gives 10, and at() throws for both.
    return state_->stores.at(static_cast<std::size_t>(memory - kFirstStore));
}

void Instrument::Reset() { state_->Reset(); }

}  // namespace vq::sim
