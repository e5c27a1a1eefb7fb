// Fuzzes the simulated instrument's command parser through a session of the
// "@sim" backend, opened once for all inputs. The first input byte is a
// separator: the rest is split at it into messages, each one write with END,
// each followed by a read that takes whatever reply it produced. A message
// that begins with "WVDT " (in any letter case) and ends in ",WAVEDATA,"
// and four bytes stands for a store upload: the four bytes give the length
// of its block (32768 plus the first two, low byte first, as a signed
// number) and the sample the block repeats (the last two), so that an
// upload takes a few bytes of input instead of 32 KiB. Inputs are read up to
// kMostInput bytes, room for a few commands and their read-backs: longer
// ones reached nothing more and made every run slower. The instrument starts
// each input at power-on and is reset at its end, so that each input frees
// what it allocated (else libFuzzer suspects a leak and runs it again);
// whatever it accepted must stay inside its ranges.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/timing.h"
#include "visa/sim_backend.h"
#include "visa/visa.h"

namespace {

using namespace vq::visa;

constexpr std::size_t kMostInput = 128;
constexpr std::string_view kBlockMarker = ",WAVEDATA,";
constexpr std::size_t kBlockShorthand = 4;
constexpr std::size_t kBlockBytes = 32768;

ViSession OpenSession() {
    setenv("VQ4210_VISA", "@sim", 1);
    vq::timing::SetDelayHandler([](double) {});
    ViSession rm = VI_NULL, session = VI_NULL;
    if (viOpenDefaultRM(&rm) != VI_SUCCESS) std::abort();
    if (viOpen(rm, kSimResource, VI_EXCLUSIVE_LOCK, 0, &session) != VI_SUCCESS) std::abort();
    viSetAttribute(session, VI_ATTR_TMO_VALUE, VI_TMO_IMMEDIATE);
    return session;
}

// Repeats the two bytes of `sample` over `length` bytes, doubling what is
// filled with each copy.
void FillBlock(char *block, std::size_t length, const char *sample) {
    std::memcpy(block, sample, std::min<std::size_t>(length, 2));
    for (std::size_t filled = 2; filled < length; filled *= 2) {
        std::memcpy(block + filled, block, std::min(filled, length - filled));
    }
}

bool StartsAsUpload(std::string_view message) {
    constexpr std::string_view kCommand = "WVDT ";
    if (message.size() < kCommand.size()) return false;
    for (std::size_t at = 0; at < kCommand.size(); ++at) {
        if (std::toupper(static_cast<unsigned char>(message[at])) != kCommand[at]) return false;
    }
    return true;
}

// The message as it is written: an upload's shorthand replaced by its block.
std::string_view Expanded(std::string_view message, std::string &room) {
    if (!StartsAsUpload(message) || message.size() < kBlockMarker.size() + kBlockShorthand) return message;
    const std::size_t block = message.size() - kBlockShorthand;
    if (message.substr(block - kBlockMarker.size(), kBlockMarker.size()) != kBlockMarker) return message;
    const std::string_view shorthand = message.substr(block);
    const auto offset = static_cast<std::int16_t>(static_cast<unsigned char>(shorthand[0]) |
                                                  static_cast<unsigned char>(shorthand[1]) << 8);
    const auto length = static_cast<std::size_t>(static_cast<long>(kBlockBytes) + offset);
    room.assign(message.substr(0, block));
    room.resize(block + length);
    FillBlock(room.data() + block, length, shorthand.data() + 2);
    return room;
}

void CheckInvariants(const vq::sim::Instrument &instrument) {
    if (instrument.errors().size() > 20) std::abort();
    for (const int number : {1, 2}) {
        const vq::sim::BasicWave &wave = instrument.channel(number).wave;
        if (!(wave.frequency >= 1e-6 && wave.frequency <= 50e6)) std::abort();
        if (!(wave.amplitude >= 0.004 && wave.amplitude <= 20)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const ViSession session = OpenSession();
    if (size == 0) return 0;
    vq::sim::Instrument &instrument = SimulatedInstrument(vq::sim::Model::VQ4220);

    const std::string_view input(reinterpret_cast<const char *>(data) + 1, std::min(size, kMostInput) - 1);
    const char separator = static_cast<char>(data[0]);
    static unsigned char reply[40000];
    static std::string room;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find(separator, start), input.size());
        const std::string_view message = Expanded(input.substr(start, end - start), room);
        viWrite(session, reinterpret_cast<const unsigned char *>(message.data()), static_cast<ViUInt32>(message.size()),
                nullptr);
        ViUInt32 received = 0;
        const ViStatus status = viRead(session, reply, sizeof reply, &received);
        if (status == VI_SUCCESS && (received == 0 || reply[received - 1] != '\n')) std::abort();
        CheckInvariants(instrument);
        start = end + 1;
    }
    instrument.Reset();
    return 0;
}
