// gzip reading: recognition of a gzip member header and the DEFLATE decoder that writes into the
// buffer of the stream owning it, which doubles as the 32 KiB history window.
#pragma once

#include <memory>

#include "pdb/input_stream.hpp"

namespace vorn {

constexpr int INFLATE_WINDOW = 32768;
// A refill decodes until this many bytes are in the buffer (32 KiB of room left for the last symbol).
constexpr int INFLATE_FILL_LIMIT = INPUT_BUFFER_SIZE - INFLATE_WINDOW;

// True when `bytes` (at least 10 of them) begin a gzip member: 1F 8B, method 8, flags at most 0x20.
bool gzipHeaderAt(const unsigned char* bytes, int count);

// Consumes the gzip header (fixed part, FEXTRA, FNAME, FCOMMENT, FHCRC) from `source` and returns a
// decoder that owns it and reads the DEFLATE data that follows.
std::unique_ptr<InflateDecoder, InflateDecoderDeleter> inflateDecoderCreate(
    std::unique_ptr<InputStream> source);

// Decodes into out's buffer until `end` reaches INFLATE_FILL_LIMIT or the data ends; sets out.keep to
// the window size. Returns the number of bytes added (0 once the data has ended or turned out bad).
int inflateDecoderFill(InflateDecoder& decoder, InputStream& out);

}  // namespace vorn
