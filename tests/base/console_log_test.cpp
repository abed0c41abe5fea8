/*
 * Checks the log functions and the progress line that is rewritten in place. Each log level goes
 * through the same three tests, which vary the two targets, console and log file, and compare the
 * global warning and error counters as differences. The progress tests send updates to a temporary
 * file and check the bytes directly or replay them with playOnTerminal to see what a user would
 * see. One ProgressLine has to be kept across the updates, because it remembers how much text to
 * back over.
 */
#include "base/console_log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::StdoutCapture;

using LogFunction = void (*)(int, std::FILE*, const char*, ...);

struct LevelCase {
    const char* name;
    LogFunction log;
    const char* prefix;
    int warnings;  // how much warningCount grows per call
    int errors;    // how much errorCount grows per call
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

// Only logWarning and logError move a counter, each its own; the zeros make sure that the other
// counter stays as it was.
const LevelCase LEVELS[] = {
    {"Warning", logWarning, " * ", 1, 0},
    {"Info", logInfo, "   ", 0, 0},
    {"Error", logError, "** ", 0, 1},
    {"Plain", logPlain, "", 0, 0},
};

class LogLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(LogLevel, WritesPrefixMessageAndNewlineToConsoleAndLogFile) {
    const LevelCase& level = GetParam();
    // A file from tmpfile is removed when it is closed, so the test leaves nothing behind.
    std::FILE* logFile = std::tmpfile();
    ASSERT_NE(logFile, nullptr);
    const int warningsBefore = warningCount;
    const int errorsBefore = errorCount;
    StdoutCapture capture;
    level.log(1, logFile, "List file %s is empty.", "x");
    const std::string console = capture.finish();
    const std::string expected = std::string(level.prefix) + "List file x is empty.\n";
    EXPECT_EQ(console, expected);
    EXPECT_EQ(test::streamText(logFile), expected);
    EXPECT_EQ(warningCount - warningsBefore, level.warnings);
    EXPECT_EQ(errorCount - errorsBefore, level.errors);
    std::fclose(logFile);
}

TEST_P(LogLevel, ConsoleOffWritesOnlyTheLogFile) {
    const LevelCase& level = GetParam();
    std::FILE* logFile = std::tmpfile();
    ASSERT_NE(logFile, nullptr);
    StdoutCapture capture;
    // The first argument switches the console off. "%i%%" with 7 has to arrive as "7%", so the
    // text is formatted for the log file as well.
    level.log(0, logFile, "%i%%", 7);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(test::streamText(logFile), std::string(level.prefix) + "7%\n");
    std::fclose(logFile);
}

TEST_P(LogLevel, MessageThatGoesNowhereIsStillCounted) {
    const LevelCase& level = GetParam();
    const int warningsBefore = warningCount;
    const int errorsBefore = errorCount;
    StdoutCapture capture;
    // Two calls make the growth visible as twice the amount per call, with neither a console nor a
    // file to write to.
    level.log(0, nullptr, "Nothing to do.");
    level.log(0, nullptr, "Nothing to do.");
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(warningCount - warningsBefore, 2 * level.warnings);
    EXPECT_EQ(errorCount - errorsBefore, 2 * level.errors);
}

INSTANTIATE_TEST_SUITE_P(ConsoleLog, LogLevel, testing::ValuesIn(LEVELS),
                         [](const testing::TestParamInfo<LevelCase>& param) { return std::string(param.param.name); });

// What a terminal shows after `bytes`: backspace moves the cursor left, anything else overwrites
// the character under the cursor and moves right.
struct Screen {
    std::string text;
    std::size_t cursor = 0;
};

// Replays the bytes one by one. After "abc", two backspaces and "X", the text is "aXc" with the
// cursor at 2: moving back erases nothing, so old characters stay until they are overwritten.
Screen playOnTerminal(const std::string& bytes) {
    Screen screen;
    for (char c : bytes) {
        if (c == '\b') {
            if (screen.cursor > 0) --screen.cursor;
            continue;
        }
        if (screen.cursor == screen.text.size()) screen.text.push_back(c);
        else screen.text[screen.cursor] = c;
        ++screen.cursor;
    }
    return screen;
}

// Each call uses a new file, so the result holds the bytes of this update alone, while line
// carries the length from one call to the next.
std::string progressBytes(ProgressLine& line, const std::string& text) {
    std::FILE* out = std::tmpfile();
    // ASSERT macros need a void function; this text fails the caller's comparison and names the
    // cause.
    if (!out) return "<no temporary file>";
    progressUpdate(line, text, out);
    std::string bytes = test::streamText(out);
    std::fclose(out);
    return bytes;
}

TEST(ProgressUpdate, WritesBackspacesTextAndBlanksOverTheShorterTail) {
    ProgressLine line;
    EXPECT_EQ(progressBytes(line, "Pass 1, "), "Pass 1, ");
    EXPECT_EQ(line.length, 8);
    // Longer text: back up over the old one, no blanks.
    EXPECT_EQ(progressBytes(line, "[1234/123456]"), std::string(8, '\b') + "[1234/123456]");
    EXPECT_EQ(line.length, 13);
    // Same length: nothing beyond the backspaces and the text.
    EXPECT_EQ(progressBytes(line, "[5678/123456]"), std::string(13, '\b') + "[5678/123456]");
    // Nine characters, then seven: 9 backspaces, the 7 characters, 2 blanks and 2 backspaces.
    line.length = 9;
    // The blanks wipe the two characters left from the longer text, and the last backspaces bring
    // the cursor back to the end of the new one.
    EXPECT_EQ(progressBytes(line, "abc7def"), std::string(9, '\b') + "abc7def" + "  " + "\b\b");
    EXPECT_EQ(line.length, 7);
}

TEST(ProgressUpdate, ScreenShowsExactlyTheLastTextWithTheCursorAfterIt) {
    // Longer and shorter texts alternate, "%s%n%i" must not be taken as a format, and the empty
    // text has to clear the line.
    const std::string steps[] = {"[ 9/10]", "[10/10]", "Pass 12, ", "3", "counter 40 of many", "-7", "%s%n%i", ""};
    ProgressLine line;
    std::string bytes;
    for (const std::string& shown : steps) {
        // The bytes of all steps are kept, because each update backs up over what the earlier ones
        // left on the screen.
        bytes += progressBytes(line, shown);
        const Screen screen = playOnTerminal(bytes);
        EXPECT_EQ(screen.cursor, shown.size()) << shown;
        EXPECT_EQ(screen.text.substr(0, screen.cursor), shown);
        EXPECT_EQ(screen.text.find_first_not_of(' ', screen.cursor), std::string::npos)
            << "the tail of a longer text is left on the screen after " << shown;
        EXPECT_EQ(bytes.find('\n'), std::string::npos);
    }
}

TEST(ProgressUpdate, DigitCountOfJobTotalsAtPowerOfTenBoundaries) {
    const int values[][2] = {{0, 1}, {9, 1}, {10, 2}, {12, 2}, {99, 2}, {100, 3}, {2147483647, 10}};
    for (const auto& [value, digits] : values) EXPECT_EQ(decimalDigits(value), digits) << value;
}

// The counter keeps its width while it counts up to its total, so the text after it stays in place.
TEST(CounterText, RightAlignsTheValueInTheWidthOfTheTotal) {
    // The total sets the width: 100 has three digits, so 7 gets two blanks in front and -3 one, as
    // the sign takes a place. A value wider than its total, as in "12/9", is not cut.
    const struct {
        int value, total;
        const char* text;
    } cases[] = {
        {0, 1, "0/1"},       {0, 16, " 0/16"},     {9, 10, " 9/10"},           {10, 10, "10/10"},
        {7, 100, "  7/100"}, {12, 9, "12/9"},      {0, 0, "0/0"},              {-3, 100, " -3/100"},
        {5, 2147483647, "         5/2147483647"},
    };
    for (const auto& c : cases) EXPECT_EQ(counterText(c.value, c.total), c.text) << c.value << "/" << c.total;
}

}  // namespace
}  // namespace vorn
