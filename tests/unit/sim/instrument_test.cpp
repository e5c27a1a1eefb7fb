/*
 * Drives a simulated two-channel waveform generator with the text messages a client sends and
 * checks what comes back. A message goes in through Receive; a query leaves an answer to be
 * fetched once with TakeReply, while a refused command leaves an entry in errors() instead. Tests
 * compare whole channels and stores with default-built ones, so a setting changed by accident
 * shows up as well as one that failed to change. Tables of cases build a new instrument for each
 * case, so that no state passes from one to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "sim/instrument.h"

namespace vq::test {
namespace {

using sim::Channel;
using sim::Instrument;
using sim::Model;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Sends `message` and takes the reply it produced; "" when there is none.
std::string Ask(Instrument &instrument, std::string_view message) {
    instrument.Receive(message);
    return instrument.TakeReply().value_or("");
}

// Each case applies one setting to an instrument at power-on and compares the full reply to a
// query. The wave type picks the fields shown: PULSE accepts PHSE,90 and NOISE accepts AMP,3, yet
// neither reply lists them. Numbers lose trailing zeros, and -0.000000 comes back as 0V without
// its sign.
TEST(SimInstrument, BasicWaveRepliesShowTheFieldsOfTheirType) {
    struct Case {
        const char *setting;
        const char *reply;
    };
    const Case cases[] = {
        {"", "C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\n"},
        {"C1:BSWV WVTP,SQUARE,DUTY,25.5\r", "C1:BSWV WVTP,SQUARE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0,DUTY,25.5\n"},
        {"C1:BSWV WVTP,RAMP,SYM,10\r", "C1:BSWV WVTP,RAMP,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0,SYM,10\n"},
        {"C1:BSWV WVTP,PULSE,DLY,0.000125,PHSE,90\r",
         "C1:BSWV WVTP,PULSE,FRQ,1000HZ,AMP,4V,OFST,0V,DUTY,50,DLY,0.000125S\n"},
        {"C1:BSWV WVTP,NOISE,STDEV,0.25,MEAN,-1.5,AMP,3\r", "C1:BSWV WVTP,NOISE,STDEV,0.25V,MEAN,-1.5V\n"},
        {"C1:BSWV WVTP,ARB,FRQ,0.000001\r", "C1:BSWV WVTP,ARB,FRQ,0.000001HZ,AMP,4V,OFST,0V,PHSE,0\n"},
        {"C1:BSWV WVTP,DC,OFST,-0.000000\r", "C1:BSWV WVTP,DC,OFST,0V\n"},
    };
    for (const Case &c : cases) {
        Instrument instrument(Model::VQ4220);
        instrument.Receive(c.setting);
        EXPECT_EQ(Ask(instrument, "C1:BSWV?\r"), c.reply) << c.setting;
        // Catches a refused setting that the reply would not reveal, such as AMP for NOISE.
        EXPECT_THAT(instrument.errors(), IsEmpty()) << c.setting;
    }
}

TEST(SimInstrument, OutputRepliesNameTheStateAndOffNeverSpellsOn) {
    Instrument instrument(Model::VQ4220);
    instrument.Receive("C2:OUTP ON\r");
    EXPECT_EQ(Ask(instrument, "C2:OUTP?\r"), "C2:OUTP ON,LOAD,HZ,PLRT,NOR\n");
    std::string off = Ask(instrument, "C1:OUTP?\r");
    EXPECT_THAT(off, StartsWith("C1:OUTP OFF"));
    // Upper-casing lets the search below find ON in any mix of cases. The cast is needed because
    // toupper is undefined for negative char values other than EOF.
    for (char &c : off) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A plain search for ON has to tell the two states apart, so no field after OFF may contain
    // those letters.
    EXPECT_EQ(off.find("ON"), std::string::npos) << off;
}

TEST(SimInstrument, IdentifiesItsModel) {
    for (const auto &[model, reply] : {std::pair{Model::VQ4210, "VQ Instruments,VQ4210,SIM0001,1.0\n"},
                                       std::pair{Model::VQ4220, "VQ Instruments,VQ4220,SIM0001,1.0\n"}}) {
        Instrument instrument(model);
        instrument.Receive("\n");
        EXPECT_FALSE(instrument.TakeReply()) << "a lone line feed asks nothing";
        EXPECT_EQ(Ask(instrument, "*IDN?\n"), reply);
        EXPECT_THAT(instrument.errors(), IsEmpty());
    }
}

// The serial number comes from the constructor and is not a setting, so Reset has to keep it.
TEST(SimInstrument, IdentifiesItsSerialNumberAlsoAfterAReset) {
    Instrument instrument(Model::VQ4210, "SIM0042");
    EXPECT_EQ(Ask(instrument, "*IDN?\n"), "VQ Instruments,VQ4210,SIM0042,1.0\n");
    instrument.Reset();
    EXPECT_EQ(Ask(instrument, "*IDN?\n"), "VQ Instruments,VQ4210,SIM0042,1.0\n");
    EXPECT_EQ(instrument.serial(), "SIM0042");
}

// Every command form the driver sends, as it renders them, changes exactly
// the settings it names.
TEST(SimInstrument, DriverCommandsReachTheirSettings) {
    struct Case {
        const char *message;
        int channel;
        // Turns a power-on Channel into the one the message should produce. Whatever it leaves
        // alone is expected to keep its power-on value.
        std::function<void(Channel &)> expect;
    };
    const Case cases[] = {
        {"C1:BSWV WVTP,SQUARE\r", 1, [](Channel &c) { c.wave.type = "SQUARE"; }},
        {"C2:BSWV FRQ,50000000.000000\r", 2, [](Channel &c) { c.wave.frequency = 50e6; }},
        {"C1:BSWV AMP,0.004000\r", 1, [](Channel &c) { c.wave.amplitude = 0.004; }},
        {"C1:BSWV STDEV,0.000500\r", 1, [](Channel &c) { c.wave.deviation = 0.0005; }},
        {"C1:BSWV OFST,-10.000000\r", 1, [](Channel &c) { c.wave.offset = -10; }},
        {"C1:BSWV MEAN,10.000000\r", 1, [](Channel &c) { c.wave.mean = 10; }},
        {"C1:BSWV DUTY,20.000000\r", 1, [](Channel &c) { c.wave.duty = 20; }},
        {"C1:BSWV SYM,80.000000\r", 1, [](Channel &c) { c.wave.symmetry = 80; }},
        {"C1:BSWV PHSE,360.000000\r", 1, [](Channel &c) { c.wave.phase = 360; }},
        {"C2:OUTP ON\r", 2, [](Channel &c) { c.output = "ON"; }},
        {"C1:BSWV WVTP,NOISE,FRQ,1000.000000,STDEV,0.001000,MEAN,0.500000,PHSE,0.000000", 1,
         [](Channel &c) {
             // FRQ and PHSE need no line here, since the message gives 1000 and 0, the power-on
             // values. It also has no terminator, so its end completes the command.
             c.wave.type = "NOISE";
             c.wave.deviation = 0.001;
             c.wave.mean = 0.5;
         }},
        {"C2:BSWV WVTP,RAMP,FRQ,2.500000,AMP,1.000000,OFST,0.100000,PHSE,45.000000,SYM,100.000000\r", 2,
         [](Channel &c) {
             // The list follows the member order of the wave. Deviation, mean, duty and delay are
             // not named by the message, so they are copied from the channel before the assignment
             // changes it.
             c.wave = {"RAMP", 2.5, 1.0, c.wave.deviation, 0.1, c.wave.mean, 45, c.wave.duty, 100, c.wave.delay};
         }},
        {"C1:MDWV STATE,ON\r", 1, [](Channel &c) { c.modulation.state = "ON"; }},
        {"C1:MDWV AM,DEPTH,80.000000,FRQ,10.000000,MDSP,TRIANGLE,SRC,EXT\r", 1,
         [](Channel &c) {
             // The type is not set here because AM is already the power-on type.
             c.modulation.depth = 80;
             c.modulation.frequency = 10;
             c.modulation.shape = "TRIANGLE";
             c.modulation.source = "EXT";
         }},
        {"C1:MDWV DSBAM,FRQ,20.000000,MDSP,UPRAMP,SRC,INT\r", 1,
         [](Channel &c) {
             c.modulation.type = "DSBAM";
             c.modulation.frequency = 20;
             c.modulation.shape = "UPRAMP";
         }},
        {"C1:MDWV ASK,KFRQ,50.000000,SRC,MAN\r", 1,
         [](Channel &c) {
             c.modulation.type = "ASK";
             c.modulation.key_frequency = 50;
             c.modulation.source = "MAN";
         }},
        {"C2:MDWV FM,FRQ,1000.000000,DEVI,50.000000,MDSP,SINE,SRC,EXT\r", 2,
         [](Channel &c) {
             c.modulation.type = "FM";
             c.modulation.frequency = 1000;
             // DEVI depends on the type given before it: FM stores it in frequency_deviation, PM,
             // further down, in phase_deviation.
             c.modulation.frequency_deviation = 50;
             c.modulation.source = "EXT";
         }},
        {"C1:MDWV FSK,KFRQ,10.000000,HFRQ,2000000.000000,SRC,INT\r", 1,
         [](Channel &c) {
             c.modulation.type = "FSK";
             c.modulation.key_frequency = 10;
             c.modulation.hop_frequency = 2e6;
         }},
        {"C1:MDWV PM,DEVI,90.000000,FRQ,10.000000,MDSP,DNRAMP,SRC,INT\r", 1,
         [](Channel &c) {
             c.modulation.type = "PM";
             c.modulation.phase_deviation = 90;
             c.modulation.frequency = 10;
             c.modulation.shape = "DNRAMP";
         }},
        {"C1:SWWV STATE,ON,TIME,2.000000,STOP,1000.000000,START,100.000000,TRSR,MAN,TRMD,ON,SWMD,LOG,DIR,DOWN\r", 1,
         [](Channel &c) { c.sweep = {"ON", 2, 100, 1000, "MAN", "ON", "LOG", "DOWN", 0}; }},
        {"C2:SWWV MTRIG,ON\r", 2, [](Channel &c) { c.sweep.manual_triggers = 1; }},
        {"C1:BTWV STATE,ON,GATE_NCYC,GATE,STPS,90.000000,PLRT,NEG\r", 1,
         [](Channel &c) {
             c.burst.state = "ON";
             c.burst.kind = "GATE";
             c.burst.start_phase = 90;
             c.burst.polarity = "NEG";
         }},
        {"C1:BTWV STATE,ON,GATE_NCYC,NCYC,STPS,0.000000,PRD,0.500000,TRSR,EXT,TRMD,FALL,TIME,5\r", 1,
         [](Channel &c) { c.burst = {"ON", "NCYC", 0, 0.5, "EXT", "FALL", 5, "POS", 0}; }},
        {"C1:BTWV MTRIG,ON\r", 1, [](Channel &c) { c.burst.manual_triggers = 1; }},
        {"C1:ARWV INDEX,59\r", 1, [](Channel &c) { c.arb_index = 59; }},
        {"c1:bswv wvtp,ramp,frq,5hz\r", 1,
         [](Channel &c) {
             // Lower-case input is accepted, with a unit after the number, and the type is stored
             // in upper case.
             c.wave.type = "RAMP";
             c.wave.frequency = 5;
         }},
    };
    for (const Case &c : cases) {
        Instrument instrument(Model::VQ4220);
        instrument.Receive(c.message);
        Channel expected;
        c.expect(expected);
        EXPECT_TRUE(instrument.channel(c.channel) == expected) << c.message;
        // 3 - channel names the other one: 3 - 1 is 2 and 3 - 2 is 1.
        EXPECT_TRUE(instrument.channel(3 - c.channel) == Channel{}) << c.message << ": the other channel changed";
        EXPECT_THAT(instrument.errors(), IsEmpty()) << c.message;
        EXPECT_FALSE(instrument.TakeReply()) << c.message;
    }
}

// A refused command records exactly one error and applies none of its settings. In
// FRQ,100.000000,AMP,20.100000 the frequency is fine but the amplitude is out of range, so the
// frequency has to stay at its power-on value too. The cases separate three codes: -113 for a
// header that is not known, -102 for a command of the wrong form, and -222 for a well-formed value
// that is not allowed.
TEST(SimInstrument, RefusedCommandsAreRecordedAndChangeNothing) {
    struct Case {
        Model model;
        // A std::string with an explicit length, because one message starts with a zero byte,
        // where a plain C string would end.
        std::string message;
        const char *code;
    };
    // Limits depend on the model: VQ4210 refuses 25000001 Hz, while VQ4220 goes up to 50 MHz. A
    // key has to suit the modulation type, hence the error for DEPTH after FM. BTWV TIME takes
    // whole numbers, so 2.5 counts as wrong form and 0 as out of range.
    const Case cases[] = {
        {Model::VQ4220, "C1:FREQ 5\r", "-113,"},
        {Model::VQ4220, "C3:BSWV FRQ,5\r", "-113,"},
        {Model::VQ4220, "BSWV FRQ,5\r", "-113,"},
        {Model::VQ4220, "C1:SWWV?\r", "-113,"},
        {Model::VQ4220, std::string("\0\xFF\x80", 3), "-113,"},
        {Model::VQ4220, "C1:BSWV\r", "-102,"},
        {Model::VQ4220, "C1:BSWV \r", "-102,"},
        {Model::VQ4220, "C1:BSWV? FRQ\r", "-102,"},
        {Model::VQ4220, "C1:BSWV FRQ\r", "-102,"},
        {Model::VQ4220, "C1:BSWV FRQ,,AMP,1\r", "-102,"},
        {Model::VQ4220, "C1:BSWV FRQ,5KHZ\r", "-102,"},
        {Model::VQ4220, "C1:BSWV FRQ,nan\r", "-102,"},
        {Model::VQ4220, "C1:BSWV FRQ, 5\r", "-102,"},
        {Model::VQ4220, "C1:BSWV COLOR,RED\r", "-102,"},
        {Model::VQ4220, "C1:BSWV WVTP,TRIANGLE\r", "-222,"},
        {Model::VQ4220, "C1:BSWV FRQ,100.000000,AMP,20.100000\r", "-222,"},
        {Model::VQ4220, "C1:BSWV FRQ,50000001.000000\r", "-222,"},
        {Model::VQ4210, "C1:BSWV FRQ,25000001.000000\r", "-222,"},
        {Model::VQ4220, "C1:BSWV FRQ,0.000000\r", "-222,"},
        {Model::VQ4220, "C1:BSWV DUTY,100.5\r", "-222,"},
        {Model::VQ4220, "C1:OUTP MAYBE\r", "-222,"},
        {Model::VQ4220, "C1:OUTP ON,LOAD,HZ\r", "-102,"},
        {Model::VQ4220, "C1:MDWV FM,DEPTH,50\r", "-102,"},
        {Model::VQ4220, "C1:MDWV AM,SRC,PLL\r", "-222,"},
        {Model::VQ4220, "C1:SWWV TIME,0.000000\r", "-222,"},
        {Model::VQ4210, "C1:SWWV START,30000000\r", "-222,"},
        {Model::VQ4220, "C1:SWWV MTRIG,OFF\r", "-222,"},
        {Model::VQ4220, "C1:BTWV TIME,2.5\r", "-102,"},
        {Model::VQ4220, "C1:BTWV TIME,0\r", "-222,"},
        {Model::VQ4220, "C1:BTWV TIME,99999999999999999999\r", "-102,"},
        {Model::VQ4220, "C1:ARWV INDEX,1\r", "-222,"},
        {Model::VQ4220, "C1:ARWV INDEX,60\r", "-222,"},
        {Model::VQ4220, "WVDT M60?\r", "-222,"},
        {Model::VQ4220, "WVDT M5X?\r", "-102,"},
        {Model::VQ4220, "WVDT M50\r", "-102,"},
    };
    for (const Case &c : cases) {
        Instrument instrument(c.model);
        instrument.Receive(c.message);
        // Has to be an ASSERT, since the next line reads the first entry and there may be none.
        ASSERT_EQ(instrument.errors().size(), 1u) << c.message;
        EXPECT_THAT(instrument.errors()[0], StartsWith(c.code)) << c.message;
        EXPECT_TRUE(instrument.channel(1) == Channel{}) << c.message;
        EXPECT_TRUE(instrument.channel(2) == Channel{}) << c.message;
        EXPECT_FALSE(instrument.TakeReply()) << c.message;
    }
}

// Both \r and \n end a command, and the empty line within \r\n is ignored. The unknown command in
// the middle does not stop the rest: the reply holds 5HZ from before it and 2V from after it. The
// last query needs no terminator.
TEST(SimInstrument, CommandsOfOneMessageRunInOrder) {
    Instrument instrument(Model::VQ4220);
    EXPECT_EQ(Ask(instrument, "C1:BSWV FRQ,5\r\nC1:BOGUS\rC1:BSWV AMP,2\nC1:BSWV?"),
              "C1:BSWV WVTP,SINE,FRQ,5HZ,AMP,2V,OFST,0V,PHSE,0\n");
    EXPECT_THAT(instrument.errors(), ElementsAre("-113,Unknown header: C1:BOGUS"));
}

// Only one reply is held. The second query overwrites the answer to the first, the loss is
// recorded as -410, and taking the reply leaves nothing for a second take.
TEST(SimInstrument, AQueryBeforeTheLastReplyWasTakenReplacesIt) {
    Instrument instrument(Model::VQ4220);
    EXPECT_FALSE(instrument.TakeReply());
    instrument.Receive("C1:OUTP?\r");
    instrument.Receive("*IDN?\n");
    EXPECT_EQ(instrument.TakeReply(), "VQ Instruments,VQ4220,SIM0001,1.0\n");
    EXPECT_FALSE(instrument.TakeReply());
    EXPECT_THAT(instrument.errors(), ElementsAre(StartsWith("-410,")));
}

TEST(SimInstrument, ErrorRecordIsBoundedAndResetRestoresPowerOn) {
    Instrument instrument(Model::VQ4210);
    instrument.Receive("C2:BSWV FRQ,7\r");
    // Thirty errors meet a record of twenty places. The first nineteen are kept, the last place
    // says that the queue overflowed, and later errors are dropped.
    for (int i = 0; i < 30; ++i) instrument.Receive("C1:NOPE\r");
    ASSERT_EQ(instrument.errors().size(), 20u);
    EXPECT_EQ(instrument.errors()[18], "-113,Unknown header: C1:NOPE");
    EXPECT_EQ(instrument.errors()[19], "-350,Queue overflow");
    instrument.ClearErrors();
    instrument.Receive("C1:NOPE\r");
    EXPECT_EQ(instrument.errors().size(), 1u) << "a cleared record takes errors again";

    // Leaves a reply untaken, so that the check after Reset proves it was discarded.
    instrument.Receive("C1:BSWV?\r");
    instrument.Reset();
    EXPECT_TRUE(instrument.channel(2) == Channel{});
    EXPECT_THAT(instrument.errors(), IsEmpty());
    EXPECT_FALSE(instrument.TakeReply());
    EXPECT_EQ(instrument.model(), Model::VQ4210);
}

// Samples whose bytes include the terminators and zero, to show that the
// block travels as bytes.
std::string Samples(std::uint16_t first) {
    std::string bytes;
    for (int i = 0; i < sim::kStorePoints; ++i) {
        // Steps by 0x010D and keeps the low 14 bits, the range a sample may have. From first = 1
        // the words are 0x0001, 0x010E, 0x021B, which become the bytes 01 00 0E 01 1B 02.
        const auto word = static_cast<std::uint16_t>((first + i * 0x010D) & 0x3FFF);
        bytes += static_cast<char>(word & 0xFF);
        bytes += static_cast<char>(word >> 8);
    }
    return bytes;
}

// Adds no terminator: the block runs to the end of the message, and even one \r after it counts as
// a byte too many. Name and pairs go in unchecked, so that tests can build faulty uploads.
std::string Upload(const std::string &store, const std::string &name, const std::string &pairs,
                   const std::string &samples) {
    return "WVDT " + store + ",WVNM," + name + "," + pairs + ",WAVEDATA," + samples;
}

constexpr const char *kDriverPairs = "TYPE,5,LENGTH,32KB,FREQ,1234.500000,AMPL,2.000000,OFST,-0.500000,PHASE,0.0";

TEST(SimInstrument, AResetEmptiesTheStoresAndTheInstrumentTakesUploadsAgain) {
    Instrument instrument(Model::VQ4220);
    for (int round = 0; round < 2; ++round) {
        instrument.Receive(Upload("M51", "first", kDriverPairs, Samples(1)));
        instrument.Receive(Upload("M59", "last", kDriverPairs, Samples(2)));
        // Proves that an upload arrived; otherwise the stores could look empty after Reset for the
        // wrong reason.
        ASSERT_EQ(instrument.store(59).name, "last") << round;
        instrument.Reset();
        for (int memory = sim::kFirstStore; memory <= sim::kLastStore; ++memory) {
            EXPECT_EQ(instrument.store(memory), sim::Store{}) << round << ": store " << memory;
        }
    }
}

TEST(SimInstrument, StoresKeepUploadsAndAnswerWithTheSameBlock) {
    // The name is not quoted, so its end has to be found among commas. The last name contains
    // TYPE,5 itself, so the first TYPE in the message cannot be taken for the start of the pairs.
    for (const std::string name : {"wave, with commas", "", "x,TYPE,5,y"}) {
        Instrument instrument(Model::VQ4220);
        // Chosen so that the second sample wraps: 0x3FF0 + 0x010D is 0x40FD, and its low 14 bits
        // are 0x00FD.
        const std::string samples = Samples(0x3FF0);
        instrument.Receive(Upload("M53", name, kDriverPairs, samples));
        EXPECT_THAT(instrument.errors(), IsEmpty()) << name;
        const sim::Store &store = instrument.store(53);
        EXPECT_EQ(store.name, name);
        EXPECT_EQ(store.frequency, 1234.5);
        EXPECT_EQ(store.amplitude, 2.0);
        EXPECT_EQ(store.offset, -0.5);
        EXPECT_EQ(store.samples[0], 0x3FF0);
        EXPECT_EQ(store.samples[1], (0x3FF0 + 0x010D) & 0x3FFF);
        EXPECT_TRUE(instrument.store(52) == sim::Store{});
        // Numbers come back in short form, 1234.500000 as 1234.5HZ, while the block returns byte
        // for byte. It may contain \n itself, so the first \n need not be the end of the reply.
        EXPECT_EQ(Ask(instrument, "WVDT M53?\r"),
                  "WVDT M53,WVNM," + name + ",TYPE,5,LENGTH,32KB,FREQ,1234.5HZ,AMPL,2V,OFST,-0.5V,PHASE,0,WAVEDATA," +
                      samples + "\n");
    }
}

TEST(SimInstrument, RefusedUploadsLeaveTheStore) {
    const std::string samples = Samples(0);
    std::string high_sample = samples;
    // Overwrites the high byte of sample 100, as each sample takes two bytes, low byte first. The
    // sample changes from 0x2914 to 0x4014, past the 14-bit limit of 0x3FFF.
    high_sample[2 * 100 + 1] = 0x40;
    struct Case {
        const char *what;
        std::string message;
        const char *code;
    };
    const Case cases[] = {
        {"one byte short", Upload("M50", "n", kDriverPairs, samples.substr(1)), "-161,"},
        {"one byte long", Upload("M50", "n", kDriverPairs, samples + "\r"), "-161,"},
        {"no block", "WVDT M50,WVNM,n,TYPE,5\r", "-102,"},
        {"sample beyond 14 bits", Upload("M50", "n", kDriverPairs, high_sample), "-222,"},
        {"store 49", Upload("M49", "n", kDriverPairs, samples), "-222,"},
        {"store 5", Upload("M5", "n", kDriverPairs, samples), "-222,"},
        {"no name", "WVDT M50,TYPE,5,LENGTH,32KB,WAVEDATA," + samples, "-102,"},
        {"no type", Upload("M50", "n", "LENGTH,32KB", samples), "-102,"},
        {"other length", Upload("M50", "n", "TYPE,5,LENGTH,16KB", samples), "-222,"},
        {"frequency 0", Upload("M50", "n", "TYPE,5,FREQ,0.000000", samples), "-222,"},
        {"odd pairs", Upload("M50", "n", "TYPE,5,FREQ", samples), "-102,"},
    };
    for (const Case &c : cases) {
        Instrument instrument(Model::VQ4220);
        instrument.Receive(c.message);
        EXPECT_THAT(instrument.errors(), ElementsAre(StartsWith(c.code))) << c.what;
        // For the uploads to stores 49 and 5 this shows that they did not land in store 50
        // instead.
        EXPECT_TRUE(instrument.store(50) == sim::Store{}) << c.what;
    }
}

}  // namespace
}  // namespace vq::test
