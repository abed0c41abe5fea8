// Writers of compressed data for streams no tool makes, shared by the tests and the fuzz targets:
// a bit writer (least significant bit first) and an LZW writer of the compress format.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vorn::test {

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

}  // namespace vorn::test
