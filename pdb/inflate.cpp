// gzip member header and DEFLATE decoding. Codes are looked up by the next 8 bits, then through
// sub-tables of 2 bits for longer codes; output goes straight into the owning stream's buffer,
// whose last 32 KiB are the history window.
#include "pdb/inflate.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace vorn {

namespace {

// A root lookup resolves codes of up to 8 bits in one step. Longer codes use 2-bit sub-tables at
// shifts 8, 10, 12 and 14, which is enough for MAX_CODE_BITS. ROOT_SIZE also serves as the index
// mask, so it has to stay a power of two.
constexpr int ROOT_BITS = 8;
constexpr int ROOT_SIZE = 1 << ROOT_BITS;
constexpr int MAX_CODE_BITS = 15;
// Both counts include symbols that stand for nothing (286, 287 and distances 30, 31), because the
// fixed code gives them code lengths too and its other codes are numbered around them.
constexpr int LITLEN_SYMBOLS = 288;
constexpr int DIST_SYMBOLS = 32;
// Each code longer than 8 bits passes through at most four sub-tables of 4 entries.
constexpr int LITLEN_TABLE_SIZE = ROOT_SIZE + 4 * 4 * LITLEN_SYMBOLS;
constexpr int DIST_TABLE_SIZE = ROOT_SIZE + 4 * 4 * DIST_SYMBOLS;
constexpr int CODELEN_TABLE_SIZE = ROOT_SIZE;  // code-length codes are at most 7 bits

// Table entry: a link to a sub-table, or a leaf carrying the code length in bits, the symbol's
// value (a literal byte, or the base of a length or distance) and its count of extra bits.
constexpr std::uint32_t LINK = 1u << 31;
// Bits 0-15 hold the value, or for a link the index of its sub-table; bits 16-20 the code length,
// or the link's shift; bits 24-28 the extra-bit count; bits 29-30 the kind; bit 31 is LINK. The
// sub-table index must fit 16 bits, which holds while the table sizes stay below 65536.
constexpr std::uint32_t KIND_SHIFT = 29;
constexpr std::uint32_t KIND_LITERAL = 0;
constexpr std::uint32_t KIND_BASE = 1;
constexpr std::uint32_t KIND_END = 2;
constexpr std::uint32_t KIND_INVALID = 3;
// Its code length is 0, so a test of the length against the available bits does not catch it;
// decoders have to check the kind as well.
constexpr std::uint32_t INVALID_ENTRY = KIND_INVALID << KIND_SHIFT;

// Leaves bits 16-20 zero: the code length is known only per block, and buildTable ORs it in.
constexpr std::uint32_t leafInfo(std::uint32_t kind, std::uint32_t value, std::uint32_t extra) {
    return (kind << KIND_SHIFT) | (extra << 24) | value;
}
inline std::uint32_t entryKind(std::uint32_t entry) { return (entry >> KIND_SHIFT) & 3; }
inline int entryBits(std::uint32_t entry) { return static_cast<int>((entry >> 16) & 31); }
inline int entryExtra(std::uint32_t entry) { return static_cast<int>((entry >> 24) & 31); }
inline int entryValue(std::uint32_t entry) { return static_cast<int>(entry & 0xFFFF); }

// Indexed by symbol - 257. Symbol 266 is index 9: base 13 with 1 extra bit, so it means length 13
// or 14. The last symbol, 285, is 258 with no extra bits.
constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol. Symbol 6 has base 9 and 2 extra bits, covering 9 to 12; symbol 29
// reaches 24577 + 8191 = 32768, the full window.
constexpr std::array<std::uint16_t, 30> DIST_BASE = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DIST_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block stores its code-length lengths. The block may stop early, and
// the entries it leaves out count as length 0.
constexpr std::array<std::uint8_t, 19> CODELEN_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// Maps each literal/length symbol to its leaf at compile time, so decoding gets base and extra
// bits from the same lookup that finds the symbol.
constexpr std::array<std::uint32_t, LITLEN_SYMBOLS> makeLitlenInfo() {
    std::array<std::uint32_t, LITLEN_SYMBOLS> info{};
    for (std::uint32_t s = 0; s < 256; ++s) info[s] = leafInfo(KIND_LITERAL, s, 0);
    info[256] = leafInfo(KIND_END, 0, 0);
    for (std::uint32_t s = 0; s < 29; ++s) {
        info[257 + s] = leafInfo(KIND_BASE, LENGTH_BASE[s], LENGTH_EXTRA[s]);
    }
    // These two can be coded by the fixed code but carry no length, so meeting one makes the
    // decoder fail.
    info[286] = info[287] = INVALID_ENTRY;
    return info;
}
constexpr std::array<std::uint32_t, DIST_SYMBOLS> makeDistInfo() {
    std::array<std::uint32_t, DIST_SYMBOLS> info{};
    for (std::uint32_t s = 0; s < 30; ++s) info[s] = leafInfo(KIND_BASE, DIST_BASE[s], DIST_EXTRA[s]);
    info[30] = info[31] = INVALID_ENTRY;
    return info;
}
// Code-length symbols, 16 to 18 included, are plain values here; startDynamicBlock interprets the
// repeats itself.
constexpr std::array<std::uint32_t, 19> makeCodelenInfo() {
    std::array<std::uint32_t, 19> info{};
    for (std::uint32_t s = 0; s < 19; ++s) info[s] = leafInfo(KIND_LITERAL, s, 0);
    return info;
}
constexpr std::array<std::uint32_t, LITLEN_SYMBOLS> LITLEN_INFO = makeLitlenInfo();
constexpr std::array<std::uint32_t, DIST_SYMBOLS> DIST_INFO = makeDistInfo();
constexpr std::array<std::uint32_t, 19> CODELEN_INFO = makeCodelenInfo();

// Builds the lookup table of a canonical code from its code lengths. Incomplete codes are allowed
// (the missing codes become invalid entries); false when the lengths over-subscribe the code space.
bool buildTable(const std::uint8_t* lengths, int count, const std::uint32_t* info,
                std::uint32_t* table, int capacity) {
    int lengthCount[MAX_CODE_BITS + 1] = {};
    for (int s = 0; s < count; ++s) ++lengthCount[lengths[s]];
    // Counts the codes still free at each length: every free prefix splits in two, then the codes
    // of that length are taken. Lengths 2, 1, 3, 3 give 1, 1, 0, a complete code; three codes of
    // length 1 would give -1. A remainder above 0 is an incomplete code.
    int left = 1;
    for (int bits = 1; bits <= MAX_CODE_BITS; ++bits) {
        left = (left << 1) - lengthCount[bits];
        if (left < 0) return false;
    }
    // Unused symbols have length 0 and must not shift the first code of length 1.
    lengthCount[0] = 0;
    int nextCode[MAX_CODE_BITS + 1] = {};
    // Finds the first code of each length. For lengths 2, 1, 3, 3 these are 0, 2 (binary 10) and 6
    // (binary 110), so the symbols in order get 10, 0, 110 and 111.
    for (int bits = 1, code = 0; bits <= MAX_CODE_BITS; ++bits) {
        code = (code + lengthCount[bits - 1]) << 1;
        nextCode[bits] = code;
    }
    for (int i = 0; i < ROOT_SIZE; ++i) table[i] = INVALID_ENTRY;
    int used = ROOT_SIZE;
    for (int s = 0; s < count; ++s) {
        const int bits = lengths[s];
        if (bits == 0) continue;
        const int code = nextCode[bits]++;
        // Codes arrive with their top bit first, while the accumulator hands out its lowest bit
        // first, so the table is indexed by the mirrored code: 110 becomes 011, which is 3.
        int reversed = 0;
        for (int i = 0; i < bits; ++i) reversed |= ((code >> i) & 1) << (bits - 1 - i);
        const std::uint32_t leaf = info[s] | (static_cast<std::uint32_t>(bits) << 16);
        if (bits <= ROOT_BITS) {
            // The index bits above the code belong to whatever follows it, so the leaf is repeated
            // for each of their values. The mirrored 3-bit code 3 fills slots 3, 11, 19 and so on
            // up to 251.
            for (int i = reversed; i < ROOT_SIZE; i += 1 << bits) table[i] = leaf;
            continue;
        }
        int slot = reversed & (ROOT_SIZE - 1);
        // Walks down 2 bits at a time, adding sub-tables as needed. An 11-bit code uses its low 8
        // bits in the root, bits 8-9 in a first sub-table and bit 10 in a second, where it fills
        // two of the four entries.
        for (int shift = ROOT_BITS;; shift += 2) {
            // A slot without a link is still invalid here: the lengths passed the
            // over-subscription check, so no shorter code can be a prefix of this one.
            if (!(table[slot] & LINK)) {
                if (used + 4 > capacity) return false;
                for (int i = 0; i < 4; ++i) table[used + i] = INVALID_ENTRY;
                table[slot] = LINK | (static_cast<std::uint32_t>(shift) << 16) |
                              static_cast<std::uint32_t>(used);
                used += 4;
            }
            const int sub = entryValue(table[slot]);
            if (bits <= shift + 2) {
                for (int i = (reversed >> shift) & ((1 << (bits - shift)) - 1); i < 4;
                     i += 1 << (bits - shift)) {
                    table[sub + i] = leaf;
                }
                break;
            }
            slot = sub + ((reversed >> shift) & 3);
        }
    }
    return true;
}

// Follows links until a leaf or an invalid entry. It cannot tell real bits from the padding after
// the end of the data, so callers compare the entry's code length with their bit count before they
// accept it.
inline std::uint32_t lookup(const std::uint32_t* table, std::uint64_t bits) {
    std::uint32_t entry = table[bits & (ROOT_SIZE - 1)];
    while (entry & LINK) {
        entry = table[(entry & 0xFFFF) + ((bits >> ((entry >> 16) & 31)) & 3)];
    }
    return entry;
}

// Assembles the bytes in little-endian order whatever the host's byte order, and puts no alignment
// demand on p.
inline std::uint64_t load64(const unsigned char* p) {
    return static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[1]) << 8 |
           static_cast<std::uint64_t>(p[2]) << 16 | static_cast<std::uint64_t>(p[3]) << 24 |
           static_cast<std::uint64_t>(p[4]) << 32 | static_cast<std::uint64_t>(p[5]) << 40 |
           static_cast<std::uint64_t>(p[6]) << 48 | static_cast<std::uint64_t>(p[7]) << 56;
}

// None means that the next step is to read a block header, or to stop if the last block was final.
enum class BlockType { None, Stored, Huffman };

}  // namespace

// Holds everything needed to stop in the middle of a block when the output is full and to resume
// on the next fill. It owns the compressed source.
struct InflateDecoder {
    std::unique_ptr<InputStream> source;
    // Bits above bitCount are zero or equal to the bits that follow in the source.
    std::uint64_t bits = 0;
    int bitCount = 0;
    BlockType blockType = BlockType::None;
    bool finalBlock = false;
    bool ended = false;
    bool fixedTables = false;  // the tables hold the fixed code (no need to build them again)
    // Bytes of the current stored block not yet copied; at most 65535, so one block may span
    // several fills.
    std::uint32_t storedLeft = 0;
    std::array<std::uint32_t, LITLEN_TABLE_SIZE> litlenTable{};
    std::array<std::uint32_t, DIST_TABLE_SIZE> distTable{};
};

// Defined after the struct because deleting needs the complete type.
void InflateDecoderDeleter::operator()(InflateDecoder* decoder) const {
    std::default_delete<InflateDecoder>()(decoder);
}

namespace {

// Tops the bit accumulator up to at least 56 bits, or to whatever the source still holds.
inline void fillBits(std::uint64_t& bits, int& bitCount, InputStream& source) {
    // Loads 8 bytes at once but advances only past the whole bytes that fit. With bitCount 10, (63
    // - 10) >> 3 is 6 bytes, and 10 | 56 gives 58 bits. The surplus high bits stay as look-ahead;
    // ORing the same bytes in again later changes nothing.
    if (source.end - source.pos >= 8) {
        bits |= load64(source.buffer.get() + source.pos) << bitCount;
        source.pos += (63 - bitCount) >> 3;
        bitCount |= 56;
        return;
    }
    while (bitCount < 56) {  // at most 63 bits, so the next shift by bitCount stays defined
        // Reaching the end of the source is no error here; the caller sees it as a bitCount that
        // is too small.
        if (source.pos >= source.end && inputRefill(source) == 0) return;
        bits |= static_cast<std::uint64_t>(source.buffer[source.pos++]) << bitCount;
        bitCount += 8;
    }
}

// The next `count` bits (at most 16), or -1 when the data ends first.
int takeBits(InflateDecoder& d, int count) {
    if (d.bitCount < count) fillBits(d.bits, d.bitCount, *d.source);
    // Nothing is consumed on failure, so a later request for as many bits fails too.
    if (d.bitCount < count) return -1;
    const int value = static_cast<int>(d.bits & ((1u << count) - 1));
    d.bits >>= count;
    d.bitCount -= count;
    return value;
}

// Decodes one symbol of `table`; -1 when it is invalid or runs past the data.
int takeSymbol(InflateDecoder& d, const std::uint32_t* table) {
    fillBits(d.bits, d.bitCount, *d.source);
    const std::uint32_t entry = lookup(table, d.bits);
    const int bits = entryBits(entry);
    if (entryKind(entry) == KIND_INVALID || bits > d.bitCount) return -1;
    d.bits >>= bits;
    d.bitCount -= bits;
    return entryValue(entry);
}

// Sets up the predefined code. Consecutive fixed blocks reuse the tables until a dynamic block
// overwrites them.
bool startFixedBlock(InflateDecoder& d) {
    if (d.fixedTables) return true;
    d.fixedTables = true;
    std::uint8_t lengths[LITLEN_SYMBOLS + DIST_SYMBOLS];
    // The lengths use the code space exactly: 24 codes of 7 bits, 152 of 8 and 112 of 9 give 96 +
    // 304 + 112 = 512 ninths-bit slots, which is 2 to the power 9.
    for (int s = 0; s < 144; ++s) lengths[s] = 8;
    for (int s = 144; s < 256; ++s) lengths[s] = 9;
    for (int s = 256; s < 280; ++s) lengths[s] = 7;
    for (int s = 280; s < 288; ++s) lengths[s] = 8;
    for (int s = 0; s < DIST_SYMBOLS; ++s) lengths[LITLEN_SYMBOLS + s] = 5;
    return buildTable(lengths, LITLEN_SYMBOLS, LITLEN_INFO.data(), d.litlenTable.data(),
                      LITLEN_TABLE_SIZE) &&
           buildTable(lengths + LITLEN_SYMBOLS, DIST_SYMBOLS, DIST_INFO.data(), d.distTable.data(),
                      DIST_TABLE_SIZE);
}

bool startDynamicBlock(InflateDecoder& d) {
    // Cleared before anything can fail, since the tables are about to be replaced.
    d.fixedTables = false;
    const int litlenCount = takeBits(d, 5) + 257;
    const int distCount = takeBits(d, 5) + 1;
    const int codelenCount = takeBits(d, 4) + 4;
    // A failed takeBits gives -1, which puts the sum one below its minimum (256, 0 or 3), so this
    // one test covers all three reads.
    if (codelenCount < 4 || distCount < 1 || litlenCount < 257) return false;  // ran out
    if (litlenCount > 286 || distCount > 30) return false;
    std::uint8_t codelenLengths[19] = {};
    for (int i = 0; i < codelenCount; ++i) {
        const int length = takeBits(d, 3);
        if (length < 0) return false;
        codelenLengths[CODELEN_ORDER[i]] = static_cast<std::uint8_t>(length);
    }
    std::array<std::uint32_t, CODELEN_TABLE_SIZE> codelenTable;
    if (!buildTable(codelenLengths, 19, CODELEN_INFO.data(), codelenTable.data(), CODELEN_TABLE_SIZE)) {
        return false;
    }
    // Literal/length and distance lengths share one array because they are coded as a single run:
    // a repeat may begin in the first set and end in the second. They are split at litlenCount
    // afterwards.
    std::uint8_t lengths[286 + 30] = {};
    const int total = litlenCount + distCount;
    for (int n = 0; n < total;) {
        const int symbol = takeSymbol(d, codelenTable.data());
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[n++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        // 16 repeats the previous length 3-6 times, 17 and 18 repeat zero 3-10 and 11-138 times.
        std::uint8_t value = 0;
        int extra = 0;
        if (symbol == 16) {
            // There is no previous length to repeat at the start.
            if (n == 0) return false;
            value = lengths[n - 1];
            extra = takeBits(d, 2);
        } else {
            extra = takeBits(d, symbol == 17 ? 3 : 7);
        }
        if (extra < 0) return false;  // the data ran out
        int repeat = extra + (symbol == 18 ? 11 : 3);
        if (n + repeat > total) return false;  // past the declared count
        while (repeat-- > 0) lengths[n++] = value;
    }
    if (lengths[256] == 0) return false;  // a block that cannot end
    return buildTable(lengths, litlenCount, LITLEN_INFO.data(), d.litlenTable.data(),
                      LITLEN_TABLE_SIZE) &&
           buildTable(lengths + litlenCount, distCount, DIST_INFO.data(), d.distTable.data(),
                      DIST_TABLE_SIZE);
}

bool startBlock(InflateDecoder& d) {
    const int header = takeBits(d, 3);
    if (header < 0) return false;
    d.finalBlock = (header & 1) != 0;
    switch (header >> 1) {
        case 0: {
            // Stored data begins on a byte boundary. The accumulator is filled in whole bytes, so
            // bitCount & 7 is what remains of the current byte: with 13 bits left, 5 are dropped.
            const int partial = d.bitCount & 7;
            d.bits >>= partial;
            d.bitCount -= partial;
            const int length = takeBits(d, 16);
            const int complement = takeBits(d, 16);
            // Testing the second read is enough: if the length could not be read, the complement
            // cannot be either.
            if (complement < 0) return false;
            // A damaged length is still copied, but nothing after it can be trusted.
            if ((length ^ 0xFFFF) != complement) d.finalBlock = true;
            d.storedLeft = static_cast<std::uint32_t>(length);
            d.blockType = BlockType::Stored;
            return true;
        }
        case 1:
            d.blockType = BlockType::Huffman;
            return startFixedBlock(d);
        case 2:
            d.blockType = BlockType::Huffman;
            return startDynamicBlock(d);
        default:
            return false;
    }
}

// Copies stored bytes, first those left in the accumulator, then straight from the source buffer.
bool copyStored(InflateDecoder& d, InputStream& out) {
    unsigned char* buffer = out.buffer.get();
    // fillBits may already have moved whole bytes of the block into the accumulator, and these
    // come before the source's next byte. The bit count is a multiple of 8 here, so it drains to
    // exactly 0.
    while (d.storedLeft > 0 && d.bitCount >= 8 && out.end < INFLATE_FILL_LIMIT) {
        buffer[out.end++] = static_cast<unsigned char>(d.bits);
        d.bits >>= 8;
        d.bitCount -= 8;
        --d.storedLeft;
    }
    // Full output is a success with storedLeft above 0; the next call continues from there.
    if (d.storedLeft == 0 || out.end >= INFLATE_FILL_LIMIT) return true;
    // The copy below advances the source without the accumulator, so leftover look-ahead bits
    // would be ORed with unrelated bytes at the next fill.
    d.bits = 0;  // drained: drop the look-ahead copy of source bytes
    d.bitCount = 0;
    InputStream& source = *d.source;
    while (d.storedLeft > 0 && out.end < INFLATE_FILL_LIMIT) {
        if (source.pos >= source.end && inputRefill(source) == 0) return false;
        std::uint32_t n = static_cast<std::uint32_t>(source.end - source.pos);
        if (n > d.storedLeft) n = d.storedLeft;
        const auto room = static_cast<std::uint32_t>(INFLATE_FILL_LIMIT - out.end);
        if (n > room) n = room;
        std::memcpy(buffer + out.end, source.buffer.get() + source.pos, n);
        out.end += static_cast<int>(n);
        source.pos += static_cast<int>(n);
        d.storedLeft -= n;
    }
    return true;
}

// Full leaves the block open, to be resumed by the next fill; BlockEnd leads on to the next
// header; Failed ends the stream.
enum class HuffmanResult { BlockEnd, Full, Failed };

// Decodes symbols of a Huffman block until its end code or until the buffer reaches the fill limit.
HuffmanResult decodeHuffman(InflateDecoder& d, InputStream& out) {
    // Bits, count and output end are worked on as local copies. Each way out of the loop has to
    // reach the write-back at the bottom, so errors use break and not return.
    std::uint64_t bits = d.bits;
    int bitCount = d.bitCount;
    InputStream& source = *d.source;
    const std::uint32_t* litlen = d.litlenTable.data();
    const std::uint32_t* dist = d.distTable.data();
    unsigned char* const buffer = out.buffer.get();
    int end = out.end;
    HuffmanResult result = HuffmanResult::Full;
    while (end < INFLATE_FILL_LIMIT) {
        // 56 bits cover the longest length/distance pair: 15 + 5 + 15 + 13.
        fillBits(bits, bitCount, source);
        std::uint32_t entry = lookup(litlen, bits);
        int codeBits = entryBits(entry);
        // Near the end of the data the lookup may have matched padding bits; a code longer than
        // what is left is a truncated stream.
        if (codeBits > bitCount) {
            result = HuffmanResult::Failed;
            break;
        }
        const std::uint32_t kind = entryKind(entry);
        if (kind == KIND_LITERAL) {
            bits >>= codeBits;
            bitCount -= codeBits;
            // The low 8 bits of a literal's entry are the byte itself.
            buffer[end++] = static_cast<unsigned char>(entry);
            continue;
        }
        if (kind != KIND_BASE) {
            if (kind == KIND_END) {
                bits >>= codeBits;
                bitCount -= codeBits;
                result = HuffmanResult::BlockEnd;
            } else {
                result = HuffmanResult::Failed;
            }
            break;
        }
        int extra = entryExtra(entry);
        if (codeBits + extra > bitCount) {
            result = HuffmanResult::Failed;
            break;
        }
        bits >>= codeBits;
        // With 0 extra bits the mask is 0 and the length is the base alone.
        const int length = entryValue(entry) + static_cast<int>(bits & ((1u << extra) - 1));
        bits >>= extra;
        bitCount -= codeBits + extra;

        entry = lookup(dist, bits);
        codeBits = entryBits(entry);
        extra = entryExtra(entry);
        if (entryKind(entry) != KIND_BASE || codeBits + extra > bitCount) {
            result = HuffmanResult::Failed;
            break;
        }
        bits >>= codeBits;
        const int distance = entryValue(entry) + static_cast<int>(bits & ((1u << extra) - 1));
        bits >>= extra;
        bitCount -= codeBits + extra;
        if (distance > end) {  // before the first byte produced
            result = HuffmanResult::Failed;
            break;
        }
        // The buffer has room for the longest copy plus 8 bytes of overrun past the limit.
        unsigned char* to = buffer + end;
        // Source and target overlap when the distance is shorter than the length, and the new
        // bytes must then repeat: distance 3 after "abc" with length 7 appends "abcabca".
        const unsigned char* from = to - distance;
        if (distance >= 8) {
            // At a distance of 8 or more, each 8-byte chunk reads only bytes already written. The
            // last chunk may write up to 7 bytes too many, which later output overwrites because
            // end advances by length alone.
            for (int i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
        } else if (distance == 1) {
            std::memset(to, *from, static_cast<std::size_t>(length));
        } else {
            // For distances 2 to 7 the copy has to go byte by byte, as each step may read a byte
            // that an earlier step has just written.
            for (int i = 0; i < length; ++i) to[i] = from[i];
        }
        end += length;
    }
    d.bits = bits;
    d.bitCount = bitCount;
    out.end = end;
    return result;
}

}  // namespace

// The count is tested first, so shorter input is rejected without reading past it. Byte 2 is the
// compression method, 8 for DEFLATE.
bool gzipHeaderAt(const unsigned char* bytes, int count) {
    return count >= 10 && bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 8 && bytes[3] <= 0x20;
}

// Takes over the source and reads past the gzip header, leaving it at the first DEFLATE block. A
// header that is cut short still gives a decoder, but one that has already ended and produces no
// bytes; null comes back only for a null source.
std::unique_ptr<InflateDecoder, InflateDecoderDeleter> inflateDecoderCreate(
    std::unique_ptr<InputStream> source) {
    if (!source) return nullptr;
    std::unique_ptr<InflateDecoder, InflateDecoderDeleter> decoder(
        std::make_unique<InflateDecoder>().release());
    // The reference stays good after the move below, which transfers ownership but leaves the
    // stream object where it is.
    InputStream& in = *source;
    decoder->source = std::move(source);
    unsigned char header[10];
    bool complete = inputRead(header, 10, 1, in) == 1;
    // With an incomplete header the flags count as 0, so the optional fields are skipped.
    const unsigned char flags = complete ? header[3] : 0;
    unsigned char byte = 0;
    if (complete && (flags & 0x04)) {
        unsigned char size[2];
        complete = inputRead(size, 2, 1, in) == 1;
        // The extra field's size is little-endian: bytes 5 and 1 mean 5 + 256 = 261 bytes to skip.
        for (int skip = complete ? size[0] | size[1] << 8 : 0; complete && skip > 0; --skip) {
            complete = inputRead(&byte, 1, 1, in) == 1;
        }
    }
    for (const unsigned char text : {0x08, 0x10}) {  // file name, then comment
        if (!(flags & text)) continue;
        // Both texts end with a zero byte, which is consumed too.
        do {
            complete = complete && inputRead(&byte, 1, 1, in) == 1;
        } while (complete && byte != 0);
    }
    if (complete && (flags & 0x02)) {
        unsigned char crc[2];
        complete = inputRead(crc, 2, 1, in) == 1;
    }
    decoder->ended = !complete;
    return decoder;
}

// Appends decoded bytes to out and returns how many. It goes on through block headers and empty
// blocks until the limit is reached or the data ends, so with room below the limit, 0 means that
// nothing more will come. Bytes decoded before an error are still counted and delivered.
int inflateDecoderFill(InflateDecoder& d, InputStream& out) {
    // Back-references may reach output of earlier calls, so that much history has to stay in the
    // buffer.
    out.keep = INFLATE_WINDOW;
    const int before = out.end;
    while (!d.ended && out.end < INFLATE_FILL_LIMIT) {
        switch (d.blockType) {
            case BlockType::None:
                // After the final block no further header is read. An unreadable header ends the
                // stream in the same way as a normal end.
                if (d.finalBlock || !startBlock(d)) d.ended = true;
                break;
            case BlockType::Stored:
                if (!copyStored(d, out)) {
                    d.ended = true;
                } else if (d.storedLeft == 0) {
                    d.blockType = BlockType::None;
                }
                break;
            case BlockType::Huffman:
                switch (decodeHuffman(d, out)) {
                    case HuffmanResult::BlockEnd:
                        d.blockType = BlockType::None;
                        break;
                    case HuffmanResult::Failed:
                        d.ended = true;
                        break;
                    case HuffmanResult::Full:
                        break;
                }
                break;
        }
    }
    return out.end - before;
}

}  // namespace vorn
