/*
 * Formats printf-style messages for standard output and a log file, and redraws short progress
 * texts in place. The level functions differ in their prefix and in whether they raise a
 * process-wide counter; each packs its variable arguments into a va_list and hands them to one
 * shared writer, which adds the newline. Progress texts take a separate path: the caller keeps a
 * ProgressLine holding the last shown length, and the cursor must still stand right behind that
 * text when the next update comes.
 */
#include "base/console_log.hpp"

#include <cstdarg>
#include <cstring>

namespace vorn {

int warningCount = 0;
int errorCount = 0;

namespace {

void writeMessage(int toConsole, std::FILE* logFile, const char* prefix, const char* format, std::va_list args)
    __attribute__((format(printf, 4, 0)));

void writeMessage(int toConsole, std::FILE* logFile, const char* prefix, const char* format, std::va_list args) {
    if (toConsole) {
        // vfprintf uses up the list it is given, so each destination formats from its own copy and
        // args stays usable for the second one.
        std::va_list copy;
        va_copy(copy, args);
        std::fputs(prefix, stdout);
        std::vfprintf(stdout, format, copy);
        std::fputc('\n', stdout);
        va_end(copy);
    }
    if (logFile) {
        std::va_list copy;
        va_copy(copy, args);
        std::fputs(prefix, logFile);
        std::vfprintf(logFile, format, copy);
        std::fputc('\n', logFile);
        va_end(copy);
    }
}

}  // namespace

void logWarning(int toConsole, std::FILE* logFile, const char* format, ...) {
    ++warningCount;
    std::va_list args;
    va_start(args, format);
    writeMessage(toConsole, logFile, " * ", format, args);
    va_end(args);
}

void logInfo(int toConsole, std::FILE* logFile, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    writeMessage(toConsole, logFile, "   ", format, args);
    va_end(args);
}

void logError(int toConsole, std::FILE* logFile, const char* format, ...) {
    ++errorCount;
    std::va_list args;
    va_start(args, format);
    writeMessage(toConsole, logFile, "** ", format, args);
    va_end(args);
}

void logPlain(int toConsole, std::FILE* logFile, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    writeMessage(toConsole, logFile, "", format, args);
    va_end(args);
}

void logWarning(const LogTarget& log, const char* format, ...) {
    ++warningCount;
    std::va_list args;
    va_start(args, format);
    writeMessage(log.toConsole, log.logFile, " * ", format, args);
    va_end(args);
}

void logInfo(const LogTarget& log, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    writeMessage(log.toConsole, log.logFile, "   ", format, args);
    va_end(args);
}

void logError(const LogTarget& log, const char* format, ...) {
    ++errorCount;
    std::va_list args;
    va_start(args, format);
    writeMessage(log.toConsole, log.logFile, "** ", format, args);
    va_end(args);
}

void logPlain(const LogTarget& log, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    writeMessage(log.toConsole, log.logFile, "", format, args);
    va_end(args);
}

void progressUpdate(ProgressLine& line, std::string_view text, std::FILE* out) {
    for (int i = 0; i < line.length; ++i) std::fputc('\b', out);
    const int shown = static_cast<int>(std::fwrite(text.data(), 1, text.size(), out));
    // Going from 10 characters to 7 leaves 3 stale ones: three blanks cover them and three
    // backspaces return the cursor to the end of the new text. For a longer text this is negative
    // and both loops do nothing.
    const int shorter = line.length - shown;
    for (int i = 0; i < shorter; ++i) std::fputc(' ', out);
    for (int i = 0; i < shorter; ++i) std::fputc('\b', out);
    line.length = shown;
    // Without a newline the text could stay in the stream's buffer, so it is pushed out at once.
    std::fflush(out);
}

int decimalDigits(int value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The width comes from the total, so 9 of 120 gives "  9/120". Two ints, the slash and the
// terminator fit well within the 32 bytes.
std::string counterText(int value, int total) {
    char text[32];
    std::snprintf(text, sizeof text, "%*i/%i", decimalDigits(total), value, total);
    return text;
}

}  // namespace vorn
