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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void progressUpdate(ProgressLine& line, const char* format, int value, std::FILE* out) {
    for (int i = 0; i < line.length; ++i) std::fputc('\b', out);
    // The counter formats are built by the program itself from its own literals.
    const int written = std::fprintf(out, format, value);
    const int shown = written < 0 ? 0 : written;
    const int shorter = line.length - shown;
    for (int i = 0; i < shorter; ++i) std::fputc(' ', out);
    for (int i = 0; i < shorter; ++i) std::fputc('\b', out);
    line.length = shown;
    std::fflush(out);
}
#pragma GCC diagnostic pop

int decimalDigits(int value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace vorn
