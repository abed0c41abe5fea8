// Compressed input: gzip and compress files decode to the bytes of the plain file; the gzip header
// flags; hand-written DEFLATE and LZW streams for the edge cases; and malformed data of every kind,
// which must end the stream with what was decoded before it.
#include "pdb/input_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/pdb/compressed_writers.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using namespace test::compressed;

using test::dataPath;
using test::memoryFile;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Every byte the stream delivers, in reads of many one-byte items.
std::string drain(InputStream& stream) {
    std::string all;
    char chunk[7777];
    int got = 0;
    while ((got = inputRead(chunk, 1, sizeof chunk, stream)) > 0) all.append(chunk, static_cast<std::size_t>(got));
    return all;
}

std::unique_ptr<InputStream> openBytes(const std::string& bytes, int kind = 0) {
    return inputOpenFile(memoryFile(bytes), kind);
}

// What a stream opened with kind 0 over `bytes` delivers.
std::string decode(const std::string& bytes) {
    auto stream = openBytes(bytes);
    return stream ? drain(*stream) : "<null>";
}

std::string compressedFile(const std::string& name) {
    return readFile(dataPath("compressed/" + name));
}

// Deterministic text: `count` characters of `alphabet` from a linear congruential generator.
std::string pseudoRandomText(std::size_t count, const std::string& alphabet, std::uint32_t seed) {
    std::string text(count, ' ');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = alphabet[(seed >> 16) % alphabet.size()];
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Real files.

struct FileCase {
    const char* name;
    const char* compressed;  // under tests/data/compressed
    const char* plain;       // under tests/data
};
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class RealFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(RealFile, DecodesToThePlainBytes) {
    const FileCase& c = GetParam();
    const std::string plain = readFile(dataPath(c.plain));
    ASSERT_FALSE(plain.empty());
    auto stream = inputOpen(dataPath(std::string("compressed/") + c.compressed));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(drain(*stream) == plain);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealFile,
    ::testing::Values(FileCase{"Compress16Bits", "1hpv.pdb.Z", "1hpv.pdb"},
                      FileCase{"GzipLevel9WithName", "1hpv.pdb.gz", "1hpv.pdb"},
                      FileCase{"GzipOfCompress", "1hpv_nested.pdb.gz", "1hpv.pdb"},
                      FileCase{"Compress10BitsPastClear", "mixed.b10.Z", "compressed/mixed.txt"},
                      FileCase{"Compress12BitsPastClear", "mixed.b12.Z", "compressed/mixed.txt"},
                      FileCase{"GzipLevel1", "mixed.1.gz", "compressed/mixed.txt"},
                      FileCase{"GzipLevel6", "mixed.6.gz", "compressed/mixed.txt"},
                      FileCase{"GzipStoredBlock", "random.bin.gz", "compressed/random.bin"}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

TEST(CompressedInput, OnlyTheFirstGzipMemberIsRead) {
    const std::string both = compressedFile("mixed.6.gz") + compressedFile("random.bin.gz");
    EXPECT_TRUE(decode(both) == compressedFile("mixed.txt"));
}

TEST(CompressedInput, LineReaderSeesThePlainLines) {
    auto plain = inputOpen(dataPath("1hpv.pdb"));
    auto nested = inputOpen(dataPath("compressed/1hpv_nested.pdb.gz"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(nested, nullptr);
    std::string expected, got;
    int lines = 0;
    for (;;) {
        const int a = inputReadLine(expected, *plain);
        ASSERT_EQ(inputReadLine(got, *nested), a);
        if (a == 0) break;
        ASSERT_EQ(got, expected) << "line " << lines;
        ++lines;
    }
    EXPECT_GT(lines, 1000);
}

TEST(CompressedInput, RefillsStopAtTheirLimitsAndInflateKeepsItsWindow) {
    auto gz = inputOpen(dataPath("compressed/1hpv.pdb.gz"));
    auto z = inputOpen(dataPath("compressed/1hpv.pdb.Z"));
    ASSERT_NE(gz, nullptr);
    ASSERT_NE(z, nullptr);
    // The opening peek ran one refill of each.
    EXPECT_EQ(gz->keep, 32768);
    EXPECT_GE(gz->end, 98304);
    EXPECT_LT(gz->end, 98304 + 258);
    EXPECT_EQ(z->keep, 0);
    EXPECT_GE(z->end, 65536);
    EXPECT_LT(z->end, 98304);
}

// Files made by the tools at test time, too large to keep: a CLEAR at 16 bits, and gzip's window
// used across many refills of the buffer.
bool haveTool(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(CompressedInput, LargeFilesMadeByTheToolsDecodeExactly) {
    if (!haveTool("compress") || !haveTool("gzip")) GTEST_SKIP() << "compress or gzip missing";
    TempDir dir;
    // 400000 letters of a 4-letter alphabet fill the 16-bit table; the PDB text after them
    // compresses so much worse with the old table that compress clears it.
    const std::string data = pseudoRandomText(400000, "ACGT", 7) + readFile(dataPath("1hpv.pdb"));
    writeFile(dir.file("big"), data);
    const std::string in = dir.file("big");
    struct Tool {
        const char* command;
        const char* output;
    };
    for (const Tool tool : {Tool{"compress -c -b 16", "big.Z"}, Tool{"compress -c -b 11", "big11.Z"},
                            Tool{"gzip -c -9", "big.gz"}, Tool{"gzip -c -1", "big1.gz"}}) {
        const std::string out = dir.file(tool.output);
        const std::string command = std::string(tool.command) + " < '" + in + "' > '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        auto stream = inputOpen(out);
        ASSERT_NE(stream, nullptr) << tool.command;
        EXPECT_TRUE(drain(*stream) == data) << tool.command;
    }
    // gzip over gzip over compress is unwrapped three times.
    const std::string triple = dir.file("triple.gz");
    const std::string command = "compress -c -b 16 < '" + in + "' | gzip -c -6 | gzip -c -1 > '" + triple + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto stream = inputOpen(triple);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(drain(*stream) == data);
}

// A file that decodes to itself exists for gzip; unwrapping stops after 16 levels, so such a file
// cannot nest streams without end. Each level here is a stored block around the one below.
TEST(CompressedInput, NestingIsUnwrappedSixteenLevelsDeep) {
    const std::string text = "HEADER    SIXTEEN LEVELS OF GZIP\n";
    std::string levels[18];
    levels[0] = text;
    for (int i = 1; i < 18; ++i) {
        BitWriter w;
        storedBlock(w, true, levels[i - 1]);
        levels[i] = gzipMember(w.bytes);
    }
    EXPECT_EQ(decode(levels[1]), text);
    EXPECT_EQ(decode(levels[16]), text);
    EXPECT_EQ(decode(levels[17]), levels[1]);
}

// ---------------------------------------------------------------------------------------------
// Opening by name: the fallbacks and the kinds.

struct OpenCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name in the directory, content
    std::string open;
    std::string expected;  // "<null>" when nothing opens
};
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class OpenCompressed : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenCompressed, FindsTheRightFormByContent) {
    const OpenCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, bytes] : c.files) writeFile(dir.file(name), bytes);
    auto stream = inputOpen(dir.file(c.open));
    EXPECT_TRUE((stream ? drain(*stream) : std::string("<null>")) == c.expected);
}

const std::string kMixed = readFile(dataPath("compressed/mixed.txt"));
const std::string kMixedGz = readFile(dataPath("compressed/mixed.6.gz"));
const std::string kMixedZ = readFile(dataPath("compressed/mixed.b12.Z"));
const std::string kHpv = readFile(dataPath("1hpv.pdb"));
const std::string kNested = readFile(dataPath("compressed/1hpv_nested.pdb.gz"));
const std::string kShortGz = gzipOf([](BitWriter& w) {
    blockHeader(w, true, 1);
    fixedLiterals(w, "END\n");
    fixedSymbol(w, 256);
});

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenCompressed,
    ::testing::Values(
        OpenCase{"GzByItsOwnName", {{"x.pdb.gz", kMixedGz}}, "x.pdb.gz", kMixed},
        OpenCase{"GzFoundByTheGzAttempt", {{"x.pdb.gz", kMixedGz}}, "x.pdb", kMixed},
        OpenCase{"ZFoundByTheZAttempt", {{"x.pdb.Z", kMixedZ}}, "x.pdb", kMixed},
        OpenCase{"NestedFoundByTheGzAttempt", {{"x.pdb.gz", kNested}}, "x.pdb", kHpv},
        OpenCase{"GzipNamedZIsNotCompressData", {{"x.pdb.Z", kMixedGz}}, "x.pdb", "<null>"},
        OpenCase{"CompressNamedGzIsNotGzipData", {{"x.pdb.gz", kMixedZ}}, "x.pdb", "<null>"},
        OpenCase{"WrongZThenRightGz", {{"x.pdb.Z", kMixedGz}, {"x.pdb.gz", kMixedGz}}, "x.pdb", kMixed},
        OpenCase{"CompressNamedGzByItsOwnName", {{"x.gz", kMixedZ}}, "x.gz", kMixed},
        OpenCase{"GzipOfFewerThanTenBytes", {{"x.pdb.gz", kShortGz}}, "x.pdb", "END\n"}),
    [](const ::testing::TestParamInfo<OpenCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// The gzip header.

const std::string kBody = [] {
    BitWriter w;
    blockHeader(w, true, 1);
    fixedLiterals(w, "HEADER    GZIP HEADER FLAGS\n");
    fixedMatch(w, 20, 28);
    fixedSymbol(w, 256);
    return w.bytes;
}();
const std::string kBodyText = "HEADER    GZIP HEADER FLAGS\nHEADER    GZIP HEADE";

struct HeaderCase {
    const char* name;
    GzipHeader header;
    bool recognised;
};
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class GzipHeaderFlags : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(GzipHeaderFlags, SkipsTheOptionalFields) {
    const HeaderCase& c = GetParam();
    const std::string member = gzipMember(kBody, c.header);
    auto gz = openBytes(member, 2);
    if (!c.recognised) {
        EXPECT_EQ(gz, nullptr);
        EXPECT_TRUE(decode(member) == member);  // plain data for kind 0
        return;
    }
    ASSERT_NE(gz, nullptr);
    EXPECT_EQ(drain(*gz), kBodyText);
}

const std::string kZeros(300, '\0');
const std::string kLongExtra = pseudoRandomText(65535, std::string("ab\0\x1f\x8b", 5), 3);

INSTANTIATE_TEST_SUITE_P(
    Flags, GzipHeaderFlags,
    ::testing::Values(HeaderCase{"None", gzipHeader(0), true},
                      HeaderCase{"Text", gzipHeader(FTEXT), true},
                      HeaderCase{"Name", gzipHeader(FNAME, "", "1hpv.pdb"), true},
                      HeaderCase{"Comment", gzipHeader(FCOMMENT, "", "", "made by hand"), true},
                      HeaderCase{"NameAndComment", gzipHeader(FNAME | FCOMMENT, "", "x.pdb", "a comment"), true},
                      HeaderCase{"EmptyNameAndComment", gzipHeader(FNAME | FCOMMENT, "", "", ""), true},
                      HeaderCase{"HeaderCrc", gzipHeader(FHCRC), true},
                      HeaderCase{"ExtraOfZeros", gzipHeader(FEXTRA, kZeros), true},
                      HeaderCase{"EmptyExtra", gzipHeader(FEXTRA, ""), true},
                      HeaderCase{"LongestExtra", gzipHeader(FEXTRA, kLongExtra), true},
                      HeaderCase{"AllFields",
                                 gzipHeader(FTEXT | FHCRC | FEXTRA | FNAME | FCOMMENT, "\x01\x02xy", "n", "c"),
                                 true},
                      HeaderCase{"FlagByte0x20", gzipHeader(0x20), true},
                      HeaderCase{"FlagByte0x21", gzipHeader(0x21), false},
                      HeaderCase{"FlagByte0x40", gzipHeader(0x40), false},
                      HeaderCase{"MethodOtherThanDeflate", gzipHeader(0, "", "", "", 7), false}),
    [](const ::testing::TestParamInfo<HeaderCase>& param) { return std::string(param.param.name); });

TEST(GzipHeader, TruncatedOptionalFieldsGiveAnEmptyStream) {
    const std::string full = gzipMember(kBody, gzipHeader(FEXTRA | FNAME | FCOMMENT | FHCRC, "xyz", "name", "comment"));
    const std::size_t fixedPart = 10;
    const std::size_t optional = 2 + 3 + 5 + 8 + 2;
    for (std::size_t size = fixedPart; size < fixedPart + optional; ++size) {
        auto stream = openBytes(full.substr(0, size), 2);
        ASSERT_NE(stream, nullptr) << size;
        EXPECT_EQ(drain(*stream), "") << size;
    }
    // Fewer than 10 bytes is never gzip data.
    EXPECT_EQ(openBytes(full.substr(0, 9), 2), nullptr);
    EXPECT_EQ(decode(full.substr(0, 9)), full.substr(0, 9));
}

// ---------------------------------------------------------------------------------------------
// Hand-written DEFLATE streams.

struct DeflateCase {
    const char* name;
    std::function<void(BitWriter&)> write;
    std::string expected;
};
void PrintTo(const DeflateCase& c, std::ostream* out) { *out << c.name; }

class Deflate : public ::testing::TestWithParam<DeflateCase> {};

TEST_P(Deflate, DeliversWhatIsDecodedBeforeAnyFault) {
    EXPECT_EQ(decode(gzipOf(GetParam().write)), GetParam().expected);
}

// A dynamic block header: the code-length code lengths (19, by symbol), then the code lengths
// written as (symbol, extra value) items of that code.
struct CodeLengthItem {
    int symbol, extra = 0;
};
void dynamicHeader(BitWriter& w, bool final, int litlenCount, int distCount,
                   const std::vector<int>& codelenLengths, const std::vector<CodeLengthItem>& items) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    blockHeader(w, final, 2);
    w.bits(static_cast<std::uint32_t>(litlenCount - 257), 5);
    w.bits(static_cast<std::uint32_t>(distCount - 1), 5);
    int count = 19;
    while (count > 4 && codelenLengths[static_cast<std::size_t>(order[count - 1])] == 0) --count;
    w.bits(static_cast<std::uint32_t>(count - 4), 4);
    for (int i = 0; i < count; ++i) {
        w.bits(static_cast<std::uint32_t>(codelenLengths[static_cast<std::size_t>(order[i])]), 3);
    }
    const Code code = canonicalCode(codelenLengths);
    for (const CodeLengthItem& item : items) {
        putSymbol(w, code, item.symbol);
        const int extraBits = item.symbol == 16 ? 2 : item.symbol == 17 ? 3 : item.symbol == 18 ? 7 : 0;
        w.bits(static_cast<std::uint32_t>(item.extra), extraBits);
    }
}
// A complete code-length code for the symbols 0, 1, 2, 17 and 18 (bits 3, 2, 2, 3, 2); with
// `oversubscribed` every one of them gets a single bit.
std::vector<int> codeLengthCode(bool oversubscribed = false) {
    std::vector<int> lengths(19, 0);
    lengths[0] = lengths[17] = 3;
    lengths[1] = lengths[2] = lengths[18] = 2;
    if (oversubscribed) lengths[0] = lengths[1] = lengths[2] = lengths[17] = lengths[18] = 1;
    return lengths;
}
// Code lengths 'a' = 1, 'b' = bLength, end of block = endLength and one distance code of 1 bit:
// 257 literal/length lengths and one distance length.
std::vector<CodeLengthItem> abEndItems(int endLength = 2, int bLength = 2) {
    return {{18, 86}, {1}, {bLength}, {18, 127}, {17, 7}, {17, 6}, {endLength}, {1}};
}
// The litlen code that abEndItems describes, for writing the data.
Code abEndCode(int endLength = 2) {
    std::vector<int> lengths(257, 0);
    lengths['a'] = 1;
    lengths['b'] = 2;
    lengths[256] = endLength;
    return canonicalCode(lengths);
}
void okBlock(BitWriter& w) {
    blockHeader(w, false, 1);
    fixedLiterals(w, "ok");
    fixedSymbol(w, 256);
}
void abbaData(BitWriter& w) {
    const Code code = abEndCode();
    for (const char c : std::string("abba")) putSymbol(w, code, c);
    putSymbol(w, code, 256);
}

const std::string kStored40k = pseudoRandomText(40000, "0123456789abcdefghijklmnopqrstuvwxyz", 11);

// Matches at the very edge of the window, repeated across several refills of the buffer.
void windowEdgeBlocks(BitWriter& w) {
    storedBlock(w, false, kStored40k);
    blockHeader(w, true, 1);
    for (int i = 0; i < 1200; ++i) {
        fixedMatch(w, 258, i % 3 == 0 ? 32768 : 32767 - i % 7);
        fixedLiterals(w, "x");
    }
    fixedSymbol(w, 256);
}
std::string windowEdgeText() {
    std::string out = kStored40k;
    for (int i = 0; i < 1200; ++i) {
        copyMatch(out, 258, i % 3 == 0 ? 32768 : 32767 - i % 7);
        out += "x";
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Deflate,
    ::testing::Values(
        DeflateCase{"FirstBackReferenceReachesTheFirstByte",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "abc");
                        fixedMatch(w, 9, 3);
                        fixedSymbol(w, 256);
                    },
                    "abcabcabcabc"},
        DeflateCase{"RunOfOneByte",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "x");
                        fixedMatch(w, 258, 1);
                        fixedMatch(w, 3, 1);
                        fixedSymbol(w, 256);
                    },
                    std::string(262, 'x')},
        DeflateCase{"CopyLongerThanItsDistance",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "0123456789");
                        fixedMatch(w, 25, 10);
                        fixedMatch(w, 7, 3);
                        fixedSymbol(w, 256);
                    },
                    [] {
                        std::string s = "0123456789";
                        copyMatch(s, 25, 10);
                        copyMatch(s, 7, 3);
                        return s;
                    }()},
        DeflateCase{"DistanceBeforeTheFirstByte",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "abc");
                        fixedMatch(w, 3, 4);
                        fixedLiterals(w, "def");
                        fixedSymbol(w, 256);
                    },
                    "abc"},
        DeflateCase{"WindowEdgeAcrossRefills", windowEdgeBlocks, windowEdgeText()},
        DeflateCase{"LengthSymbol286",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "ab");
                        fixedSymbol(w, 286);
                        fixedLiterals(w, "cd");
                    },
                    "ab"},
        DeflateCase{"DistanceSymbol30",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "ab");
                        fixedSymbol(w, 257);
                        w.huffman(30, 5);
                        fixedLiterals(w, "cd");
                    },
                    "ab"},
        DeflateCase{"BlockType3",
                    [](BitWriter& w) {
                        okBlock(w);
                        blockHeader(w, true, 3);
                        fixedLiterals(w, "no");
                    },
                    "ok"},
        DeflateCase{"StoredBlocksAndBackReferencesAcrossBlocks",
                    [](BitWriter& w) {
                        okBlock(w);
                        storedBlock(w, false, "cd");
                        storedBlock(w, false, "");
                        blockHeader(w, true, 1);
                        fixedMatch(w, 8, 4);
                        fixedSymbol(w, 256);
                    },
                    "okcdokcdokcd"},
        DeflateCase{"StoredBlockWithBadNlenIsCopiedThenEnds",
                    [](BitWriter& w) {
                        storedBlock(w, false, "hello", 0xFFFE);
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "!");
                        fixedSymbol(w, 256);
                    },
                    "hello"},
        DeflateCase{"NothingAfterTheFinalBlock",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "ok");
                        fixedSymbol(w, 256);
                        okBlock(w);
                    },
                    "ok"},
        DeflateCase{"EmptyFinalBlock", [](BitWriter& w) { storedBlock(w, true, ""); }, ""},
        DeflateCase{"DynamicBlock",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), abEndItems());
                        abbaData(w);
                    },
                    "okabba"},
        DeflateCase{"DynamicWithOversubscribedCodeLengthCode",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(true), abEndItems());
                        abbaData(w);
                    },
                    "ok"},
        DeflateCase{"DynamicRepeatWithNothingToRepeat",
                    [](BitWriter& w) {
                        okBlock(w);
                        std::vector<int> lengths = codeLengthCode();
                        lengths[16] = 3;
                        lengths[17] = 0;  // still complete: 16 takes the place of 17
                        dynamicHeader(w, true, 257, 1, lengths, {{16, 0}, {18, 127}});
                        abbaData(w);
                    },
                    "ok"},
        DeflateCase{"DynamicLengthsPastTheDeclaredCount",
                    [](BitWriter& w) {
                        okBlock(w);
                        std::vector<CodeLengthItem> items = abEndItems();
                        items.back() = {18, 0};  // 11 zeros where one length was left
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), items);
                        abbaData(w);
                    },
                    "ok"},
        DeflateCase{"DynamicTooManyLengthCodes",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 287, 1, codeLengthCode(), abEndItems());
                    },
                    "ok"},
        DeflateCase{"DynamicTooManyDistanceCodes",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 31, codeLengthCode(), abEndItems());
                    },
                    "ok"},
        DeflateCase{"DynamicWithoutEndOfBlockCode",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), abEndItems(0, 1));
                    },
                    "ok"},
        DeflateCase{"DynamicOversubscribedLiteralCode",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), abEndItems(1, 1));
                    },
                    "ok"},
        DeflateCase{"DynamicIncompleteCodeEndsAtAnUnusedPattern",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), abEndItems(2, 0));  // no 'b'
                        // 'a' is 0, the end code 10; 11 belongs to no symbol.
                        w.huffman(0, 1);
                        w.huffman(3, 2);
                        w.huffman(2, 2);
                    },
                    "oka"},
        DeflateCase{"DynamicHeaderCutShort",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), {{18, 86}, {1}});
                    },
                    "ok"},
        DeflateCase{"DataEndsInsideABlock",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "abc");
                    },
                    "abc"}),
    [](const ::testing::TestParamInfo<DeflateCase>& param) { return std::string(param.param.name); });

TEST(Deflate, TruncatedStoredBlockDeliversItsBytesSoFar) {
    BitWriter w;
    storedBlock(w, true, "abcdefghij");
    const std::string member = gzipMember(w.bytes);
    const std::size_t dataStart = 10 + 1 + 4;  // header, block header byte, LEN and NLEN
    EXPECT_EQ(decode(member.substr(0, dataStart + 4)), "abcd");
    EXPECT_EQ(decode(member.substr(0, dataStart)), "");
}

// ---------------------------------------------------------------------------------------------
// Compress (LZW) streams.

struct LzwCase {
    const char* name;
    std::string text;
    int maxWidth;
    bool blockMode;
    int clearEvery;
};
void PrintTo(const LzwCase& c, std::ostream* out) { *out << c.name; }

class LzwRoundTrip : public ::testing::TestWithParam<LzwCase> {};

TEST_P(LzwRoundTrip, DecodesWhatTheWriterEncoded) {
    const LzwCase& c = GetParam();
    const std::string compressed = lzwCompress(c.text, c.maxWidth, c.blockMode, c.clearEvery);
    auto stream = openBytes(compressed, 1);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(drain(*stream) == c.text);
}

const std::string kPdbText = readFile(dataPath("1hpv.pdb"));
const std::string kRuns = std::string(5000, 'a') + std::string(3000, ' ') + "ab" + std::string(7000, 'b');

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

struct CodeCase {
    const char* name;
    bool blockMode;
    std::vector<int> codes;  // -1 for CLEAR
    std::string expected;
};
void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.name; }

class LzwCodes : public ::testing::TestWithParam<CodeCase> {};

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

TEST_P(CompressHeader, RecognisesMagicFlagsAndWidth) {
    const CompressHeaderCase& c = GetParam();
    const std::string bytes = c.header + "a" + std::string(8, '\0');  // a code of 'a', then zero codes
    auto z = openBytes(bytes, 1);
    EXPECT_EQ(z != nullptr, c.recognised);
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

// ---------------------------------------------------------------------------------------------
// Malformed data: the stream ends where the data goes wrong, and nothing crashes or hangs.

// A small deterministic generator for the corruptions.
struct Lcg {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }
};

// Output limit for corrupted data: far beyond any fixture's plain size, far below a runaway.
constexpr std::size_t RUNAWAY = 1u << 24;

struct Fixture {
    const char* name;
    const char* compressed;
    const char* plain;
    std::size_t step;  // truncate after every `step` bytes
};
void PrintTo(const Fixture& f, std::ostream* out) { *out << f.name; }

class Malformed : public ::testing::TestWithParam<Fixture> {};

TEST_P(Malformed, TruncatedFileDeliversAPrefixOfThePlainFile) {
    const Fixture& f = GetParam();
    const std::string compressed = compressedFile(f.compressed);
    const std::string plain = readFile(dataPath(f.plain));
    std::size_t longest = 0;
    for (std::size_t size = 10; size < compressed.size(); size += f.step) {
        const std::string got = decode(compressed.substr(0, size));
        ASSERT_TRUE(got.size() <= plain.size() && plain.compare(0, got.size(), got) == 0) << "cut to " << size;
        ASSERT_GE(got.size(), longest) << "cut to " << size;  // more data, never less text
        longest = got.size();
    }
    EXPECT_GT(longest, plain.size() * 9 / 10);
}

TEST(MalformedInput, TruncatedNestedFileDeliversAPrefixOfThePlainFile) {
    const std::string nested = compressedFile("1hpv_nested.pdb.gz");
    for (std::size_t size = 200; size < nested.size(); size += 397) {
        const std::string got = decode(nested.substr(0, size));
        ASSERT_EQ(got, kHpv.substr(0, got.size())) << "cut to " << size;
    }
}

TEST_P(Malformed, CorruptedBytesNeverCrashOrHang) {
    const std::string original = compressedFile(GetParam().compressed);
    Lcg random{2024};
    for (int variant = 0; variant < 300; ++variant) {
        std::string bytes = original;
        const int changes = 1 + static_cast<int>(random.below(4));
        for (int i = 0; i < changes; ++i) {
            // Early bytes hold the block headers and code tables: hit them more often.
            const std::size_t span = variant % 2 ? bytes.size() : std::min<std::size_t>(bytes.size(), 200);
            const std::size_t at = 3 + random.below(span - 3);
            if (variant % 3 == 0) {
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << random.below(8)));
            } else {
                bytes[at] = static_cast<char>(random.next());
            }
        }
        ASSERT_LE(decode(bytes).size(), RUNAWAY) << "variant " << variant;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Malformed,
    ::testing::Values(Fixture{"GzipLevel6", "mixed.6.gz", "compressed/mixed.txt", 13},
                      Fixture{"GzipLevel1", "mixed.1.gz", "compressed/mixed.txt", 29},
                      Fixture{"GzipStored", "random.bin.gz", "compressed/random.bin", 7},
                      Fixture{"GzipLevel9", "1hpv.pdb.gz", "1hpv.pdb", 211},
                      Fixture{"Compress12", "mixed.b12.Z", "compressed/mixed.txt", 13},
                      Fixture{"Compress10", "mixed.b10.Z", "compressed/mixed.txt", 29},
                      Fixture{"Compress16", "1hpv.pdb.Z", "1hpv.pdb", 211}),
    [](const ::testing::TestParamInfo<Fixture>& param) { return std::string(param.param.name); });

TEST(MalformedInput, RandomDataBehindAValidHeaderNeverCrashesOrHangs) {
    Lcg random{77};
    for (int variant = 0; variant < 1500; ++variant) {
        std::string body(1 + random.below(3000), '\0');
        for (char& c : body) c = static_cast<char>(random.next());
        std::string bytes;
        switch (variant % 3) {
            case 0:  // DEFLATE data of any block type
                bytes = gzipMember(body);
                break;
            case 1:  // a dynamic block header: random code tables
                body[0] = static_cast<char>((body[0] & ~6) | 4);
                bytes = gzipMember(body);
                break;
            default: {  // compress data of a random width, block mode or not
                const int width = 9 + static_cast<int>(random.below(8));
                bytes = std::string{'\x1f', '\x9d', static_cast<char>(width | (random.next() & 0x80))} + body;
                break;
            }
        }
        ASSERT_LE(decode(bytes).size(), RUNAWAY) << "variant " << variant;
    }
}

TEST(MalformedInput, DistancesBeyondTheOutputEndTheStreamAtThatPoint) {
    // A distance that reaches back to the first byte is fine; one byte further ends the stream.
    for (const int produced : {1, 2, 7, 8, 9, 300, 32767}) {
        const std::string text = pseudoRandomText(static_cast<std::size_t>(produced), "ABCDEFGH", 5);
        for (const int distance : {produced, produced + 1, produced + 250}) {
            if (distance > 32768) continue;
            BitWriter w;
            if (produced > 1000) {
                storedBlock(w, false, text);
            } else {
                blockHeader(w, false, 1);
                fixedLiterals(w, text);
                fixedSymbol(w, 256);
            }
            blockHeader(w, true, 1);
            fixedMatch(w, 5, distance);
            fixedLiterals(w, "tail");
            fixedSymbol(w, 256);
            std::string expected = text;
            if (distance <= produced) {
                copyMatch(expected, 5, distance);
                expected += "tail";
            }
            EXPECT_TRUE(decode(gzipMember(w.bytes)) == expected) << produced << " " << distance;
        }
    }
}

}  // namespace
}  // namespace vorn
