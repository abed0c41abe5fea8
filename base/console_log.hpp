// The console log: four message levels to standard output and/or a job's log file,
// the two process-wide problem counters, and the rewritable progress line on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn {

// Process-wide counters, 0 at start and never reset; the only state shared between jobs.
extern int warningCount;
extern int errorCount;

// Where one job's messages go: standard output when toConsole is non-zero, and the log file when present.
struct LogTarget {
    int toConsole = 1;
    std::FILE* logFile = nullptr;  // borrowed
};

// " * " prefix; counts a warning even when the message goes nowhere.
void logWarning(int toConsole, std::FILE* logFile, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Three blanks of prefix; not counted.
void logInfo(int toConsole, std::FILE* logFile, const char* format, ...) __attribute__((format(printf, 3, 4)));
// "** " prefix; counts an error even when the message goes nowhere.
void logError(int toConsole, std::FILE* logFile, const char* format, ...) __attribute__((format(printf, 3, 4)));
// No prefix; not counted.
void logPlain(int toConsole, std::FILE* logFile, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The same four levels to a job's LogTarget.
void logWarning(const LogTarget& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logInfo(const LogTarget& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logError(const LogTarget& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logPlain(const LogTarget& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The number of characters of the text a progress line showed last; 0 before the first text.
struct ProgressLine {
    int length = 0;
};

// Shows `text` on `out` in place of the text `line` showed last, by backspacing over it and blanking
// any tail; writes no newline.
void progressUpdate(ProgressLine& line, std::string_view text, std::FILE* out = stderr);

// Number of decimal digits of a non-negative count (1 for 0 to 9).
int decimalDigits(int value);

// A counter "value/total" with value right-aligned in as many columns as total has digits: " 9/10".
std::string counterText(int value, int total);

}  // namespace vorn
