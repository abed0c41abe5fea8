// Test writers of compressed data for the decoder tests: DEFLATE bit streams and gzip members,
// compress (LZW) code streams, long runs of either for the memory tests, and the reads that drain a
// stream opened over bytes in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdb/input_stream.hpp"
#include "tests/test_support.hpp"

namespace vorn::test {

// Every byte the stream delivers, in reads of many one-byte items.
inline std::string drain(InputStream& stream) {
    std::string all;
    char chunk[7777];
    int got = 0;
    while ((got = inputRead(chunk, 1, sizeof chunk, stream)) > 0) all.append(chunk, static_cast<std::size_t>(got));
    return all;
}

inline std::unique_ptr<InputStream> openBytes(const std::string& bytes, int kind = 0) {
    return inputOpenFile(memoryFile(bytes), kind);
}

// What a stream opened with kind 0 over `bytes` delivers.
inline std::string decode(const std::string& bytes) {
    auto stream = openBytes(bytes);
    return stream ? drain(*stream) : "<null>";
}

inline std::string compressedFile(const std::string& name) {
    return readFile(dataPath("compressed/" + name));
}

// Deterministic text: `count` characters of `alphabet` from a linear congruential generator.
inline std::string pseudoRandomText(std::size_t count, const std::string& alphabet, std::uint32_t seed) {
    std::string text(count, ' ');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = alphabet[(seed >> 16) % alphabet.size()];
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Writers of compressed data, for streams no tool makes: bits least significant first.

struct BitWriter {
    std::string bytes;
    int used = 0;  // bits used in the last byte

    void bit(int value) {
        if (used == 0) bytes.push_back(0);
        if (value) bytes.back() = static_cast<char>(bytes.back() | (1 << used));
        used = (used + 1) % 8;
    }
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    // A Huffman code goes most significant bit first.
    void huffman(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) bit((code >> i) & 1);
    }
    void align() {
        while (used != 0) bit(0);
    }
};

// Length and distance bases and extra bits, built from their rule rather than copied as tables.
struct DeflateTables {
    int lengthBase[29], lengthExtra[29], distBase[30], distExtra[30];
    DeflateTables() {
        for (int i = 0, base = 3; i < 28; ++i) {
            lengthExtra[i] = i < 8 ? 0 : (i - 4) / 4;
            lengthBase[i] = base;
            base += 1 << lengthExtra[i];
        }
        lengthBase[28] = 258;
        lengthExtra[28] = 0;
        for (int i = 0, base = 1; i < 30; ++i) {
            distExtra[i] = i < 4 ? 0 : (i - 2) / 2;
            distBase[i] = base;
            base += 1 << distExtra[i];
        }
    }
};
inline const DeflateTables kTables;

// The canonical code for a list of code lengths (0: unused).
struct Code {
    std::vector<int> length, code;
};
inline Code canonicalCode(const std::vector<int>& lengths) {
    Code c{lengths, std::vector<int>(lengths.size(), 0)};
    int count[16] = {};
    for (const int l : lengths) ++count[l];
    count[0] = 0;
    int next[16] = {};
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) c.code[s] = next[lengths[s]]++;
    }
    return c;
}
inline void putSymbol(BitWriter& w, const Code& c, int symbol) {
    w.huffman(static_cast<std::uint32_t>(c.code[static_cast<std::size_t>(symbol)]),
              c.length[static_cast<std::size_t>(symbol)]);
}

inline void blockHeader(BitWriter& w, bool final, int type) {
    w.bit(final ? 1 : 0);
    w.bits(static_cast<std::uint32_t>(type), 2);
}

// Fixed-code symbols: 0-143 8 bits from 0x30, 144-255 9 bits from 0x190, 256-279 7 bits from 0,
// 280-287 8 bits from 0xC0.
inline void fixedSymbol(BitWriter& w, int s) {
    const auto u = static_cast<std::uint32_t>(s);
    if (s < 144) {
        w.huffman(0x30 + u, 8);
    } else if (s < 256) {
        w.huffman(0x190 + u - 144, 9);
    } else if (s < 280) {
        w.huffman(u - 256, 7);
    } else {
        w.huffman(0xC0 + u - 280, 8);
    }
}
inline void fixedLiterals(BitWriter& w, const std::string& text) {
    for (const char c : text) fixedSymbol(w, static_cast<unsigned char>(c));
}
inline void fixedMatch(BitWriter& w, int length, int distance) {
    int l = 28;
    while (kTables.lengthBase[l] > length) --l;
    fixedSymbol(w, 257 + l);
    w.bits(static_cast<std::uint32_t>(length - kTables.lengthBase[l]), kTables.lengthExtra[l]);
    int d = 29;
    while (kTables.distBase[d] > distance) --d;
    w.huffman(static_cast<std::uint32_t>(d), 5);
    w.bits(static_cast<std::uint32_t>(distance - kTables.distBase[d]), kTables.distExtra[d]);
}
inline void storedBlock(BitWriter& w, bool final, const std::string& data, int nlenFlip = 0xFFFF) {
    blockHeader(w, final, 0);
    w.align();
    const auto length = static_cast<std::uint32_t>(data.size());
    w.bits(length, 16);
    w.bits(length ^ static_cast<std::uint32_t>(nlenFlip), 16);
    for (const char c : data) w.bits(static_cast<unsigned char>(c), 8);
}
// Reference model of a back-reference.
inline void copyMatch(std::string& out, int length, int distance) {
    for (int i = 0; i < length; ++i) out.push_back(out[out.size() - static_cast<std::size_t>(distance)]);
}

inline constexpr int FTEXT = 0x01, FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10;

struct GzipHeader {
    int flags = 0;
    std::string extra, name, comment;
    int method = 8;
};
inline GzipHeader gzipHeader(int flags, std::string extra = "", std::string name = "", std::string comment = "",
                      int method = 8) {
    return GzipHeader{flags, std::move(extra), std::move(name), std::move(comment), method};
}
// A gzip member around raw DEFLATE data; the trailer is zeros, as nothing checks it.
inline std::string gzipMember(const std::string& deflate, const GzipHeader& h = {}) {
    std::string out = {'\x1f', '\x8b', static_cast<char>(h.method), static_cast<char>(h.flags), 0, 0, 0, 0, 0, 3};
    if (h.flags & FEXTRA) {
        out.push_back(static_cast<char>(h.extra.size() & 0xFF));
        out.push_back(static_cast<char>(h.extra.size() >> 8));
        out += h.extra;
    }
    if (h.flags & FNAME) out += h.name + '\0';
    if (h.flags & FCOMMENT) out += h.comment + '\0';
    if (h.flags & FHCRC) out += "\xAB\xCD";
    return out + deflate + std::string(8, '\0');
}
inline std::string gzipOf(const std::function<void(BitWriter&)>& write) {
    BitWriter w;
    write(w);
    return gzipMember(w.bytes);
}

// A compress code stream. It follows the reader's rules: the width grows when the next free code
// reaches 2 to the power of the width, and both a width change and CLEAR pad the group of eight
// codes, here with all-one codes that a reader must not take for data.
class LzwWriter {
public:
    LzwWriter(int maxWidth, bool blockMode) : maxWidth_(maxWidth), nextFree_(blockMode ? 257 : 256) {
        out_.bytes = {'\x1f', '\x9d', static_cast<char>(maxWidth | (blockMode ? 0x80 : 0))};
    }
    void code(int value) {
        grow();
        put(static_cast<std::uint32_t>(value));
        if (first_) {
            first_ = false;
        } else if (nextFree_ < (1 << maxWidth_)) {
            ++nextFree_;
        }
    }
    void clear() {
        grow();
        put(256);
        pad();
        width_ = 9;
        nextFree_ = 257;
        first_ = true;
    }
    int nextFree() const { return nextFree_; }
    const std::string& bytes() const { return out_.bytes; }

private:
    void put(std::uint32_t value) {
        out_.bits(value, width_);
        group_ = (group_ + 1) % 8;
    }
    void pad() {
        while (group_ != 0) put((1u << width_) - 1);
    }
    void grow() {
        if (nextFree_ >= (1 << width_) && width_ < maxWidth_) {
            pad();
            ++width_;
        }
    }
    BitWriter out_;
    int maxWidth_;
    int width_ = 9;
    int nextFree_;
    int group_ = 0;
    bool first_ = true;
};

// LZW compression of `text`; with `clearEvery` > 0 (block mode) a CLEAR follows every that many codes.
inline std::string lzwCompress(const std::string& text, int maxWidth, bool blockMode, int clearEvery = 0) {
    LzwWriter writer(maxWidth, blockMode);
    std::unordered_map<std::uint32_t, int> table;  // (code << 8 | next byte) -> code
    int next = blockMode ? 257 : 256;
    int current = -1;
    int emitted = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (current < 0) {
            current = c;
            continue;
        }
        const auto found = table.find(static_cast<std::uint32_t>(current) << 8 | c);
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        writer.code(current);
        if (next < (1 << maxWidth)) table[static_cast<std::uint32_t>(current) << 8 | c] = next++;
        current = c;
        if (blockMode && clearEvery > 0 && ++emitted % clearEvery == 0) {
            writer.clear();
            table.clear();
            next = 257;
        }
    }
    if (current >= 0) writer.code(current);
    return writer.bytes();
}

// A gzip member whose one dynamic block decodes to `head`, then `pattern` repeated to at least
// `runLength` bytes (less than 258 more), then `tail`: the pattern once, then copies of 258 bytes at
// the pattern's distance, of two to eight bits each. Every literal has a 9-bit code, so gigabytes of
// a repeated pattern take a file of megabytes.
inline std::string gzipOfRun(const std::string& head, const std::string& pattern, long long runLength,
                             const std::string& tail) {
    constexpr int END = 256, COPY_258 = 285;
    std::vector<int> literalLengths(286, 0);
    for (int c = 0; c < 256; ++c) literalLengths[static_cast<std::size_t>(c)] = 9;
    literalLengths[END] = 2;
    literalLengths[COPY_258] = 2;
    const int distance = static_cast<int>(pattern.size());
    int distanceSymbol = 29;
    while (kTables.distBase[distanceSymbol] > distance) --distanceSymbol;
    std::vector<int> distanceLengths(static_cast<std::size_t>(distanceSymbol) + 1, 0);
    distanceLengths.back() = 1;

    // The code lengths, with runs of zeros as symbol 18 (11 to 138) or 17 (3 to 10).
    std::vector<int> all = literalLengths;
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
    std::vector<std::pair<int, int>> lengthSymbols;  // symbol, extra bits value
    for (std::size_t i = 0; i < all.size();) {
        std::size_t run = 0;
        while (all[i] == 0 && i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
        if (run >= 11) {
            lengthSymbols.emplace_back(18, static_cast<int>(run) - 11);
        } else if (run >= 3) {
            lengthSymbols.emplace_back(17, static_cast<int>(run) - 3);
        } else {
            lengthSymbols.emplace_back(all[i], 0);
            run = 1;
        }
        i += run;
    }
    // A complete code over the code-length symbols in use: 0, 1, 2, 9, 17, 18.
    std::vector<int> codeLengthLengths(19, 0);
    for (const int symbol : {0, 1, 2, 9}) codeLengthLengths[static_cast<std::size_t>(symbol)] = 3;
    codeLengthLengths[17] = 2;
    codeLengthLengths[18] = 2;
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

    BitWriter w;
    blockHeader(w, true, 2);
    w.bits(static_cast<std::uint32_t>(literalLengths.size() - 257), 5);
    w.bits(static_cast<std::uint32_t>(distanceLengths.size() - 1), 5);
    w.bits(19 - 4, 4);
    for (const int symbol : order) w.bits(static_cast<std::uint32_t>(codeLengthLengths[static_cast<std::size_t>(symbol)]), 3);
    const Code codeLengthCode = canonicalCode(codeLengthLengths);
    for (const auto& [symbol, extra] : lengthSymbols) {
        putSymbol(w, codeLengthCode, symbol);
        if (symbol == 18) w.bits(static_cast<std::uint32_t>(extra), 7);
        if (symbol == 17) w.bits(static_cast<std::uint32_t>(extra), 3);
    }
    const Code literalCode = canonicalCode(literalLengths);
    const Code distanceCode = canonicalCode(distanceLengths);
    for (const char c : head + pattern) putSymbol(w, literalCode, static_cast<unsigned char>(c));
    for (long long done = distance; done < runLength; done += 258) {
        putSymbol(w, literalCode, COPY_258);
        putSymbol(w, distanceCode, distanceSymbol);
        w.bits(static_cast<std::uint32_t>(distance - kTables.distBase[distanceSymbol]), kTables.distExtra[distanceSymbol]);
    }
    for (const char c : tail) putSymbol(w, literalCode, static_cast<unsigned char>(c));
    putSymbol(w, literalCode, END);
    return gzipMember(w.bytes);
}

// A compress stream (16 bits, block mode) of one byte repeated: the codes 257, 258, ... each stand for
// one byte more than the one before, so the 65,280 codes up to a full table make about 2.1 GB.
inline std::string compressOfRun(unsigned char byte) {
    LzwWriter writer(16, true);
    writer.code(byte);
    while (writer.nextFree() < (1 << 16)) writer.code(writer.nextFree());
    return writer.bytes();
}

}  // namespace vorn::test
