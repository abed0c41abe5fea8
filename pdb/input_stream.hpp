// Buffered reading of plain, gzip and compress files: the stream, its refill rule, the opening
// sequence (name, name.Z, name.gz) and the line reader.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace vorn {

constexpr int INPUT_BUFFER_SIZE = 131072;

// The longest line the line reader delivers: far beyond any PDB record and any mmCIF line of the
// archive. A longer line ends the reading of its stream, so input without line ends (/dev/zero, a
// decompressed run of one byte) costs no more memory than this.
constexpr int INPUT_LINE_LIMIT = 1 << 20;

struct CompressDecoder;  // pdb/unlzw.hpp
struct InflateDecoder;   // pdb/inflate.hpp
struct CompressDecoderDeleter {
    void operator()(CompressDecoder* decoder) const;
};
struct InflateDecoderDeleter {
    void operator()(InflateDecoder* decoder) const;
};

// A byte stream over a file or over a decoder's output. Exactly one source is set.
struct InputStream {
    std::FILE* file = nullptr;  // owned; closed by the destructor
    std::unique_ptr<CompressDecoder, CompressDecoderDeleter> compressDecoder;
    std::unique_ptr<InflateDecoder, InflateDecoderDeleter> inflateDecoder;
    int end = 0;   // valid bytes in buffer
    int pos = 0;   // next unread byte
    int keep = 0;  // bytes before pos that a refill must keep (the inflate window)
    bool lineTooLong = false;  // the line reader met a line beyond INPUT_LINE_LIMIT and read no further
    std::unique_ptr<unsigned char[]> buffer;  // INPUT_BUFFER_SIZE bytes

    InputStream();
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
};

// Opens `name` as it is (kind 0), then "name.Z" (kind 1), then "name.gz" (kind 2); null when none opens.
std::unique_ptr<InputStream> inputOpen(const std::string& name);

// Wraps an open file, taking ownership. Kind 0 accepts anything, 1 requires compress data, 2 gzip
// data; compressed content is unwrapped, nested compression too. Null (file closed) when refused.
std::unique_ptr<InputStream> inputOpenFile(std::FILE* file, int kind);

// Copies up to `count` items of `size` bytes into dest; returns the whole items copied, -1 when none.
int inputRead(void* dest, std::size_t size, std::size_t count, InputStream& stream);

// Moves the unread bytes (or the last `keep` bytes, whichever is more) to the front and tops the
// buffer up from the file or the decoder; returns the number of bytes added, 0 at the end.
int inputRefill(InputStream& stream);

// Reads the next non-empty line (without its CR/LF) into `line`; returns its length, 0 at the end.
// A line longer than INPUT_LINE_LIMIT is the end: `line` is left empty and lineTooLong is set.
int inputReadLine(std::string& line, InputStream& stream);

// Closes the stream and its sources; accepts null.
inline void inputClose(std::unique_ptr<InputStream>& stream) {
    stream.reset();
}

}  // namespace vorn
