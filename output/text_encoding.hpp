// Text of names and data for result formats read as UTF-8 (the HTML report, the Newick tree):
// bytes above 0x7F are taken as Latin-1, and escapes for HTML text and JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// The bytes as UTF-8, each byte above 0x7F read as the Latin-1 character of that code.
std::string latin1ToUtf8(std::string_view bytes);

// UTF-8 for HTML text and attribute values: & < > " ' as character references, control
// characters other than tab and line feed as U+FFFD; bytes above 0x7F as by latin1ToUtf8.
std::string htmlText(std::string_view bytes);

// A JSON string literal, quotes included, that is also safe inside an HTML script element:
// < > & and control characters as \u escapes; bytes above 0x7F as by latin1ToUtf8.
std::string jsonString(std::string_view bytes);

}  // namespace vorn
