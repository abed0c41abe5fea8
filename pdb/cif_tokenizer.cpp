// The tokens of CIF text, read line by line through an input stream.
#include "pdb/cif_tokenizer.hpp"

#include "pdb/text_fields.hpp"

namespace vorn {

CifToken CifTokenizer::next() {
    for (;;) {
        if (pos_ >= line_.size()) {
            if (!readLine()) return CifToken{};
            pos_ = 0;
            // A text field opens with a semicolon in the first column of a line.
            if (line_[0] == ';') return readTextField();
        }
        while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
        if (pos_ >= line_.size()) continue;
        const char first = line_[pos_];
        if (first == '#') {
            pos_ = line_.size();
            continue;
        }
        if (first == '\'' || first == '"') return readQuoted(first);
        return readBare();
    }
}

bool CifTokenizer::readLine() {
    const int length = inputReadLine(line_, stream_);
    bytesRead_ += length + 1;
    return length > 0;
}

// A quoted value ends at the same quote followed by a blank or the end of the line.
CifToken CifTokenizer::readQuoted(char quote) {
    const std::string_view line(line_);
    const std::size_t start = pos_ + 1;
    std::size_t close = start;
    while (close < line.size() && !(line[close] == quote && (close + 1 == line.size() || isBlank(line[close + 1])))) {
        ++close;
    }
    CifToken token;
    token.kind = CifTokenKind::Value;
    token.text = line.substr(start, close - start);
    pos_ = close < line.size() ? close + 1 : line.size();
    return token;
}

CifToken CifTokenizer::readBare() {
    const std::string_view line(line_);
    std::size_t stop = pos_;
    while (stop < line.size() && !isBlank(line[stop])) ++stop;
    CifToken token;
    token.text = line.substr(pos_, stop - pos_);
    pos_ = stop;
    const std::string_view text = token.text;
    if (text[0] == '_') {
        token.kind = CifTokenKind::Tag;
    } else if (equalsNoCase(text, "loop_")) {
        token.kind = CifTokenKind::Loop;
    } else if (startsWithNoCase(text, "data_")) {
        token.kind = CifTokenKind::Data;
    } else if (startsWithNoCase(text, "save_")) {
        token.kind = CifTokenKind::Save;
    } else if (equalsNoCase(text, "global_")) {
        token.kind = CifTokenKind::Global;
    } else if (equalsNoCase(text, "stop_")) {
        token.kind = CifTokenKind::Stop;
    } else {
        token.kind = CifTokenKind::Value;
        token.null = text == "." || text == "?";
    }
    return token;
}

// The lines up to one that starts with a semicolon; reading goes on after that semicolon.
CifToken CifTokenizer::readTextField() {
    text_.assign(line_, 1, TEXT_FIELD_LIMIT);
    pos_ = line_.size();
    while (readLine()) {
        if (line_[0] == ';') {
            pos_ = 1;
            break;
        }
        if (text_.size() < TEXT_FIELD_LIMIT) {
            text_ += '\n';
            text_.append(line_, 0, TEXT_FIELD_LIMIT - text_.size());
        }
        pos_ = line_.size();
    }
    CifToken token;
    token.kind = CifTokenKind::Value;
    token.text = text_;
    return token;
}

}  // namespace vorn
