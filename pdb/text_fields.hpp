// Text fields of the structure readers: character classes, case-blind comparison, clipped column
// access, and the number readers of PDB columns and of mmCIF values.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn {

inline char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}
inline bool isUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
inline bool isLetter(char c) {
    return isUpperLetter(c) || (c >= 'a' && c <= 'z');
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Columns first..last (1-based) of the line, clipped to its end; "" past the end.
inline std::string_view columns(std::string_view line, int first, int last) {
    const std::size_t begin = static_cast<std::size_t>(first - 1);
    if (begin >= line.size()) return {};
    return line.substr(begin, static_cast<std::size_t>(last - first + 1));
}

// Column (1-based) of the line, NUL past its end.
inline char column(std::string_view line, int index) {
    const std::size_t at = static_cast<std::size_t>(index - 1);
    return at < line.size() ? line[at] : '\0';
}

// The first `count` characters of `source` into dest, NUL-padded to count + 1 characters.
void copyColumns(char* dest, std::string_view source, std::size_t count);

// ---- PDB columns: the scanf conversions on the columns alone, never reading past them.

// "%i": blanks skipped, optional sign, 0x for hexadecimal, leading 0 for octal. False when unreadable.
bool readInt(std::string_view columnsText, int& value);

// "%lf". A coordinate that is not finite, or beyond COORDINATE_LIMIT, cannot be used and counts as
// unreadable (false).
bool readCoordinate(std::string_view columnsText, double& value);

// "%f"; 0 when unreadable or not finite ("nan", "1e99"), which no writer could put back in its columns.
float readFloat(std::string_view columnsText);

// ---- mmCIF values: decimal numbers that may carry a standard uncertainty in brackets ("12.345(6)"),
// which is ignored.

// False when unreadable or beyond the int range.
bool parseInt(std::string_view text, int& value);

// False when unreadable or not finite.
bool parseReal(std::string_view text, double& value);

// A real within COORDINATE_LIMIT; false otherwise.
bool parseCoordinate(std::string_view text, double& value);

// 0 when absent or unreadable, as the PDB reader does for its occupancy and temperature factor.
float parseFloat(std::string_view text);

}  // namespace vorn
