// The input stream over plain files: the opening sequence, item reads across refills, the kept
// window, and the line reader.
#include "pdb/input_stream.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::memoryFile;
using test::TempDir;
using test::writeFile;

// Every byte the stream delivers, read one item of `size` bytes at a time.
std::string drain(InputStream& stream, std::size_t size) {
    std::string all;
    // size must not be 0. A remainder shorter than one item is not returned: 21 bytes read in
    // items of 5 give 20.
    std::vector<char> item(size);
    while (inputRead(item.data(), size, 1, stream) == 1) all.append(item.data(), size);
    return all;
}

// Stops at the first result that is not positive, which is either the end of the data or a line
// beyond the limit. Callers tell the two apart by the stream's lineTooLong.
std::vector<std::string> readLines(InputStream& stream) {
    std::vector<std::string> lines;
    std::string line;
    while (inputReadLine(line, stream) > 0) lines.push_back(line);
    return lines;
}

// Splits text at CR and LF, dropping empty pieces: the reader's contract written independently.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            // The empty piece between the CR and LF of one line end is dropped here as well, so a
            // pair counts as a single end.
            if (!current.empty()) lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

// Deterministic text with lines of many lengths and mixed line ends.
std::string mixedText(std::size_t size) {
    std::string text;
    // A fixed start value gives the same text in every run, and unsigned overflow wraps by
    // definition. The result can be longer than size, because the loop finishes the line it is in,
    // so callers use the size of the returned text.
    unsigned state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        const std::size_t length = (state >> 16) % 300;
        // The first letter depends on the length of the line: length 3 gives "DEF". Bytes lost or
        // doubled at a refill therefore show up as a difference.
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + (i + length) % 26);
        static const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n"};
        text += ends[(state >> 8) % 5];
    }
    return text;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineReader : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReader, DeliversNonEmptyLinesWithoutLineEnds) {
    const LineCase& c = GetParam();
    auto stream = inputOpenFile(memoryFile(c.bytes), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readLines(*stream), c.lines);
    // The old content proves that a call at the end clears the string, not merely that it returns
    // 0.
    std::string line = "stale";
    EXPECT_EQ(inputReadLine(line, *stream), 0);
    EXPECT_EQ(line, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReader,
    ::testing::Values(LineCase{"LineFeeds", "ATOM 1\nATOM 2\n", {"ATOM 1", "ATOM 2"}},
                      LineCase{"CrLf", "ATOM 1\r\nATOM 2\r\n", {"ATOM 1", "ATOM 2"}},
                      LineCase{"CarriageReturns", "ATOM 1\rATOM 2\r", {"ATOM 1", "ATOM 2"}},
                      LineCase{"BlankLinesSkipped", "\n\r\n\nA\n\n\r\rB\r\n\r\n", {"A", "B"}},
                      LineCase{"OnlyLineEnds", "\n\r\n\r\r\n\n\n\n\n\n", {}},
                      LineCase{"Empty", "", {}},
                      LineCase{"LastLineWithoutEnd", "HEADER\nEND", {"HEADER", "END"}},
                      LineCase{"ShortFileOneLine", "END", {"END"}},
                      LineCase{"SpacesAreContent", "  \n \t \n", {"  ", " \t "}},
                      LineCase{"LongLine", std::string(5000, 'x') + "\nEND\n",
                               {std::string(5000, 'x'), "END"}}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST(LineReader, LinesStraddlingTheBufferBoundaryComeWhole) {
    // A file several buffers long, plus one built so a CR LF pair and a long line sit across the
    // first boundary.
    std::string text = mixedText(3 * INPUT_BUFFER_SIZE + 777);
    // Puts the CR on the last byte of the first INPUT_BUFFER_SIZE bytes and the LF on the first
    // byte after them. A reader that forgot the CR between refills could report an empty line.
    std::string crlf(INPUT_BUFFER_SIZE - 1, 'a');
    crlf += "\r\nnext line\n";
    // The run of 'c' starts 2499 bytes before the boundary and ends 2501 bytes after it, so the
    // line has to be joined from two buffers.
    std::string longLine(INPUT_BUFFER_SIZE - 2500, 'b');
    longLine += "\n" + std::string(5000, 'c') + "\nend";
    for (const std::string& bytes : {text, crlf, longLine}) {
        auto stream = inputOpenFile(memoryFile(bytes), 0);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(readLines(*stream), splitLines(bytes));
    }
}

struct BoundCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // every line delivered
    bool tooLong;                    // the reading ended at a line beyond the limit
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class LineBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(LineBound, ALineBeyondTheLimitEndsTheReading) {
    const BoundCase& c = GetParam();
    auto stream = inputOpenFile(memoryFile(c.bytes), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readLines(*stream), c.lines);
    // This flag is what separates a refused line from an ordinary end, since both make readLines
    // stop.
    EXPECT_EQ(stream->lineTooLong, c.tooLong);
    // Nothing after the line is ever read.
    std::string line = "stale";
    EXPECT_EQ(inputReadLine(line, *stream), 0);
    EXPECT_EQ(line, "");
}

// The limit is inclusive and counts the line without its end: INPUT_LINE_LIMIT bytes come whole,
// one more ends the reading.
const std::string AT_LIMIT(INPUT_LINE_LIMIT, 'x');
const std::string BEYOND_LIMIT(INPUT_LINE_LIMIT + 1, 'x');

// "C" follows the long line in two rows and is never expected, so the reader must not skip ahead
// to the next line. The row of NUL bytes shows that they count as content like any other byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineBound,
    ::testing::Values(BoundCase{"LineAtTheLimitComesWhole", "A\n" + AT_LIMIT + "\r\nB\n", {"A", AT_LIMIT, "B"}, false},
                      BoundCase{"LastLineAtTheLimitWithoutEnd", "A\n" + AT_LIMIT, {"A", AT_LIMIT}, false},
                      BoundCase{"LinesBeforeStand", "A\nB\n" + BEYOND_LIMIT + "\nC\n", {"A", "B"}, true},
                      BoundCase{"LastLineWithoutEnd", "A\r\n\r\n" + BEYOND_LIMIT, {"A"}, true},
                      BoundCase{"FarBeyond", std::string(5 * INPUT_LINE_LIMIT, '\0') + "\nC\n", {}, true}),
    [](const ::testing::TestParamInfo<BoundCase>& param) { return std::string(param.param.name); });

TEST(LineBound, EndlessInputEndsAtTheLimit) {
    // The device supplies zero bytes without end and without a line end. Only the limit lets the
    // first call return.
    auto stream = inputOpen("/dev/zero");
    if (!stream) GTEST_SKIP() << "no /dev/zero on this system";
    EXPECT_EQ(readLines(*stream), std::vector<std::string>{});
    EXPECT_TRUE(stream->lineTooLong);
}

TEST(InputRead, ItemsAcrossRefillsReturnEveryByteInOrder) {
    const std::string bytes = mixedText(2 * INPUT_BUFFER_SIZE + 5000);
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        auto stream = inputOpenFile(memoryFile(bytes), 0);
        ASSERT_NE(stream, nullptr);
        const std::string got = drain(*stream, size);
        // The expected text is cut to whole items, since drain drops a shorter rest. For example,
        // 100 bytes in items of 7 would give 98.
        EXPECT_EQ(got, bytes.substr(0, bytes.size() / size * size)) << "item size " << size;
    }
}

TEST(InputRead, ReturnsWholeItemsThenMinusOneAtTheEnd) {
    auto stream = inputOpenFile(memoryFile("0123456789abcdefghijk"), 0);  // 21 bytes
    ASSERT_NE(stream, nullptr);
    char items[4][5] = {};
    EXPECT_EQ(inputRead(items, 5, 4, *stream), 4);  // more than one refill is not needed here
    EXPECT_EQ(std::string(&items[0][0], 20), "0123456789abcdefghij");
    char rest[5] = {};
    // The failed call must not use up the single byte left, because the next call still has to
    // deliver it.
    EXPECT_EQ(inputRead(rest, 5, 1, *stream), -1);  // one byte left: not a whole item
    // Five items are asked for and one is there: the call reports the one it has, and -1 comes
    // only when not even one whole item is left.
    EXPECT_EQ(inputRead(rest, 1, 5, *stream), 1);
    EXPECT_EQ(rest[0], 'k');
    EXPECT_EQ(inputRead(rest, 1, 1, *stream), -1);
}

TEST(InputRead, ManyItemsInOneCallSpanSeveralRefills) {
    const std::string bytes = mixedText(3 * INPUT_BUFFER_SIZE);
    auto stream = inputOpenFile(memoryFile(bytes), 0);
    ASSERT_NE(stream, nullptr);
    // The extra 100 bytes make the request larger than the file, so the count returned has to come
    // from the data and not from the request.
    std::string got(bytes.size() + 100, '\0');
    const int items = inputRead(got.data(), 3, got.size() / 3, *stream);
    ASSERT_EQ(items, static_cast<int>(bytes.size() / 3));
    got.resize(static_cast<std::size_t>(items) * 3);
    EXPECT_EQ(got, bytes.substr(0, got.size()));
}

TEST(InputRefill, KeepsTheLastKeepBytesBeforePos) {
    // The inflate decoder relies on this window; a file stream with keep set shows the rule alone.
    const std::string bytes = mixedText(4 * INPUT_BUFFER_SIZE);
    auto stream = inputOpenFile(memoryFile(bytes), 0);
    ASSERT_NE(stream, nullptr);
    // Must be set before the first read, so that every refill already keeps the window.
    stream->keep = 32768;
    std::size_t total = 0;
    char item[1000];
    while (inputRead(item, sizeof item, 1, *stream) == 1) {
        ASSERT_EQ(std::string(item, sizeof item), bytes.substr(total, sizeof item));
        total += sizeof item;
        // Early on there is less than a full window to check: 5000 bytes after five reads, and the
        // full 32768 from the 33rd read (33000 bytes) onwards.
        const std::size_t window = std::min<std::size_t>(total, 32768);
        // Guards the pointer below: with pos smaller than window it would point before the start
        // of the buffer.
        ASSERT_GE(static_cast<std::size_t>(stream->pos), window);
        const auto* kept = reinterpret_cast<const char*>(stream->buffer.get()) + stream->pos - window;
        ASSERT_EQ(std::string(kept, window), bytes.substr(total - window, window)) << "at " << total;
    }
    EXPECT_EQ(total, bytes.size() / 1000 * 1000);
}

TEST(InputOpenFile, PlainDataIsAcceptedOnlyByKindZero) {
    const std::string text = "HEADER    PLAIN TEXT\nEND\n";
    for (const std::string& bytes : {text, std::string("END\n")}) {  // long and short
        auto plain = inputOpenFile(memoryFile(bytes), 0);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(drain(*plain, 1), bytes);
        // Kinds 1 and 2 ask for compressed data, so plain bytes give null instead of being passed
        // through. The short text checks this for a file of only four bytes.
        EXPECT_EQ(inputOpenFile(memoryFile(bytes), 1), nullptr);
        EXPECT_EQ(inputOpenFile(memoryFile(bytes), 2), nullptr);
    }
    EXPECT_EQ(inputOpenFile(nullptr, 0), nullptr);
}

struct OpenCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name in the directory, content
    // The name is given without a compressed suffix where the case is about finding one; inputOpen
    // has to add it.
    std::string open;                                         // name given to inputOpen
    bool opens;
    std::string content;  // what the stream delivers when it opens
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class InputOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(InputOpen, TriesTheNameThenCompressedNames) {
    const OpenCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
        // "<dir>" is a marker in place of content and creates a directory under that name.
        if (bytes == "<dir>") {
            std::filesystem::create_directory(dir.file(name));
        } else {
            writeFile(dir.file(name), bytes);
        }
    }
    auto stream = inputOpen(dir.file(c.open));
    ASSERT_EQ(stream != nullptr, c.opens);
    if (stream) {
        EXPECT_EQ(drain(*stream, 1), c.content);
    }
    // Also runs for the cases that opened nothing, so closing a null stream has to work and leave
    // it null.
    inputClose(stream);
    EXPECT_EQ(stream, nullptr);
}

const std::string kPlain = "REMARK    PLAIN FILE CONTENT\n";

// How a file was found decides what it may contain. Plain text in x.gz opens when x.gz itself is
// asked for, but x.pdb.gz reached by asking for x.pdb must really be compressed.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputOpen,
    ::testing::Values(
        OpenCase{"ByItsOwnName", {{"x.pdb", kPlain}}, "x.pdb", true, kPlain},
        OpenCase{"PlainFileNamedGzByItsOwnName", {{"x.gz", kPlain}}, "x.gz", true, kPlain},
        OpenCase{"ShortFileByItsOwnName", {{"x.pdb", "END"}}, "x.pdb", true, "END"},
        OpenCase{"EmptyFileByItsOwnName", {{"x.pdb", ""}}, "x.pdb", true, ""},
        OpenCase{"PlainFoundOnlyAsGzIsRejected", {{"x.pdb.gz", kPlain}}, "x.pdb", false, ""},
        OpenCase{"PlainFoundOnlyAsZIsRejected", {{"x.pdb.Z", kPlain}}, "x.pdb", false, ""},
        OpenCase{"ShortFileFoundOnlyAsGzIsRejected", {{"x.pdb.gz", "END"}}, "x.pdb", false, ""},
        OpenCase{"OwnNameWinsOverCompressedNames",
                 {{"x.pdb", kPlain}, {"x.pdb.gz", "other"}, {"x.pdb.Z", "other"}},
                 "x.pdb",
                 true,
                 kPlain},
        OpenCase{"DirectoryIsNotAFile", {{"x", "<dir>"}}, "x", false, ""},
        OpenCase{"Missing", {}, "x.pdb", false, ""}),
    [](const ::testing::TestParamInfo<OpenCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vorn
