// The CIF tokenizer: bare, quoted and text-field values, tags, keywords in any case, nulls, comments,
// and the lenient ends of unclosed quotes and text fields.
#include "pdb/cif_tokenizer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

// Every token of the text as "kind:text", a null value as "null:text".
std::vector<std::string> tokensOf(const std::string& text) {
    std::unique_ptr<InputStream> stream = inputOpenFile(test::memoryFile(text), 0);
    EXPECT_NE(stream, nullptr);
    std::vector<std::string> tokens;
    if (!stream) return tokens;
    CifTokenizer tokenizer(*stream);
    static const char* const KIND_NAMES[] = {"end", "tag", "value", "loop", "data", "save", "global", "stop"};
    for (CifToken token = tokenizer.next(); token.kind != CifTokenKind::End; token = tokenizer.next()) {
        const char* kind = token.null ? "null" : KIND_NAMES[static_cast<int>(token.kind)];
        tokens.push_back(std::string(kind) + ":" + std::string(token.text));
        if (tokens.size() > 1000) break;  // a tokenizer that stops advancing
    }
    return tokens;
}

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};
void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class CifTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(CifTokens, SplitTheTextAsCifReadsIt) {
    EXPECT_EQ(tokensOf(GetParam().text), GetParam().tokens);
}

const TokenCase TOKEN_CASES[] = {
    {"Empty", "", {}},
    {"BlanksAndCommentsOnly", "  \t\n# data_x\n   # loop_\n\r\n", {}},
    {"TagsAndBareValues", "_cell.length_a 10.5\n_cell.angle  90(1)\n",
     {"tag:_cell.length_a", "value:10.5", "tag:_cell.angle", "value:90(1)"}},
    {"KeywordsInAnyCase", "data_1ABC LOOP_ Save_frame save_ GLOBAL_ stop_ loop_x",
     {"data:data_1ABC", "loop:LOOP_", "save:Save_frame", "save:save_", "global:GLOBAL_", "stop:stop_",
      "value:loop_x"}},
    {"CommentEndsTheLine", "a # b c\nd#e\n", {"value:a", "value:d#e"}},
    {"NullsOnlyWhenBare", ". ? '.' \"?\" .5 ?x", {"null:.", "null:?", "value:.", "value:?", "value:.5", "value:?x"}},
    // A quote closes only where a blank or the line end follows it.
    {"QuotesHoldBlanksAndOtherQuotes", "'a b' \"it's\" 'don't' 'x'y' \"#not a comment\"",
     {"value:a b", "value:it's", "value:don't", "value:x'y", "value:#not a comment"}},
    {"EmptyQuotes", "'' \"\"", {"value:", "value:"}},
    {"UnclosedQuoteEndsAtItsLineEnd", "'open to the end\nnext", {"value:open to the end", "value:next"}},
    {"TabsAndCarriageReturnsSeparate", "a\tb\r\nc", {"value:a", "value:b", "value:c"}},
    // A semicolon opens a text field only in the first column; the field keeps its line breaks, and
    // reading goes on after the closing semicolon on its line.
    {"TextFieldOverLines", "_x\n;first line\n second 'line'\n;after\n",
     {"tag:_x", "value:first line\n second 'line'", "value:after"}},
    {"SemicolonInsideALineIsBare", "a ;b\n", {"value:a", "value:;b"}},
    {"EmptyTextField", ";\n;\n", {"value:"}},
    {"UnclosedTextFieldRunsToTheEnd", ";start\nmore # kept\n", {"value:start\nmore # kept"}},
    {"TextFieldAfterTextField", ";one\n;\n;two\n;", {"value:one", "value:two"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CifTokens, testing::ValuesIn(TOKEN_CASES),
                         [](const testing::TestParamInfo<TokenCase>& param) { return std::string(param.param.name); });

TEST(CifTokenizer, KeepsOnlyTheLimitOfALongTextFieldAndReadsOnAfterIt) {
    const std::string line(1000, 'x');
    std::string text = ";";
    for (std::size_t size = 0; size <= TEXT_FIELD_LIMIT + 2000; size += line.size() + 1) text += line + "\n";
    text += ";\nafter\n";
    const std::vector<std::string> tokens = tokensOf(text);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].size(), std::string("value:").size() + TEXT_FIELD_LIMIT);
    EXPECT_EQ(tokens[1], "value:after");
}

// The reader budgets its work by the bytes read: every line counts its characters and one line end
// (the line reader passes over empty lines).
TEST(CifTokenizer, CountsTheBytesOfTheLinesRead) {
    std::unique_ptr<InputStream> stream = inputOpenFile(test::memoryFile("data_x\n_a 1\n\n_b 2\n"), 0);
    ASSERT_NE(stream, nullptr);
    CifTokenizer tokenizer(*stream);
    EXPECT_EQ(tokenizer.bytesRead(), 0);
    tokenizer.next();  // data_x
    EXPECT_EQ(tokenizer.bytesRead(), 7);
    tokenizer.next();  // _a
    tokenizer.next();  // 1
    EXPECT_EQ(tokenizer.bytesRead(), 12);
    tokenizer.next();  // _b, after the empty line
    EXPECT_EQ(tokenizer.bytesRead(), 17);
}

}  // namespace
}  // namespace vorn
