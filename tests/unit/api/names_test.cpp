// The names of the code sets: the vocabulary's words both ways, any letter
// case, the aliases of 1.0, and the answers for what no set holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vq42xx.h"

namespace {

// Holds the code-name functions to a table that gives each code set's names in code order, so that
// a name's index in its vector is the code expected for it. One test walks the table from code to
// name and back; the others cover the short aliases and the refusals. An unknown set answers -1,
// an unknown name in a known set -2, and a code without a name a null pointer.
struct CodeSetCase {
    int code_set;
    std::vector<std::string> names;  // by code
};

const std::vector<CodeSetCase> kVocabulary = {
    {VQ42XX_CODES_WAVE, {"sine", "square", "ramp", "pulse", "noise", "arb", "dc"}},
    {VQ42XX_CODES_MODULATION, {"off", "am", "dsbam", "ask", "fm", "fsk", "pm"}},
    {VQ42XX_CODES_SHAPE, {"sine", "square", "triangle", "upramp", "dnramp", "noise", "arb"}},
    {VQ42XX_CODES_SOURCE, {"internal", "external", "manual"}},
    {VQ42XX_CODES_LAW, {"linear", "log"}},
    {VQ42XX_CODES_DIRECTION, {"up", "down"}},
    {VQ42XX_CODES_BURST_KIND, {"ncycle", "gated"}},
    {VQ42XX_CODES_EDGE, {"off", "rise", "fall"}},
    {VQ42XX_CODES_POLARITY, {"positive", "negative"}},
    {VQ42XX_CODES_MODE_STATE, {"unknown", "off", "on"}},
};

// Shifts only the letters a to z and leaves other characters alone, so the result does not depend
// on the locale: "dsbam" becomes "DSBAM".
std::string Upper(std::string text) {
    for (char &c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

TEST(CodeNames, EveryCodeHasItsVocabularyNameBothWaysInAnyCase) {
    for (const CodeSetCase &set : kVocabulary) {
        SCOPED_TRACE(set.code_set);
        // The count has to agree before the loop: a name added to the library but not to the table
        // fails here instead of going untested.
        ASSERT_EQ(vq42xx_code_count(set.code_set), static_cast<int>(set.names.size()));
        for (std::size_t code = 0; code < set.names.size(); ++code) {
            const int c = static_cast<int>(code);
            // Asserted rather than expected, because the next line compares with a std::string,
            // which must not be given a null pointer.
            ASSERT_NE(vq42xx_code_name(set.code_set, c), nullptr);
            EXPECT_EQ(vq42xx_code_name(set.code_set, c), set.names[code]);
            EXPECT_EQ(vq42xx_code_of(set.code_set, set.names[code].c_str()), c);
            EXPECT_EQ(vq42xx_code_of(set.code_set, Upper(set.names[code]).c_str()), c);
        }
        // The codes just outside the set on both sides: for the two polarities these are -1 and 2.
        EXPECT_EQ(vq42xx_code_name(set.code_set, -1), nullptr);
        EXPECT_EQ(vq42xx_code_name(set.code_set, static_cast<int>(set.names.size())), nullptr);
    }
}

TEST(CodeNames, TheSpellingsOf10StayAcceptedAsInput) {
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_SOURCE, "int"), VQ4210_SOURCE_INT);
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_SOURCE, "Ext"), VQ4210_SOURCE_EXT);
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_SOURCE, "MAN"), VQ4210_SOURCE_MAN);
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_POLARITY, "pos"), VQ4210_POLARITY_POS);
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_POLARITY, "NEG"), VQ4210_POLARITY_NEG);
    // An alias belongs to its own set only, and names print in full.
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_EDGE, "int"), -2);
    EXPECT_STREQ(vq42xx_code_name(VQ42XX_CODES_SOURCE, VQ4210_SOURCE_INT), "internal");
}

TEST(CodeNames, UnknownSetsAndNamesAreRefused) {
    // The numbers next to the lowest and the highest set. The second holds only while the mode
    // states are the last set, so a set added after them has to replace them here.
    for (const int unknown : {-1, VQ42XX_CODES_MODE_STATE + 1}) {
        EXPECT_EQ(vq42xx_code_count(unknown), -1);
        EXPECT_EQ(vq42xx_code_name(unknown, 0), nullptr);
        EXPECT_EQ(vq42xx_code_of(unknown, "sine"), -1);
    }
    // A null name is answered like an unknown one, a beginning such as "sin" does not stand for
    // "sine", and a trailing blank is not trimmed.
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_WAVE, nullptr), -2);
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_WAVE, ""), -2);
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_WAVE, "sin"), -2);
    EXPECT_EQ(vq42xx_code_of(VQ42XX_CODES_WAVE, "sine "), -2);
}

}  // namespace
