// The session API's operations beyond the 19 functions against the scripted
// backend: the bytes each sends, its refusals (which send nothing), the
// read-back in its own fields, the recall with the store's header, and the
// modes as sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "session_fixture.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the session calls by the status they return, the bytes the fake logs and the structures
// they fill. Open() queues an identity reply, opens a session on the fake and clears its log, so a
// test's expectations start from an empty one. Replies and scripted viWrite answers have to be
// queued before the call that uses them, and are taken in the order queued. The tests of the modes
// read back, through ModesOf, what a session recorded of earlier setting calls. The fixture closes
// the sessions at the end, so a test closes one itself just when closing is part of its subject.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using SessionOperations = SessionApi;

// Channels count from 0 in the calls and from 1 in the commands, so channel 1 goes out as C2. A
// delay is written with six decimals: 0.00125 becomes 0.001250. A store is selected by its number
// plus 49: store 3 gives INDEX,52 and store 10 gives INDEX,59. The lists are compared whole, so an
// extra, missing or swapped command fails the row.
TEST_F(SessionOperations, EachSendsItsCommandsInOrder) {
    const struct {
        const char *what;
        std::function<int(vq42xx_session)> call;
        std::vector<std::string> writes;
    } cases[] = {
        {"delay", [](auto s) { return vq42xx_set_delay(s, 0, 0.00125); }, {"C1:BSWV DLY,0.001250\r"}},
        {"delay 0", [](auto s) { return vq42xx_set_delay(s, 1, 0.0); }, {"C2:BSWV DLY,0.000000\r"}},
        {"modulation off", [](auto s) { return vq42xx_modulation_off(s, 1); }, {"C2:MDWV STATE,OFF\r"}},
        {"sweep off", [](auto s) { return vq42xx_sweep_off(s, 0); }, {"C1:SWWV STATE,OFF\r"}},
        {"burst off", [](auto s) { return vq42xx_burst_off(s, 1); }, {"C2:BTWV STATE,OFF\r"}},
        {"play", [](auto s) { return vq42xx_play(s, 0, 3); }, {"C1:ARWV INDEX,52\r", "C1:BSWV WVTP,ARB\r"}},
        {"play the last store",
         [](auto s) { return vq42xx_play(s, 1, 10); },
         {"C2:ARWV INDEX,59\r", "C2:BSWV WVTP,ARB\r"}},
    };
    const vq42xx_session session = Open();
    for (const auto &c : cases) {
        // Without this the log would still hold the commands of the rows before, and the
        // comparison with one row's writes would fail.
        fake.ClearCalls();
        EXPECT_EQ(c.call(session), VI_SUCCESS) << c.what;
        EXPECT_EQ(fake.Writes(), c.writes) << c.what;
    }
    // Modulation off is what setModulation sends for MOD_OFF.
    fake.ClearCalls();
    // The five settings after the type have no place in the off command, so the bytes equal those
    // of the table's "modulation off" row.
    ASSERT_EQ(vq42xx_setModulation(session, 1, VQ4210_MOD_OFF, 0, 0, 0, 0, 0), VI_SUCCESS);
    EXPECT_THAT(fake.Writes(), ElementsAre("C2:MDWV STATE,OFF\r"));
}

// A negative code is the place of the refused argument, counted after the session. Play takes the
// channel first and the store second, so store 11 gives -2; recall takes the store first, so the
// same store gives -1 there. A null pointer to be filled gives VI_ERROR_INV_PARAMETER instead of
// its place.
TEST_F(SessionOperations, RefusedArgumentsSendNothing) {
    // Static storage lets the lambdas of the table use these without a capture; as automatic
    // variables they would have to be captured.
    static int samples[VQ4210_ARB_POINTS];
    static vq42xx_store_info info;
    static vq42xx_channel readback;
    static struct vq42xx_modes modes;
    const struct {
        const char *what;
        std::function<int(vq42xx_session)> call;
        int code;
    } cases[] = {
        {"delay channel", [](auto s) { return vq42xx_set_delay(s, 2, 0.0); }, -1},
        {"delay below 0", [](auto s) { return vq42xx_set_delay(s, 0, -1e-9); }, -2},
        {"delay above 1e6 s", [](auto s) { return vq42xx_set_delay(s, 0, 1.000001e6); }, -2},
        {"delay NaN", [](auto s) { return vq42xx_set_delay(s, 0, kNaN); }, -2},
        {"modulation off channel", [](auto s) { return vq42xx_modulation_off(s, -1); }, -1},
        {"sweep off channel", [](auto s) { return vq42xx_sweep_off(s, 2); }, -1},
        {"burst off channel", [](auto s) { return vq42xx_burst_off(s, 2); }, -1},
        {"play channel", [](auto s) { return vq42xx_play(s, 2, 1); }, -1},
        {"play store 0", [](auto s) { return vq42xx_play(s, 0, 0); }, -2},
        {"play store 11", [](auto s) { return vq42xx_play(s, 0, 11); }, -2},
        {"read channel", [](auto s) { return vq42xx_read_channel(s, 2, &readback); }, -1},
        {"read into null", [](auto s) { return vq42xx_read_channel(s, 0, nullptr); }, VI_ERROR_INV_PARAMETER},
        {"recall store 0", [](auto s) { return vq42xx_recall(s, 0, samples, &info); }, -1},
        {"recall store 11", [](auto s) { return vq42xx_recall(s, 11, samples, &info); }, -1},
        {"recall null samples", [](auto s) { return vq42xx_recall(s, 1, nullptr, &info); }, VI_ERROR_INV_PARAMETER},
        {"recall null info", [](auto s) { return vq42xx_recall(s, 1, samples, nullptr); }, VI_ERROR_INV_PARAMETER},
        {"modes channel", [](auto s) { return vq42xx_modes(s, 2, &modes); }, -1},
        {"modes into null", [](auto s) { return vq42xx_modes(s, 0, nullptr); }, VI_ERROR_INV_PARAMETER},
    };
    const vq42xx_session session = Open();
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(session), c.code) << c.what;
        // Handle 0 is no session. The same bad argument must now give VI_ERROR_INV_OBJECT, so the
        // handle has to be judged before the arguments: "delay channel" is -1 on the open session
        // and VI_ERROR_INV_OBJECT on 0.
        EXPECT_EQ(c.call(0), VI_ERROR_INV_OBJECT) << c.what << " on no session";
    }
    // The log is not cleared inside the loop, so this one check covers both calls of each row. It
    // looks at the whole log, not just the writes, and has to come before the accepted delay
    // below, which does send a command.
    EXPECT_THAT(fake.calls(), IsEmpty());
    // The bounds themselves are accepted.
    EXPECT_EQ(vq42xx_set_delay(session, 0, 1e6), VI_SUCCESS);
}

// A store's waveform that did not get selected is not played.
TEST_F(SessionOperations, PlayStopsWhenTheSelectionFails) {
    const vq42xx_session session = Open();
    // An answer serves one viWrite, so the timeout meets the selection, the first of play's two
    // commands.
    fake.Answer("viWrite", VI_ERROR_TMO);
    EXPECT_EQ(vq42xx_play(session, 0, 1), VI_ERROR_TMO);
    // The failed write is in the log too, as the fake records the attempt. A single entry
    // therefore means that the switch to ARB was held back: sent after a failed selection, it
    // would start whatever waveform was selected before.
    EXPECT_THAT(fake.Writes(), ElementsAre("C1:ARWV INDEX,50\r"));
    fake.ClearCalls();
    // Two answers in order: the selection succeeds and the switch to ARB fails. Play has to return
    // the status of the second write, and both commands are in the log.
    fake.Answer("viWrite", VI_SUCCESS);
    fake.Answer("viWrite", VI_ERROR_IO);
    EXPECT_EQ(vq42xx_play(session, 0, 1), VI_ERROR_IO);
    EXPECT_EQ(fake.Writes().size(), 2u);
}

// The mask tells which settings belong to a wave. Pulse has a delay where the other periodic waves
// have a phase, noise has none of the three basic settings, and DC has the offset alone. The
// numbers -1 and 7 name no wave and give an empty mask. No session is involved, hence a plain
// TEST.
TEST(WaveSettings, EachWaveHasTheSettingsOfItsReadBack) {
    constexpr unsigned kBasic = VQ42XX_HAS_FREQUENCY | VQ42XX_HAS_AMPLITUDE | VQ42XX_HAS_OFFSET;
    const struct {
        int wave;
        unsigned settings;
    } cases[] = {
        {VQ4210_WAVE_SINE, kBasic | VQ42XX_HAS_PHASE},
        {VQ4210_WAVE_SQUARE, kBasic | VQ42XX_HAS_PHASE | VQ42XX_HAS_DUTY},
        {VQ4210_WAVE_RAMP, kBasic | VQ42XX_HAS_PHASE | VQ42XX_HAS_SYMMETRY},
        {VQ4210_WAVE_PULSE, kBasic | VQ42XX_HAS_DUTY | VQ42XX_HAS_DELAY},
        {VQ4210_WAVE_NOISE, VQ42XX_HAS_STDEV | VQ42XX_HAS_MEAN},
        {VQ4210_WAVE_ARB, kBasic | VQ42XX_HAS_PHASE},
        {VQ4210_WAVE_DC, VQ42XX_HAS_OFFSET},
        {-1, 0},
        {7, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(vq42xx_wave_settings(c.wave), c.settings) << c.wave;
}

// The readable form of a read-back in failure messages.
std::string Describe(const vq42xx_channel &c) {
    // The read-back test compares these strings instead of the structures, so a field left out
    // here is not checked at all. A new field of vq42xx_channel has to be added to the text.
    // std::to_string writes a double with six decimals: 0.002 reads 0.002000.
    return "wave " + std::to_string(c.wave) + " f " + std::to_string(c.frequency) + " a " +
           std::to_string(c.amplitude) + " o " + std::to_string(c.offset) + " p " + std::to_string(c.phase) + " d " +
           std::to_string(c.duty) + " sym " + std::to_string(c.symmetry) + " dly " + std::to_string(c.delay) + " sd " +
           std::to_string(c.stdev) + " m " + std::to_string(c.mean) + " out " + std::to_string(c.output) + " bits " +
           std::to_string(c.settings);
}

// The expected structures are filled by position: wave, frequency, amplitude, offset, phase, duty,
// symmetry, delay, stdev, mean, output, settings. Units are dropped, so 1e3HZ is 1000, and the
// case of keys and values does not matter. A settings bit needs both a wave that has the setting
// and a reply that holds its key: the DC row gets FRQ but leaves the frequency 0 and its bit
// clear, and the square row, without OFST and PHSE, lacks those two bits.
TEST_F(SessionOperations, TheReadBackPutsEachKeyInItsOwnField) {
    constexpr unsigned kBasic = VQ42XX_HAS_FREQUENCY | VQ42XX_HAS_AMPLITUDE | VQ42XX_HAS_OFFSET;
    const struct {
        const char *what;
        const char *basic, *output;
        vq42xx_channel expected;
    } cases[] = {
        {"sine",
         "C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,-0.5V,PHSE,90\n",
         "C1:OUTP ON,LOAD,HZ,PLRT,NOR\n",
         {VQ4210_WAVE_SINE, 1000, 4, -0.5, 90, 0, 0, 0, 0, 0, 1, kBasic | VQ42XX_HAS_PHASE}},
        {"ramp: symmetry, not duty",
         "C1:BSWV WVTP,RAMP,FRQ,50HZ,AMP,2V,OFST,0V,PHSE,0,SYM,30\n",
         "C1:OUTP OFF\n",
         {VQ4210_WAVE_RAMP, 50, 2, 0, 0, 0, 30, 0, 0, 0, 0, kBasic | VQ42XX_HAS_PHASE | VQ42XX_HAS_SYMMETRY}},
        {"pulse: delay, not phase",
         "C1:BSWV WVTP,PULSE,FRQ,1e3HZ,AMP,1V,OFST,0.1V,DUTY,20,DLY,0.002S\n",
         "C1:OUTP ON\n",
         {VQ4210_WAVE_PULSE, 1000, 1, 0.1, 0, 20, 0, 0.002, 0, 0, 1, kBasic | VQ42XX_HAS_DUTY | VQ42XX_HAS_DELAY}},
        {"noise: stdev and mean",
         "C1:BSWV WVTP,NOISE,STDEV,0.25V,MEAN,-1V\n",
         "C1:OUTP OFF\n",
         {VQ4210_WAVE_NOISE, 0, 0, 0, 0, 0, 0, 0, 0.25, -1, 0, VQ42XX_HAS_STDEV | VQ42XX_HAS_MEAN}},
        {"dc: the offset alone, though more keys came",
         "C1:BSWV WVTP,DC,FRQ,1HZ,OFST,2.5V,PHSE,9\n",
         "C1:OUTP OFF\n",
         {VQ4210_WAVE_DC, 0, 0, 2.5, 0, 0, 0, 0, 0, 0, 0, VQ42XX_HAS_OFFSET}},
        {"a key missing: its bit clear",
         "C1:BSWV wvtp,square,frq,10hz,amp,3v,duty,40\n",
         "C1:OUTP on\n",
         {VQ4210_WAVE_SQUARE, 10, 3, 0, 0, 40, 0, 0, 0, 0, 1,
          VQ42XX_HAS_FREQUENCY | VQ42XX_HAS_AMPLITUDE | VQ42XX_HAS_DUTY}},
    };
    const vq42xx_session session = Open();
    for (const auto &c : cases) {
        fake.ClearCalls();
        // The replies are queued in the order of the two queries, BSWV? before OUTP?. Swapped, the
        // wave would be looked for in the output's reply.
        fake.QueueReply(c.basic);
        fake.QueueReply(c.output);
        vq42xx_channel readback;
        // The fill makes a field that the call does not write stand out. With a zeroed structure,
        // a forgotten field would pass wherever 0 is expected.
        std::memset(&readback, 0x55, sizeof readback);
        EXPECT_EQ(vq42xx_read_channel(session, 0, &readback), VI_SUCCESS) << c.what;
        EXPECT_EQ(Describe(readback), Describe(c.expected)) << c.what;
        EXPECT_THAT(fake.Writes(), ElementsAre("C1:BSWV?\r", "C1:OUTP?\r")) << c.what;
    }
}

// The structure may be filled only once both replies are in and the wave is known. A reply that
// came but has no usable WVTP gives VI_ERROR_IO, even with a good output reply behind it. A query
// with nothing queued for it times out, and a missing output reply discards the good wave reply
// before it.
TEST_F(SessionOperations, AReadBackWithoutAKnownWaveOrAReplyWritesNothing) {
    const struct {
        const char *what;
        std::function<void(FakeVisa &)> script;
        int status;
    } cases[] = {
        {"no type", [](FakeVisa &f) { f.QueueReply("C2:BSWV FRQ,1HZ\n"), f.QueueReply("C2:OUTP ON\n"); }, VI_ERROR_IO},
        {"unknown type", [](FakeVisa &f) { f.QueueReply("C2:BSWV WVTP,HARMONIC\n"), f.QueueReply("C2:OUTP ON\n"); },
         VI_ERROR_IO},
        {"no reply", [](FakeVisa &) {}, VI_ERROR_TMO},
        {"no output reply", [](FakeVisa &f) { f.QueueReply("C2:BSWV WVTP,SINE\n"); }, VI_ERROR_TMO},
    };
    const vq42xx_session session = Open();
    for (const auto &c : cases) {
        // Nothing is cleared between the rows. The timeout expected for "no reply" therefore
        // relies on the rows before it having read both of their replies, also where the first was
        // already unusable.
        c.script(fake);
        vq42xx_channel readback{};
        // A marker that is none of the waves: still finding 77 after the call shows that nothing
        // was stored over it.
        readback.wave = 77;
        EXPECT_EQ(vq42xx_read_channel(session, 1, &readback), c.status) << c.what;
        EXPECT_EQ(readback.wave, 77) << c.what;
    }
}

// A download reply: its header, then the words 0, 1, ... 16383.
std::string StoreReply(const std::string &header) {
    std::string reply = header;
    // Each word goes out low byte first: 300 is 0x012C and becomes 0x2C, 0x01. The block holds
    // line feeds of its own, the first in word 10 (0x0A, 0x00), so a recall that stopped reading
    // at a line feed would come up short.
    for (int i = 0; i < VQ4210_ARB_POINTS; ++i) reply += {static_cast<char>(i & 0xFF), static_cast<char>(i >> 8)};
    return reply + "\n";
}

// The name runs from WVNM to the last TYPE key, not the first, so "a,TYPE,b" survives whole.
// LENGTH and PHASE are each absent from some row and are not required. Store 3 is asked for as
// M52, the same offset of 49 as in play.
TEST_F(SessionOperations, TheRecallGivesTheSamplesAndTheHeader) {
    // Longer than info.name can hold; the last row expects its beginning, with room left for the
    // terminator.
    const std::string long_name(100, 'n');
    const struct {
        const char *what;
        std::string header;
        const char *name;
        double frequency, amplitude, offset;
    } cases[] = {
        {"units behind the numbers",
         "WVDT M52,WVNM,ramp 1,TYPE,5,LENGTH,32KB,FREQ,1000HZ,AMPL,2.5V,OFST,-0.25V,PHASE,0,WAVEDATA,", "ramp 1", 1000,
         2.5, -0.25},
        {"a name with commas and TYPE in it",
         "WVDT M52,WVNM,a,TYPE,b,TYPE,5,LENGTH,32KB,FREQ,0.000001,AMPL,20,OFST,10,PHASE,0.0,WAVEDATA,", "a,TYPE,b",
         1e-6, 20, 10},
        {"an empty name", "WVDT M52,WVNM,,TYPE,5,LENGTH,32KB,FREQ,5,AMPL,1,OFST,0,WAVEDATA,", "", 5, 1, 0},
        {"a name cut to fit", "WVDT M52,WVNM," + long_name + ",TYPE,5,FREQ,1,AMPL,1,OFST,0,WAVEDATA,",
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 1, 1, 0},
    };
    const vq42xx_session session = Open();
    std::vector<int> samples(VQ4210_ARB_POINTS), expected(VQ4210_ARB_POINTS);
    // The words are 14-bit two's complement: values above 8191 stand for negative samples. 8191
    // stays 8191, 8192 becomes -8192 and 16383 becomes -1.
    for (int i = 0; i < VQ4210_ARB_POINTS; ++i) expected[i] = i > 8191 ? i - 16384 : i;
    for (const auto &c : cases) {
        fake.ClearCalls();
        fake.QueueReply(StoreReply(c.header));
        // Every row expects the same samples, so without this a recall that stored none would pass
        // on those of the row before.
        std::fill(samples.begin(), samples.end(), 99);
        vq42xx_store_info info{};
        EXPECT_EQ(vq42xx_recall(session, 3, samples.data(), &info), VI_SUCCESS) << c.what;
        EXPECT_THAT(fake.Writes(), ElementsAre("WVDT M52?\r")) << c.what;
        EXPECT_EQ(samples, expected) << c.what;
        EXPECT_STREQ(info.name, c.name) << c.what;
        EXPECT_EQ(info.frequency, c.frequency) << c.what;
        EXPECT_EQ(info.amplitude, c.amplitude) << c.what;
        EXPECT_EQ(info.offset, c.offset) << c.what;
    }
}

// FREQ, AMPL, OFST, the name and the type all have to be found before anything is handed over. A
// caller's samples and info keep their values after a failed recall.
TEST_F(SessionOperations, ARecallWithoutTheWholeHeaderOrBlockIsAnError) {
    const char *headers[] = {
        "WVDT M50,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,1HZ,OFST,0V,PHASE,0,WAVEDATA,",   // no AMPL
        "WVDT M50,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,1HZ,AMPL,xV,OFST,0V,WAVEDATA,",   // no number
        "WVDT M50,TYPE,5,LENGTH,32KB,FREQ,1HZ,AMPL,1V,OFST,0V,PHASE,0,WAVEDATA,",  // no name
        "WVDT M50,WVNM,w,LENGTH,32KB,FREQ,1HZ,AMPL,1V,OFST,0V,PHASE,0,WAVEDATA,",  // no type
    };
    const vq42xx_session session = Open();
    // Filled once and not again between the recalls, so the comparison at the end catches a store
    // made by any of them.
    std::vector<int> samples(VQ4210_ARB_POINTS, 99);
    for (const char *header : headers) {
        // The block behind each header is complete, which leaves the header as the sole cause of
        // the error.
        fake.QueueReply(StoreReply(header));
        vq42xx_store_info info{};
        info.frequency = 7;
        EXPECT_EQ(vq42xx_recall(session, 1, samples.data(), &info), VI_ERROR_IO) << header;
        EXPECT_EQ(info.frequency, 7) << header;
    }
    // The reverse case: the header has what it needs, but the block is five bytes where two for
    // each sample are due.
    fake.QueueReply("WVDT M50,WVNM,w,TYPE,5,FREQ,1,AMPL,1,OFST,0,WAVEDATA,short\n");
    vq42xx_store_info info{};
    EXPECT_EQ(vq42xx_recall(session, 1, samples.data(), &info), VI_ERROR_IO) << "the block cut short";
    EXPECT_EQ(samples, std::vector<int>(VQ4210_ARB_POINTS, 99));
}

// The modes of a channel, read with vq42xx_modes.
struct vq42xx_modes ModesOf(vq42xx_session session, int channel) {
    // The word struct is needed because the function vq42xx_modes has the same name and hides the
    // type.
    struct vq42xx_modes modes;
    // Fields the call left unwritten would read as 0x55 bytes, so the zeros expected by the tests
    // have to come from vq42xx_modes itself.
    std::memset(&modes, 0x55, sizeof modes);
    EXPECT_EQ(vq42xx_modes(session, channel, &modes), VI_SUCCESS);
    return modes;
}

// The record follows the setting calls and is kept for each channel and each of the three modes
// separately. Unknown, off and on are distinct states: unknown holds until something was sent, and
// off is known but has no settings.
TEST_F(SessionOperations, TheModesAreRecordedAsSentPerChannel) {
    const vq42xx_session session = Open();
    for (int channel : {0, 1}) {
        const struct vq42xx_modes modes = ModesOf(session, channel);
        EXPECT_EQ(modes.modulation.state, VQ42XX_MODE_UNKNOWN);
        EXPECT_EQ(modes.sweep.state, VQ42XX_MODE_UNKNOWN);
        EXPECT_EQ(modes.burst.state, VQ42XX_MODE_UNKNOWN);
        EXPECT_EQ(modes.sweep.start, 0.0) << "all zero while unknown";
    }

    ASSERT_EQ(
        vq42xx_setSweep(session, 0, 100, 1e4, 2, VQ4210_SOURCE_MAN, VQ4210_ON, VQ4210_SWEEP_LOG, VQ4210_SWEEP_DOWN),
        VI_SUCCESS);
    // ModesOf returns a copy, so the record has to be read again after each later call.
    vq42xx_sweep_sent sweep = ModesOf(session, 0).sweep;
    EXPECT_EQ(sweep.state, VQ42XX_MODE_ON);
    EXPECT_EQ(sweep.start, 100);
    EXPECT_EQ(sweep.stop, 1e4);
    EXPECT_EQ(sweep.time, 2);
    EXPECT_EQ(sweep.source, VQ4210_SOURCE_MAN);
    EXPECT_EQ(sweep.trigger_output, VQ4210_ON);
    EXPECT_EQ(sweep.law, VQ4210_SWEEP_LOG);
    EXPECT_EQ(sweep.direction, VQ4210_SWEEP_DOWN);
    EXPECT_EQ(ModesOf(session, 1).sweep.state, VQ42XX_MODE_UNKNOWN) << "the other channel";
    EXPECT_EQ(ModesOf(session, 0).burst.state, VQ42XX_MODE_UNKNOWN) << "the other modes";

    // The start of 100 sent above has to be gone from the record, not just marked as off.
    ASSERT_EQ(vq42xx_sweep_off(session, 0), VI_SUCCESS);
    sweep = ModesOf(session, 0).sweep;
    EXPECT_EQ(sweep.state, VQ42XX_MODE_OFF);
    EXPECT_EQ(sweep.start, 0.0) << "no settings when off";

    ASSERT_EQ(vq42xx_setBurst(session, 1, VQ4210_BURST_NCYCLE, 90, VQ4210_SOURCE_EXT, 0.01, VQ4210_EDGE_FALL, 5, 1),
              VI_SUCCESS);
    vq42xx_burst_sent burst = ModesOf(session, 1).burst;
    EXPECT_EQ(burst.state, VQ42XX_MODE_ON);
    EXPECT_EQ(burst.kind, VQ4210_BURST_NCYCLE);
    EXPECT_EQ(burst.phase, 90);
    EXPECT_EQ(burst.period, 0.01);
    EXPECT_EQ(burst.source, VQ4210_SOURCE_EXT);
    EXPECT_EQ(burst.edge, VQ4210_EDGE_FALL);
    EXPECT_EQ(burst.cycles, 5);
    EXPECT_EQ(burst.polarity, 0) << "a gated burst's alone";
    // A gated burst sends the phase and the polarity. The 9, NaN, 9 and 7 stand where source,
    // period, edge and cycles go and are neither checked nor recorded. The zeros expected below
    // also show that the new record replaces the one before, which had a period of 0.01 and 5
    // cycles.
    ASSERT_EQ(vq42xx_setBurst(session, 1, VQ4210_BURST_GATED, 45, 9, kNaN, 9, 7, 1), VI_SUCCESS);
    burst = ModesOf(session, 1).burst;
    EXPECT_EQ(burst.kind, VQ4210_BURST_GATED);
    EXPECT_EQ(burst.phase, 45);
    EXPECT_EQ(burst.polarity, 1);
    EXPECT_EQ(burst.period, 0.0) << "not sent";
    EXPECT_EQ(burst.cycles, 0) << "not sent";
    EXPECT_EQ(burst.source, 0) << "not sent";
    ASSERT_EQ(vq42xx_burst_off(session, 1), VI_SUCCESS);
    EXPECT_EQ(ModesOf(session, 1).burst.state, VQ42XX_MODE_OFF);
}

// Each type gets the same arguments, so the rows differ just in what the type uses. The 80 is the
// depth for AM and the deviation for PM; the 3e3 is the deviation for FM and the hop frequency for
// FSK. DSB-AM records no depth, and ASK and FSK no shape. The expected values stand in the order
// state, type, depth, frequency, deviation, hop frequency, shape, source.
TEST_F(SessionOperations, EachModulationTypeIsRecordedWithTheSettingsItSends) {
    const struct {
        const char *what;
        int type;
        vq42xx_modulation_sent expected;
    } cases[] = {
        {"AM", VQ4210_MOD_AM, {VQ42XX_MODE_ON, VQ4210_MOD_AM, 80, 250, 0, 0, VQ4210_SHAPE_NOISE, VQ4210_SOURCE_EXT}},
        {"DSB-AM",
         VQ4210_MOD_DSBAM,
         {VQ42XX_MODE_ON, VQ4210_MOD_DSBAM, 0, 250, 0, 0, VQ4210_SHAPE_NOISE, VQ4210_SOURCE_EXT}},
        {"ASK", VQ4210_MOD_ASK, {VQ42XX_MODE_ON, VQ4210_MOD_ASK, 0, 250, 0, 0, 0, VQ4210_SOURCE_EXT}},
        {"FM", VQ4210_MOD_FM, {VQ42XX_MODE_ON, VQ4210_MOD_FM, 0, 250, 3e3, 0, VQ4210_SHAPE_NOISE, VQ4210_SOURCE_EXT}},
        {"FSK", VQ4210_MOD_FSK, {VQ42XX_MODE_ON, VQ4210_MOD_FSK, 0, 250, 0, 3e3, 0, VQ4210_SOURCE_EXT}},
        {"PM", VQ4210_MOD_PM, {VQ42XX_MODE_ON, VQ4210_MOD_PM, 0, 250, 80, 0, VQ4210_SHAPE_NOISE, VQ4210_SOURCE_EXT}},
        {"off", VQ4210_MOD_OFF, {VQ42XX_MODE_OFF, 0, 0, 0, 0, 0, 0, 0}},
    };
    const vq42xx_session session = Open();
    for (const auto &c : cases) {
        // The types follow each other without an off between them, so a setting left from the type
        // before shows up: ASK has to clear the shape that DSB-AM recorded.
        ASSERT_EQ(vq42xx_setModulation(session, 1, c.type, 80, 250, 3e3, VQ4210_SHAPE_NOISE, VQ4210_SOURCE_EXT),
                  VI_SUCCESS)
            << c.what;
        const vq42xx_modulation_sent sent = ModesOf(session, 1).modulation;
        EXPECT_EQ(sent.state, c.expected.state) << c.what;
        EXPECT_EQ(sent.type, c.expected.type) << c.what;
        EXPECT_EQ(sent.depth, c.expected.depth) << c.what;
        EXPECT_EQ(sent.frequency, c.expected.frequency) << c.what;
        EXPECT_EQ(sent.deviation, c.expected.deviation) << c.what;
        EXPECT_EQ(sent.hop_frequency, c.expected.hop_frequency) << c.what;
        EXPECT_EQ(sent.shape, c.expected.shape) << c.what;
        EXPECT_EQ(sent.source, c.expected.source) << c.what;
    }
    // The table ends with off, so a mode is switched on again to give vq42xx_modulation_off
    // something to change.
    ASSERT_EQ(vq42xx_setModulation(session, 1, VQ4210_MOD_AM, 1, 2, 3, 0, 0), VI_SUCCESS);
    ASSERT_EQ(vq42xx_modulation_off(session, 1), VI_SUCCESS);
    EXPECT_EQ(ModesOf(session, 1).modulation.state, VQ42XX_MODE_OFF);
}

// A refusal sends nothing and changes nothing; a write that failed leaves
// the instrument's state unknown; a session starts with nothing known.
TEST_F(SessionOperations, RefusalsKeepTheRecordAndFailedWritesMakeItUnknown) {
    vq42xx_session session = Open();
    ASSERT_EQ(vq42xx_setSweep(session, 0, 100, 1e4, 2, 0, 0, 0, 0), VI_SUCCESS);
    ASSERT_EQ(vq42xx_setModulation(session, 0, VQ4210_MOD_FM, 0, 10, 5, 0, 0), VI_SUCCESS);
    // The start is the second argument, hence -2, and the shape in the next call the sixth, hence
    // -6. Both calls differ from the record, so the checks after them would notice a refused value
    // being stored.
    EXPECT_EQ(vq42xx_setSweep(session, 0, kNaN, 1e4, 2, 0, 0, 0, 0), -2);
    EXPECT_EQ(vq42xx_setModulation(session, 0, VQ4210_MOD_AM, 50, 10, 0, 99, 0), -6);
    EXPECT_EQ(ModesOf(session, 0).sweep.start, 100);
    EXPECT_EQ(ModesOf(session, 0).modulation.type, VQ4210_MOD_FM);

    // The sweep was recorded as on. After the timeout it may or may not have stopped, so the
    // record must say neither on nor off.
    fake.Answer("viWrite", VI_ERROR_TMO);
    EXPECT_EQ(vq42xx_sweep_off(session, 0), VI_ERROR_TMO);
    EXPECT_EQ(ModesOf(session, 0).sweep.state, VQ42XX_MODE_UNKNOWN);
    // The AM setting takes more than one write. With the first accepted and the second failed, the
    // instrument may be set in part, and neither the FM recorded before nor the new AM can be
    // relied on.
    fake.Answer("viWrite", VI_SUCCESS);
    fake.Answer("viWrite", VI_ERROR_IO);
    EXPECT_EQ(vq42xx_setModulation(session, 0, VQ4210_MOD_AM, 50, 10, 0, 0, 0), VI_ERROR_IO) << "the second write";
    EXPECT_EQ(ModesOf(session, 0).modulation.state, VQ42XX_MODE_UNKNOWN);
    // Gives the burst a known state, off, so that the unknown found after reopening proves a fresh
    // record.
    ASSERT_EQ(vq42xx_burst_off(session, 0), VI_SUCCESS);

    ASSERT_EQ(vq42xx_close(session), VI_SUCCESS);
    // The closed handle stays in the fixture's list. Closing it a second time in TearDown returns
    // an error that is not looked at there.
    session = Open();
    EXPECT_EQ(ModesOf(session, 0).burst.state, VQ42XX_MODE_UNKNOWN) << "a new session knows nothing sent";
}

// Each session keeps its own record, and the 19 functions' connection none
// that a session would see.
TEST_F(SessionOperations, EachSessionKeepsItsOwnRecord) {
    fake.resources = {"USB0::0xF4ED::0xEE3A::SN0001::0::INSTR", "USB0::0xF4ED::0xEE3A::SN0002::0::INSTR"};
    // Each session names its resource, so that the two are open on different instruments at the
    // same time.
    const vq42xx_session first = Open(kIdn, "USB0::0xF4ED::0xEE3A::SN0001::0::INSTR");
    const vq42xx_session second = Open("VQ Instruments,VQ4210,SN0002,1.0\n", "USB0::0xF4ED::0xEE3A::SN0002::0::INSTR");
    ASSERT_EQ(Connect(), 0);
    ASSERT_EQ(vq42xx_burst_off(first, 0), VI_SUCCESS);
    // This goes through the connection made by Connect(), not through a session. The first session
    // has to keep its off and the second its unknown.
    ASSERT_EQ(vq4210_setBurst(0, 1, 0, 0, 0, 0, 1, 0), VI_SUCCESS);
    EXPECT_EQ(ModesOf(first, 0).burst.state, VQ42XX_MODE_OFF);
    EXPECT_EQ(ModesOf(second, 0).burst.state, VQ42XX_MODE_UNKNOWN);
}

}  // namespace
}  // namespace vq::test
