// Compressed input: gzip and compress files decode to the bytes of the plain file, opened by name
// or by content; and malformed data of every kind, which must end the stream with what was decoded
// before it.
#include "pdb/input_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/pdb/compressed_streams.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using namespace test;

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

}  // namespace
}  // namespace vorn
