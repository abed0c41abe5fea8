// The compress decoder: hand-written LZW code streams (widths, CLEAR, block mode, KwKwK, codes
// beyond the next free code) and the compress header.
#include "pdb/unlzw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/pdb/compressed_streams.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using namespace test;

// ---------------------------------------------------------------------------------------------
// Compress (LZW) streams.

struct LzwCase {
    const char* name;
    std::string text;
    int maxWidth;
    bool blockMode;
    int clearEvery;
};
// GoogleTest finds this overload by argument lookup and prints the case name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const LzwCase& c, std::ostream* out) { *out << c.name; }

class LzwRoundTrip : public ::testing::TestWithParam<LzwCase> {};

TEST_P(LzwRoundTrip, DecodesWhatTheWriterEncoded) {
    const LzwCase& c = GetParam();
    const std::string compressed = lzwCompress(c.text, c.maxWidth, c.blockMode, c.clearEvery);
    auto stream = openBytes(compressed, 1);
    // A fatal check, because the next line dereferences the stream.
    ASSERT_NE(stream, nullptr);
    // EXPECT_TRUE keeps a mismatch from printing both texts, which run to thousands of characters.
    EXPECT_TRUE(drain(*stream) == c.text);
}

const std::string kPdbText = readFile(dataPath("1hpv.pdb"));
// 15002 bytes in all. The single "b" of "ab" joins the final run, which is thus 7001 bytes long.
const std::string kRuns = std::string(5000, 'a') + std::string(3000, ' ') + "ab" + std::string(7000, 'b');

// The closing lambda supplies the test name suffix, which GoogleTest requires to be unique within
// the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, LzwRoundTrip,
    ::testing::Values(
        // 9 bits: the table fills at 512 entries and codes stay 9 bits wide.
        LzwCase{"NineBitsTableFull", kPdbText.substr(0, 40000), 9, true, 0},
        LzwCase{"NineBitsWithClears", kPdbText.substr(0, 40000), 9, true, 300},
        LzwCase{"SixteenBitsWithClears", kPdbText, 16, true, 9000},
        LzwCase{"ClearAtEveryCodeCount", kPdbText.substr(0, 20000), 12, true, 13},
        LzwCase{"WithoutBlockMode", kPdbText.substr(0, 60000), 12, false, 0},
        LzwCase{"WithoutBlockModeSixteenBits", kPdbText, 16, false, 0},
        // Long runs of one byte: each code is the one being defined (the KwKwK case).
        LzwCase{"RunsOfOneByte", kRuns, 16, true, 0},
        LzwCase{"RunsOfOneByteNineBits", kRuns, 9, true, 0}),
    [](const ::testing::TestParamInfo<LzwCase>& param) { return std::string(param.param.name); });

// One hand-written stream; expected holds the text decoded before the first code that cannot be
// resolved.
struct CodeCase {
    const char* name;
    bool blockMode;
    std::vector<int> codes;  // -1 for CLEAR
    std::string expected;
};
void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.name; }

class LzwCodes : public ::testing::TestWithParam<CodeCase> {};

// The codes are written one by one instead of by an encoder, so sequences that no encoder would
// produce can be tested too.
TEST_P(LzwCodes, DecodeUntilTheFirstFault) {
    const CodeCase& c = GetParam();
    LzwWriter writer(16, c.blockMode);
    for (const int code : c.codes) {
        if (code < 0) {
            writer.clear();
        } else {
            writer.code(code);
        }
    }
    // A stream of fewer than 10 bytes would be taken as plain data: end it with codes of all ones,
    // each far beyond the next free code.
    while (writer.bytes().size() < 12) writer.code(0xFFFF);
    EXPECT_EQ(decode(writer.bytes()), c.expected);
}

// In block mode the first free code is 257, otherwise 256. In CodeBeingDefined, 'a' gives "a", 257
// is the previous string plus its own first byte, "aa", and 258 likewise "aaa": six a's, then "b".
// In ClearDropsTheTable, 257 would be "ab" from before the CLEAR, but after it the code means
// "cc", so 'c', 257, 'd' give "cccd".
INSTANTIATE_TEST_SUITE_P(
    Codes, LzwCodes,
    ::testing::Values(CodeCase{"CodeBeingDefined", true, {'a', 257, 258, 'b'}, "aaaaaab"},
                      CodeCase{"CodeBeyondTheNextFree", true, {'a', 'b', 259, 'c'}, "ab"},
                      CodeCase{"FirstCodeNotALiteral", true, {257, 'a'}, ""},
                      CodeCase{"FirstCodeAfterClearNotALiteral", true, {'a', 'b', -1, 257, 'c'}, "ab"},
                      CodeCase{"ClearDropsTheTable", true, {'a', 'b', -1, 'c', 257, 'd'}, "abcccd"},
                      CodeCase{"ClearFirstAndTwice", true, {-1, 'a', -1, -1, 'b', 257}, "abbb"},
                      CodeCase{"Code256IsAStringWithoutBlockMode", false, {'a', 'b', 256, 257}, "ababba"},
                      CodeCase{"Code257IsBeingDefinedWithoutBlockMode", false, {'x', 256, 257}, "xxxxxx"}),
    [](const ::testing::TestParamInfo<CodeCase>& param) { return std::string(param.param.name); });

struct CompressHeaderCase {
    const char* name;
    std::string header;
    bool recognised;
};
void PrintTo(const CompressHeaderCase& c, std::ostream* out) { *out << c.name; }

class CompressHeader : public ::testing::TestWithParam<CompressHeaderCase> {};

// The third header byte holds the maximum width in its low five bits and block mode in its top
// bit: 0x90 is width 16 with block mode, 0x91 is width 17. The cases pin the accepted widths at
// both ends, 8 and 16, and refuse a set 0x20 or 0x40 bit.
TEST_P(CompressHeader, RecognisesMagicFlagsAndWidth) {
    const CompressHeaderCase& c = GetParam();
    // With a three-byte header this makes 12 bytes, enough that a refusal comes from the header
    // and not from a short stream.
    const std::string bytes = c.header + "a" + std::string(8, '\0');  // a code of 'a', then zero codes
    auto z = openBytes(bytes, 1);
    EXPECT_EQ(z != nullptr, c.recognised);
    // A refused header is not an error: decode must hand the bytes back unchanged, as plain data.
    if (!c.recognised) {
        EXPECT_EQ(decode(bytes), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CompressHeader,
    ::testing::Values(CompressHeaderCase{"Width16Block", "\x1f\x9d\x90", true},
                      CompressHeaderCase{"Width8", "\x1f\x9d\x08", true},
                      CompressHeaderCase{"Width7", "\x1f\x9d\x07", false},
                      CompressHeaderCase{"Width17", "\x1f\x9d\x91", false},
                      CompressHeaderCase{"Bit0x20Set", "\x1f\x9d\xb0", false},
                      CompressHeaderCase{"Bit0x40Set", "\x1f\x9d\xd0", false},
                      CompressHeaderCase{"OtherMagic", "\x1f\x9e\x90", false}),
    [](const ::testing::TestParamInfo<CompressHeaderCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vorn
