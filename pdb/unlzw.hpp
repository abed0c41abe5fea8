// Unix compress (".Z") reading: recognition of the header and the LZW decoder that writes into the
// buffer of the stream owning it.
#pragma once

#include <memory>

#include "pdb/input_stream.hpp"

namespace vorn {

// A refill decodes whole codes until the buffer holds at least this many bytes.
constexpr int COMPRESS_FILL_LIMIT = 65536;

// True when `bytes` (at least 3 of them) are a compress header: 1F 9D, then flags with bits 0x60
// clear and a maximum code width of 8 to 16.
bool compressHeaderAt(const unsigned char* bytes, int count);

// Consumes the 3 header bytes from `source` and returns a decoder that owns it.
std::unique_ptr<CompressDecoder, CompressDecoderDeleter> compressDecoderCreate(
    std::unique_ptr<InputStream> source);

// Decodes whole codes into out's buffer until it holds COMPRESS_FILL_LIMIT bytes or the data ends.
// Returns the number of bytes added (0 once the data has ended or turned out bad).
int compressDecoderFill(CompressDecoder& decoder, InputStream& out);

}  // namespace vorn
