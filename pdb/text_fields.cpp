// Text fields of the structure readers: the column copy and the number readers.
#include "pdb/text_fields.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdb/structure_builder.hpp"

namespace vorn {

namespace {

// A field copied into a NUL-terminated buffer, so a conversion never reads past its columns.
struct Field {
    char text[24];
    // Text beyond 23 characters is clipped, which leaves the last byte for the terminator. The
    // view itself has no terminator, so the conversions must run on this copy.
    explicit Field(std::string_view source) {
        const std::size_t length = source.size() < sizeof(text) - 1 ? source.size() : sizeof(text) - 1;
        std::memcpy(text, source.data(), length);
        text[length] = 0;
    }
    // Only blanks, signs, digits and points (with the point only for reals): strtol/strtod/strtof read
    // such text exactly as the scanf conversions do, without their cost.
    bool plain(bool real) const {
        for (const char* c = text; *c; ++c) {
            // A letter or a tab sends the field to sscanf, so "1e5", "nan" and "0x1F" take the
            // slower path.
            if (!isDigit(*c) && *c != ' ' && *c != '+' && *c != '-' && !(real && *c == '.')) return false;
        }
        return true;
    }
};

// What follows the bracket is not examined: "12.345(6)" stops at the bracket and passes, while
// "12abc" stops at a letter and fails.
bool numberEndsWell(const char* end) {
    return *end == 0 || *end == '(';
}

}  // namespace

void copyColumns(char* dest, std::string_view source, std::size_t count) {
    // Writes count + 1 characters in all, so dest needs that much room: "AB" with count 4 gives A,
    // B and three NULs.
    std::size_t i = 0;
    for (; i < count && i < source.size(); ++i) dest[i] = source[i];
    for (; i <= count; ++i) dest[i] = 0;
}

bool readInt(std::string_view columnsText, int& value) {
    const Field field(columnsText);
    if (field.plain(false)) {
        char* end = nullptr;
        // Base 0 keeps the octal rule of "%i": "010" reads as 8. A blank field converts nothing
        // and leaves end at the start.
        const long parsed = std::strtol(field.text, &end, 0);
        if (end == field.text) return false;
        value = static_cast<int>(parsed);  // at most 5 columns: always in range
        return true;
    }
    return std::sscanf(field.text, "%i", &value) == 1;
}

bool readCoordinate(std::string_view columnsText, double& value) {
    const Field field(columnsText);
    if (field.plain(true)) {
        char* end = nullptr;
        const double parsed = std::strtod(field.text, &end);
        if (end == field.text || !usableCoordinate(parsed)) return false;
        value = parsed;
        return true;
    }
    // A NaN fails every comparison, so the limit check rejects it too.
    return std::sscanf(field.text, "%lf", &value) == 1 && usableCoordinate(value);
}

float readFloat(std::string_view columnsText) {
    const Field field(columnsText);
    float value = 0;
    if (field.plain(true)) {
        char* end = nullptr;
        const float parsed = std::strtof(field.text, &end);
        // No finiteness check is needed here: at most 23 characters without an exponent stay below
        // 1e23, well inside the float range.
        return end == field.text ? 0.0f : parsed;
    }
    return std::sscanf(field.text, "%f", &value) == 1 && std::isfinite(value) ? value : 0.0f;
}

bool parseInt(std::string_view text, int& value) {
    char buffer[32];
    // Text too long for the buffer is refused, not clipped as in Field, since a shortened number
    // would be a different one.
    if (text.empty() || text.size() >= sizeof(buffer)) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(buffer, &end, 10);
    // Base 10 reads "010" as 10, unlike readInt. Overflow in strtoll saturates at the long long
    // limits, which this range check also refuses.
    if (end == buffer || !numberEndsWell(end) || parsed < -2147483647LL - 1 || parsed > 2147483647LL) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool parseReal(std::string_view text, double& value) {
    char buffer[64];
    if (text.empty() || text.size() >= sizeof(buffer)) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    char* end = nullptr;
    const double parsed = std::strtod(buffer, &end);
    // Overflow such as "1e999" gives infinity, so it is refused here along with "nan" and "inf".
    if (end == buffer || !numberEndsWell(end) || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool parseCoordinate(std::string_view text, double& value) {
    double parsed = 0;
    if (!parseReal(text, parsed) || !usableCoordinate(parsed)) return false;
    value = parsed;
    return true;
}

float parseFloat(std::string_view text) {
    double value = 0;
    // The bound lies just under the largest float (about 3.4e38), because converting a double
    // outside the float range is undefined.
    if (!parseReal(text, value) || std::fabs(value) > 3.0e38) return 0.0f;
    return static_cast<float>(value);
}

}  // namespace vorn
