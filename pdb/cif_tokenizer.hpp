// The tokens of CIF text: tags, values (bare, quoted or text fields) and the loop_, data_, save_,
// global_ and stop_ keywords, read line by line through an input stream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pdb/input_stream.hpp"

namespace vorn {

// A text field longer than this is read to its end but only this much of it is kept; no value the
// reader uses comes near it.
constexpr std::size_t TEXT_FIELD_LIMIT = 1 << 20;

enum class CifTokenKind { End, Tag, Value, Loop, Data, Save, Global, Stop };

struct CifToken {
    CifTokenKind kind = CifTokenKind::End;
    std::string_view text;  // valid until the next token is read
    bool null = false;      // an unquoted '.' (inapplicable) or '?' (unknown)
};

// Splits CIF text into tokens. Lenient: a quote that is never closed ends at the end of its line, and
// a text field that is never closed at the end of the input. Borrows the stream.
class CifTokenizer {
public:
    explicit CifTokenizer(InputStream& stream) : stream_(stream) {}

    // Line characters and one line end per line read so far.
    long long bytesRead() const { return bytesRead_; }

    // The next token; kind End once the input is used up.
    CifToken next();

private:
    bool readLine();
    CifToken readQuoted(char quote);
    CifToken readBare();
    CifToken readTextField();

    InputStream& stream_;
    std::string line_;
    std::size_t pos_ = 0;
    std::string text_;
    long long bytesRead_ = 0;
};

}  // namespace vorn
