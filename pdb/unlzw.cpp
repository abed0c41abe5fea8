// Unix compress (LZW) decoding: codes least significant bit first from 9 bits up to the header's
// maximum, block mode with CLEAR, strings written straight into the owning stream's buffer.
#include "pdb/unlzw.hpp"

#include <array>
#include <cstdint>

namespace vorn {

namespace {

constexpr int INITIAL_WIDTH = 9;
constexpr int CLEAR_CODE = 256;
constexpr int GROUP_CODES = 8;  // the writer pads the code stream to whole groups of 8 codes
constexpr int TABLE_SIZE = 65536;

}  // namespace

struct CompressDecoder {
    std::unique_ptr<InputStream> source;
    bool blockMode = false;
    int maxWidth = 16;
    int width = INITIAL_WIDTH;
    int previous = -1;  // -1 before the first code and after CLEAR
    bool ended = false;
    // Codes read since the last CLEAR or change of width, modulo 8.
    int groupCount = 0;
    std::uint64_t bits = 0;
    int bitCount = 0;
    int nextFree = 256;
    unsigned char previousFirst = 0;  // first byte of the previous code's string
    std::array<std::uint16_t, TABLE_SIZE> prefix{};
    std::array<unsigned char, TABLE_SIZE> suffix{};
    std::array<std::uint16_t, TABLE_SIZE> length{};  // string length of every defined code
};

void CompressDecoderDeleter::operator()(CompressDecoder* decoder) const {
    std::default_delete<CompressDecoder>()(decoder);
}

namespace {

// The next code of the current width, or -1 when the data ends first.
int readCode(CompressDecoder& d) {
    InputStream& source = *d.source;
    while (d.bitCount < d.width) {
        if (source.pos >= source.end && inputRefill(source) == 0) return -1;
        d.bits |= static_cast<std::uint64_t>(source.buffer[source.pos++]) << d.bitCount;
        d.bitCount += 8;
    }
    const int code = static_cast<int>(d.bits & ((1u << d.width) - 1));
    d.bits >>= d.width;
    d.bitCount -= d.width;
    d.groupCount = (d.groupCount + 1) % GROUP_CODES;
    return code;
}

// Reads and drops the codes that remain in the current group; false when the data ends.
bool skipRestOfGroup(CompressDecoder& d) {
    while (d.groupCount != 0) {
        if (readCode(d) < 0) return false;
    }
    return true;
}

// Writes the string of `code` at out's end; returns its first byte.
unsigned char writeString(const CompressDecoder& d, int code, InputStream& out) {
    const int size = d.length[static_cast<std::size_t>(code)];
    unsigned char* p = out.buffer.get() + out.end + size - 1;
    while (code >= 256) {
        *p-- = d.suffix[static_cast<std::size_t>(code)];
        code = d.prefix[static_cast<std::size_t>(code)];
    }
    *p = static_cast<unsigned char>(code);
    out.end += size;
    return *p;
}

// Decodes one code; false when the stream ends here.
bool decodeCode(CompressDecoder& d, InputStream& out) {
    if (d.nextFree >= (1 << d.width) && d.width < d.maxWidth) {
        // The writer pads the group in which the width changes.
        if (!skipRestOfGroup(d)) return false;
        ++d.width;
    }
    const int code = readCode(d);
    if (code < 0) return false;
    if (d.blockMode && code == CLEAR_CODE) {
        if (!skipRestOfGroup(d)) return false;
        d.width = INITIAL_WIDTH;
        d.nextFree = 257;
        d.previous = -1;
        return true;
    }
    if (d.previous < 0) {
        if (code >= 256) return false;
        out.buffer[out.end++] = static_cast<unsigned char>(code);
        d.previous = code;
        d.previousFirst = static_cast<unsigned char>(code);
        return true;
    }
    const int tableLimit = 1 << d.maxWidth;
    const bool canDefine = d.nextFree < tableLimit;
    if (code > d.nextFree || (code == d.nextFree && !canDefine)) return false;
    const bool defining = code == d.nextFree;
    const int size = defining ? d.length[static_cast<std::size_t>(d.previous)] + 1
                              : d.length[static_cast<std::size_t>(code)];
    if (out.end + size > INPUT_BUFFER_SIZE) return false;
    // The code being defined is the previous string plus its own first byte, which is the
    // previous string's first byte.
    const unsigned char first = defining ? d.previousFirst : writeString(d, code, out);
    if (canDefine) {
        const auto entry = static_cast<std::size_t>(d.nextFree);
        d.prefix[entry] = static_cast<std::uint16_t>(d.previous);
        d.suffix[entry] = first;
        d.length[entry] =
            static_cast<std::uint16_t>(d.length[static_cast<std::size_t>(d.previous)] + 1);
        ++d.nextFree;
    }
    if (defining) writeString(d, code, out);
    d.previous = code;
    d.previousFirst = first;
    return true;
}

}  // namespace

bool compressHeaderAt(const unsigned char* bytes, int count) {
    if (count < 3 || bytes[0] != 0x1F || bytes[1] != 0x9D || (bytes[2] & 0x60) != 0) return false;
    const int maxWidth = bytes[2] & 0x1F;
    return maxWidth >= 8 && maxWidth <= 16;
}

std::unique_ptr<CompressDecoder, CompressDecoderDeleter> compressDecoderCreate(
    std::unique_ptr<InputStream> source) {
    if (!source) return nullptr;
    std::unique_ptr<CompressDecoder, CompressDecoderDeleter> decoder(
        std::make_unique<CompressDecoder>().release());
    unsigned char header[3] = {};
    decoder->ended = inputRead(header, 3, 1, *source) != 1;
    decoder->source = std::move(source);
    decoder->blockMode = (header[2] & 0x80) != 0;
    decoder->maxWidth = header[2] & 0x1F;
    decoder->nextFree = decoder->blockMode ? 257 : 256;
    for (int c = 0; c < 256; ++c) decoder->length[static_cast<std::size_t>(c)] = 1;
    return decoder;
}

int compressDecoderFill(CompressDecoder& d, InputStream& out) {
    const int before = out.end;
    while (!d.ended && out.end < COMPRESS_FILL_LIMIT) {
        if (!decodeCode(d, out)) d.ended = true;
    }
    return out.end - before;
}

}  // namespace vorn
