// Latin-1 to UTF-8, HTML character references and JSON string literals.
#include "output/text_encoding.hpp"

#include <cstdio>

namespace vorn {

namespace {

// Two bytes are enough for any value above 0x7F: the top two bits go into the lead byte and the
// low six into the second. 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendLatin1(std::string& out, unsigned char byte) {
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
    } else {
        out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
}

// Bytes 0x80 to 0x9F do not count as control characters here; they pass through appendLatin1 as
// two bytes.
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) appendLatin1(out, static_cast<unsigned char>(c));
    return out;
}

std::string htmlText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\t':
            case '\n': out.push_back(c); break;
            default:
                if (isControl(byte)) {
                    // The UTF-8 bytes of U+FFFD. A carriage return ends up here too, since only
                    // tab and line feed are let through above.
                    out += "\xEF\xBF\xBD";
                } else {
                    appendLatin1(out, byte);
                }
        }
    }
    return out;
}

std::string jsonString(std::string_view bytes) {
    std::string out;
    // Room for the two quotes; escapes and two-byte characters make the string grow beyond this.
    out.reserve(bytes.size() + 2);
    out.push_back('"');
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            default:
                // < > & escaped so that no "</script" or "<!--" can end or change the element.
                if (isControl(byte) || c == '<' || c == '>' || c == '&') {
                    // Backslash, u, four hex digits and the terminating null take seven bytes; a
                    // byte value never needs more than four digits.
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    out += escape;
                } else {
                    appendLatin1(out, byte);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace vorn
