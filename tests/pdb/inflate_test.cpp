// The gzip decoder: header flags and their optional fields, hand-written DEFLATE streams for the
// edge cases (stored, fixed and dynamic blocks, window-edge copies, invalid codes and tables), and
// distances reaching beyond the output.
#include "pdb/inflate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/pdb/compressed_streams.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using namespace test;

// ---------------------------------------------------------------------------------------------
// The gzip header.

const std::string kBody = [] {
    // One fixed-code block: 28 literal bytes, then a match of length 20 at distance 28 that
    // repeats the start of the line. The header cases all reuse it, so output that differs from
    // kBodyText means the decoder began at the wrong byte after the header.
    BitWriter w;
    blockHeader(w, true, 1);
    fixedLiterals(w, "HEADER    GZIP HEADER FLAGS\n");
    fixedMatch(w, 20, 28);
    fixedSymbol(w, 256);
    return w.bytes;
}();
const std::string kBodyText = "HEADER    GZIP HEADER FLAGS\nHEADER    GZIP HEADE";

// With recognised false, the member has to be refused as gzip and come back unchanged as plain
// bytes. With it true, the decoded text has to be kBodyText whatever optional fields were written.
struct HeaderCase {
    const char* name;
    GzipHeader header;
    bool recognised;
};
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class GzipHeaderFlags : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(GzipHeaderFlags, SkipsTheOptionalFields) {
    const HeaderCase& c = GetParam();
    const std::string member = gzipMember(kBody, c.header);
    // Kind 2 accepts gzip data alone, so a refused header shows as a null stream here, whereas
    // decode falls back to plain data.
    auto gz = openBytes(member, 2);
    if (!c.recognised) {
        EXPECT_EQ(gz, nullptr);
        EXPECT_TRUE(decode(member) == member);  // plain data for kind 0
        return;
    }
    ASSERT_NE(gz, nullptr);
    EXPECT_EQ(drain(*gz), kBodyText);
}

// An extra field is skipped by its 16-bit length, not by looking for a terminator. 300 zero bytes
// would end such a search at once, and 300 needs both bytes of the length.
const std::string kZeros(300, '\0');
// 65535 is the largest length the 16-bit field can hold. The alphabet includes a NUL and the two
// gzip magic bytes, and its explicit length of 5 is needed because a C string would stop at the
// NUL.
const std::string kLongExtra = pseudoRandomText(65535, std::string("ab\0\x1f\x8b", 5), 3);

// The flag rows belong together: 0x20 alone is accepted, while 0x21, which only adds the FTEXT
// bit, is refused. A plain test of bit 0x20 would treat both alike and fail one of the rows.
INSTANTIATE_TEST_SUITE_P(
    Flags, GzipHeaderFlags,
    ::testing::Values(HeaderCase{"None", gzipHeader(0), true},
                      HeaderCase{"Text", gzipHeader(FTEXT), true},
                      HeaderCase{"Name", gzipHeader(FNAME, "", "1hpv.pdb"), true},
                      HeaderCase{"Comment", gzipHeader(FCOMMENT, "", "", "made by hand"), true},
                      HeaderCase{"NameAndComment", gzipHeader(FNAME | FCOMMENT, "", "x.pdb", "a comment"), true},
                      HeaderCase{"EmptyNameAndComment", gzipHeader(FNAME | FCOMMENT, "", "", ""), true},
                      HeaderCase{"HeaderCrc", gzipHeader(FHCRC), true},
                      HeaderCase{"ExtraOfZeros", gzipHeader(FEXTRA, kZeros), true},
                      HeaderCase{"EmptyExtra", gzipHeader(FEXTRA, ""), true},
                      HeaderCase{"LongestExtra", gzipHeader(FEXTRA, kLongExtra), true},
                      HeaderCase{"AllFields",
                                 gzipHeader(FTEXT | FHCRC | FEXTRA | FNAME | FCOMMENT, "\x01\x02xy", "n", "c"),
                                 true},
                      HeaderCase{"FlagByte0x20", gzipHeader(0x20), true},
                      HeaderCase{"FlagByte0x21", gzipHeader(0x21), false},
                      HeaderCase{"FlagByte0x40", gzipHeader(0x40), false},
                      HeaderCase{"MethodOtherThanDeflate", gzipHeader(0, "", "", "", 7), false}),
    [](const ::testing::TestParamInfo<HeaderCase>& param) { return std::string(param.param.name); });

TEST(GzipHeader, TruncatedOptionalFieldsGiveAnEmptyStream) {
    const std::string full = gzipMember(kBody, gzipHeader(FEXTRA | FNAME | FCOMMENT | FHCRC, "xyz", "name", "comment"));
    const std::size_t fixedPart = 10;
    // Extra length 2, "xyz" 3, "name" with its NUL 5, "comment" with its NUL 8, header checksum 2:
    // 20 bytes in all. The loop thus cuts at sizes 10 to 29 and stops just before 30, where the
    // header would be complete.
    const std::size_t optional = 2 + 3 + 5 + 8 + 2;
    for (std::size_t size = fixedPart; size < fixedPart + optional; ++size) {
        auto stream = openBytes(full.substr(0, size), 2);
        // The ten fixed bytes are enough to recognise gzip, so a cut inside the optional fields
        // still opens. The failure shows as a stream without any bytes, not as a null pointer.
        ASSERT_NE(stream, nullptr) << size;
        EXPECT_EQ(drain(*stream), "") << size;
    }
    // Fewer than 10 bytes is never gzip data.
    EXPECT_EQ(openBytes(full.substr(0, 9), 2), nullptr);
    EXPECT_EQ(decode(full.substr(0, 9)), full.substr(0, 9));
}

// ---------------------------------------------------------------------------------------------
// Hand-written DEFLATE streams.

struct DeflateCase {
    const char* name;
    // Appends the raw DEFLATE bits of the case, including deliberately invalid ones; gzipOf puts
    // them into a gzip member.
    std::function<void(BitWriter&)> write;
    // Everything decoded before the first fault. The decoder's output is the only thing compared,
    // so a fault is visible just as text that stops early.
    std::string expected;
};
void PrintTo(const DeflateCase& c, std::ostream* out) { *out << c.name; }

class Deflate : public ::testing::TestWithParam<DeflateCase> {};

TEST_P(Deflate, DeliversWhatIsDecodedBeforeAnyFault) {
    EXPECT_EQ(decode(gzipOf(GetParam().write)), GetParam().expected);
}

// A dynamic block header: the code-length code lengths (19, by symbol), then the code lengths
// written as (symbol, extra value) items of that code.
struct CodeLengthItem {
    // extra holds the raw bits that follow the symbol, not the repeat count: 17 stands for 3 +
    // extra zeros and 18 for 11 + extra zeros. It defaults to 0, so {1} is simply the code length
    // 1.
    int symbol, extra = 0;
};
// Writes the header alone; the caller adds the data with a code built from the same lengths.
// Nothing checks the items against the two counts, which lets the cases write headers that
// contradict themselves.
void dynamicHeader(BitWriter& w, bool final, int litlenCount, int distCount,
                   const std::vector<int>& codelenLengths, const std::vector<CodeLengthItem>& items) {
    // DEFLATE sends the lengths of the code-length code in this fixed order, so that symbols
    // seldom used come last and can be dropped.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    blockHeader(w, final, 2);
    // Both counts are stored less their minimum, in five bits. 287 becomes 30 and still fits the
    // field, so the decoder has to check the value itself to refuse it.
    w.bits(static_cast<std::uint32_t>(litlenCount - 257), 5);
    w.bits(static_cast<std::uint32_t>(distCount - 1), 5);
    // Drops zero lengths from the end of the sending order, but keeps at least four because the
    // field stores count - 4. For codeLengthCode() the last entry, symbol 15, is zero and the one
    // before it, symbol 1, is not, so count is 18 and the field holds 14.
    int count = 19;
    while (count > 4 && codelenLengths[static_cast<std::size_t>(order[count - 1])] == 0) --count;
    w.bits(static_cast<std::uint32_t>(count - 4), 4);
    for (int i = 0; i < count; ++i) {
        w.bits(static_cast<std::uint32_t>(codelenLengths[static_cast<std::size_t>(order[i])]), 3);
    }
    const Code code = canonicalCode(codelenLengths);
    for (const CodeLengthItem& item : items) {
        putSymbol(w, code, item.symbol);
        // Symbols 16, 17 and 18 carry 2, 3 and 7 extra bits. The lengths 0 to 15 carry none, so
        // their width is 0.
        const int extraBits = item.symbol == 16 ? 2 : item.symbol == 17 ? 3 : item.symbol == 18 ? 7 : 0;
        w.bits(static_cast<std::uint32_t>(item.extra), extraBits);
    }
}
// A complete code-length code for the symbols 0, 1, 2, 17 and 18 (bits 3, 2, 2, 3, 2); with
// `oversubscribed` every one of them gets a single bit.
std::vector<int> codeLengthCode(bool oversubscribed = false) {
    // Symbols left at 0 have no code, so items may only use 0, 1, 2, 17 and 18. The code is
    // complete because two 3-bit and three 2-bit codes fill the space exactly: 2/8 + 3/4 = 1.
    std::vector<int> lengths(19, 0);
    lengths[0] = lengths[17] = 3;
    lengths[1] = lengths[2] = lengths[18] = 2;
    // Five codes of one bit need 5/2 of the code space, where only two such codes fit.
    if (oversubscribed) lengths[0] = lengths[1] = lengths[2] = lengths[17] = lengths[18] = 1;
    return lengths;
}
// Code lengths 'a' = 1, 'b' = bLength, end of block = endLength and one distance code of 1 bit:
// 257 literal/length lengths and one distance length.
std::vector<CodeLengthItem> abEndItems(int endLength = 2, int bLength = 2) {
    // Traced by symbol: 11 + 86 = 97 zeros cover 0 to 96, then come 'a' (97) and 'b' (98), 138
    // zeros for 99 to 236, 10 for 237 to 246, 9 for 247 to 255, the end code 256 and the distance
    // length. That makes 258 lengths. Both parameters must be 0, 1 or 2, the only lengths
    // codeLengthCode() can write.
    return {{18, 86}, {1}, {bLength}, {18, 127}, {17, 7}, {17, 6}, {endLength}, {1}};
}
// The litlen code that abEndItems describes, for writing the data.
Code abEndCode(int endLength = 2) {
    // 'b' is fixed at 2 bits here, so this code fits abEndItems only while its bLength keeps the
    // default. With the defaults 'a' is 0, 'b' is 10 and the end code is 11.
    std::vector<int> lengths(257, 0);
    lengths['a'] = 1;
    lengths['b'] = 2;
    lengths[256] = endLength;
    return canonicalCode(lengths);
}
// Not marked final, so another block must follow. The cases with a faulty second block expect
// "ok", which shows that a fault does not take back output already decoded.
void okBlock(BitWriter& w) {
    blockHeader(w, false, 1);
    fixedLiterals(w, "ok");
    fixedSymbol(w, 256);
}
void abbaData(BitWriter& w) {
    const Code code = abEndCode();
    for (const char c : std::string("abba")) putSymbol(w, code, c);
    putSymbol(w, code, 256);
}

// 40000 bytes are more than the 32768-byte window, so even the first match of windowEdgeBlocks can
// use the largest distance.
const std::string kStored40k = pseudoRandomText(40000, "0123456789abcdefghijklmnopqrstuvwxyz", 11);

// Matches at the very edge of the window, repeated across several refills of the buffer.
void windowEdgeBlocks(BitWriter& w) {
    storedBlock(w, false, kStored40k);
    blockHeader(w, true, 1);
    for (int i = 0; i < 1200; ++i) {
        // Every third match uses 32768, the largest distance DEFLATE allows; the others use 32761
        // to 32767. A refill that kept one byte too few would spoil the first kind. With the
        // literal each round adds 259 bytes, 310800 over the loop.
        fixedMatch(w, 258, i % 3 == 0 ? 32768 : 32767 - i % 7);
        fixedLiterals(w, "x");
    }
    fixedSymbol(w, 256);
}
std::string windowEdgeText() {
    std::string out = kStored40k;
    for (int i = 0; i < 1200; ++i) {
        // Length and distance must stay the same expressions as in windowEdgeBlocks, since this
        // text is the expected result of that stream.
        copyMatch(out, 258, i % 3 == 0 ? 32768 : 32767 - i % 7);
        out += "x";
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Deflate,
    ::testing::Values(
        DeflateCase{"FirstBackReferenceReachesTheFirstByte",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "abc");
                        // The distance equals the three bytes written so far, the furthest a copy
                        // may reach at this point. The nine copied bytes repeat "abc" three times.
                        fixedMatch(w, 9, 3);
                        fixedSymbol(w, 256);
                    },
                    "abcabcabcabc"},
        DeflateCase{"RunOfOneByte",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "x");
                        // At distance 1 each copied byte is the source of the next, so the copy
                        // must go forward byte by byte. 258 and 3 are the longest and shortest
                        // matches: 1 + 258 + 3 = 262.
                        fixedMatch(w, 258, 1);
                        fixedMatch(w, 3, 1);
                        fixedSymbol(w, 256);
                    },
                    std::string(262, 'x')},
        DeflateCase{"CopyLongerThanItsDistance",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "0123456789");
                        // Both copies run into bytes they have just written. The first leaves 35
                        // bytes ending in "234", and the second repeats those three as "2342342".
                        fixedMatch(w, 25, 10);
                        fixedMatch(w, 7, 3);
                        fixedSymbol(w, 256);
                    },
                    [] {
                        std::string s = "0123456789";
                        copyMatch(s, 25, 10);
                        copyMatch(s, 7, 3);
                        return s;
                    }()},
        DeflateCase{"DistanceBeforeTheFirstByte",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "abc");
                        // Only three bytes exist, so distance 4 points before the start. The
                        // stream ends there and "def" is not delivered.
                        fixedMatch(w, 3, 4);
                        fixedLiterals(w, "def");
                        fixedSymbol(w, 256);
                    },
                    "abc"},
        DeflateCase{"WindowEdgeAcrossRefills", windowEdgeBlocks, windowEdgeText()},
        DeflateCase{"LengthSymbol286",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "ab");
                        // The fixed code has a bit pattern for 286, but DEFLATE gives it no
                        // length, so the decoder has to refuse it after decoding the symbol.
                        fixedSymbol(w, 286);
                        fixedLiterals(w, "cd");
                    },
                    "ab"},
        DeflateCase{"DistanceSymbol30",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "ab");
                        fixedSymbol(w, 257);
                        // Symbol 257 announces a match of length 3, and the five bits after it
                        // select distance code 30, which has a pattern but no distance. No part of
                        // the match may be delivered.
                        w.huffman(30, 5);
                        fixedLiterals(w, "cd");
                    },
                    "ab"},
        DeflateCase{"BlockType3",
                    [](BitWriter& w) {
                        okBlock(w);
                        blockHeader(w, true, 3);
                        fixedLiterals(w, "no");
                    },
                    "ok"},
        DeflateCase{"StoredBlocksAndBackReferencesAcrossBlocks",
                    [](BitWriter& w) {
                        okBlock(w);
                        storedBlock(w, false, "cd");
                        storedBlock(w, false, "");
                        blockHeader(w, true, 1);
                        // Four bytes from two earlier blocks, "ok" and "cd", are the source; the
                        // empty stored block adds nothing. The window must therefore outlive a
                        // block, whatever its type.
                        fixedMatch(w, 8, 4);
                        fixedSymbol(w, 256);
                    },
                    "okcdokcdokcd"},
        DeflateCase{"StoredBlockWithBadNlenIsCopiedThenEnds",
                    [](BitWriter& w) {
                        // The length 5 would need the complement 0xFFFA. The bytes are still
                        // delivered, but decoding stops after them, so the "!" of the next block
                        // does not appear.
                        storedBlock(w, false, "hello", 0xFFFE);
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "!");
                        fixedSymbol(w, 256);
                    },
                    "hello"},
        DeflateCase{"NothingAfterTheFinalBlock",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "ok");
                        fixedSymbol(w, 256);
                        okBlock(w);
                    },
                    "ok"},
        DeflateCase{"EmptyFinalBlock", [](BitWriter& w) { storedBlock(w, true, ""); }, ""},
        DeflateCase{"DynamicBlock",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), abEndItems());
                        abbaData(w);
                    },
                    "okabba"},
        DeflateCase{"DynamicWithOversubscribedCodeLengthCode",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(true), abEndItems());
                        abbaData(w);
                    },
                    "ok"},
        DeflateCase{"DynamicRepeatWithNothingToRepeat",
                    [](BitWriter& w) {
                        okBlock(w);
                        std::vector<int> lengths = codeLengthCode();
                        lengths[16] = 3;
                        lengths[17] = 0;  // still complete: 16 takes the place of 17
                        // Symbol 16 repeats the previous length, and as the first item it has
                        // none. The code-length code is valid, so this item is the fault that ends
                        // the stream.
                        dynamicHeader(w, true, 257, 1, lengths, {{16, 0}, {18, 127}});
                        abbaData(w);
                    },
                    "ok"},
        DeflateCase{"DynamicLengthsPastTheDeclaredCount",
                    [](BitWriter& w) {
                        okBlock(w);
                        std::vector<CodeLengthItem> items = abEndItems();
                        // 257 of the 258 declared lengths are already set, so the run would reach
                        // 268.
                        items.back() = {18, 0};  // 11 zeros where one length was left
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), items);
                        abbaData(w);
                    },
                    "ok"},
        DeflateCase{"DynamicTooManyLengthCodes",
                    [](BitWriter& w) {
                        okBlock(w);
                        // DEFLATE allows at most 286 literal/length codes, so 287 is refused from
                        // the count alone and no data needs to follow.
                        dynamicHeader(w, true, 287, 1, codeLengthCode(), abEndItems());
                    },
                    "ok"},
        DeflateCase{"DynamicTooManyDistanceCodes",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 31, codeLengthCode(), abEndItems());
                    },
                    "ok"},
        DeflateCase{"DynamicWithoutEndOfBlockCode",
                    [](BitWriter& w) {
                        okBlock(w);
                        // 'a' and 'b' take one bit each and form a complete code. The missing code
                        // for 256 is thus the only fault, and a block without it could not end.
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), abEndItems(0, 1));
                    },
                    "ok"},
        DeflateCase{"DynamicOversubscribedLiteralCode",
                    [](BitWriter& w) {
                        okBlock(w);
                        // 'a', 'b' and the end code at one bit each need 3/2 of the code space.
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), abEndItems(1, 1));
                    },
                    "ok"},
        DeflateCase{"DynamicIncompleteCodeEndsAtAnUnusedPattern",
                    [](BitWriter& w) {
                        okBlock(w);
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), abEndItems(2, 0));  // no 'b'
                        // 'a' is 0, the end code 10; 11 belongs to no symbol.
                        w.huffman(0, 1);
                        // The header is accepted although a quarter of the code space is unused;
                        // decoding fails only when the unused pattern 11 turns up. The 'a' before
                        // it is kept and the end code after it is not reached.
                        w.huffman(3, 2);
                        w.huffman(2, 2);
                    },
                    "oka"},
        DeflateCase{"DynamicHeaderCutShort",
                    [](BitWriter& w) {
                        okBlock(w);
                        // The two items give 97 zeros and the length of 'a', 98 of the 258 lengths
                        // declared.
                        dynamicHeader(w, true, 257, 1, codeLengthCode(), {{18, 86}, {1}});
                    },
                    "ok"},
        DeflateCase{"DataEndsInsideABlock",
                    [](BitWriter& w) {
                        blockHeader(w, true, 1);
                        fixedLiterals(w, "abc");
                    },
                    "abc"}),
    [](const ::testing::TestParamInfo<DeflateCase>& param) { return std::string(param.param.name); });

TEST(Deflate, TruncatedStoredBlockDeliversItsBytesSoFar) {
    BitWriter w;
    storedBlock(w, true, "abcdefghij");
    const std::string member = gzipMember(w.bytes);
    const std::size_t dataStart = 10 + 1 + 4;  // header, block header byte, LEN and NLEN
    // The block declares ten bytes but only four are present. Those four are delivered instead of
    // being withheld until the block is complete.
    EXPECT_EQ(decode(member.substr(0, dataStart + 4)), "abcd");
    EXPECT_EQ(decode(member.substr(0, dataStart)), "");
}

// ---------------------------------------------------------------------------------------------
// Back-references.

TEST(MalformedInput, DistancesBeyondTheOutputEndTheStreamAtThatPoint) {
    // A distance that reaches back to the first byte is fine; one byte further ends the stream.
    for (const int produced : {1, 2, 7, 8, 9, 300, 32767}) {
        const std::string text = pseudoRandomText(static_cast<std::size_t>(produced), "ABCDEFGH", 5);
        for (const int distance : {produced, produced + 1, produced + 250}) {
            // 32767 + 250 is more than 32768, the largest distance DEFLATE can express, so that
            // pair cannot be written.
            if (distance > 32768) continue;
            BitWriter w;
            if (produced > 1000) {
                storedBlock(w, false, text);
            } else {
                // The text gets a block of its own, so the match under test refers back across a
                // block boundary.
                blockHeader(w, false, 1);
                fixedLiterals(w, text);
                fixedSymbol(w, 256);
            }
            blockHeader(w, true, 1);
            fixedMatch(w, 5, distance);
            fixedLiterals(w, "tail");
            fixedSymbol(w, 256);
            std::string expected = text;
            // With 8 bytes produced, distance 8 gives 8 + 5 + 4 = 17 bytes, while distances 9 and
            // 258 leave just the 8.
            if (distance <= produced) {
                copyMatch(expected, 5, distance);
                expected += "tail";
            }
            EXPECT_TRUE(decode(gzipMember(w.bytes)) == expected) << produced << " " << distance;
        }
    }
}

}  // namespace
}  // namespace vorn
