// Feeds bytes to the gzip decoder alone (no nested unwrapping) and checks it against zlib: wherever
// zlib decodes the first member's DEFLATE data to its end, the bytes must be equal; where zlib stops
// at a fault, the bytes both produced before it must agree (the decoder may accept more, as it does
// for reserved flags, header checksums, incomplete codes and stored blocks with a bad NLEN). Then
// the input itself, compressed by zlib with settings taken from its first bytes, must decode back
// to itself.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "pdb/inflate.hpp"
#include "pdb/input_stream.hpp"

namespace {

using namespace vorn;

// Output beyond this is not compared: DEFLATE expands up to about 1000 times.
constexpr std::size_t OUTPUT_LIMIT = 1 << 20;

// What the decoder delivers for the bytes taken as one gzip file, up to OUTPUT_LIMIT + 1 bytes.
std::string decodeWithVorn(const std::uint8_t* data, std::size_t size) {
    if (size < 10 || !gzipHeaderAt(data, static_cast<int>(size))) return {};
    auto source = std::make_unique<InputStream>();
    source->file = fuzz::memoryFile(data, size);
    InputStream out;
    out.inflateDecoder = inflateDecoderCreate(std::move(source));
    if (!out.inflateDecoder) fuzz::fail("no decoder");
    std::string result;
    char chunk[16384];
    int got = 0;
    while (result.size() <= OUTPUT_LIMIT && (got = inputRead(chunk, 1, sizeof chunk, out)) > 0) {
        result.append(chunk, static_cast<std::size_t>(got));
    }
    return result;
}

struct ZlibResult {
    std::string bytes;      // at most OUTPUT_LIMIT
    bool complete = false;  // the last block of the DEFLATE data ended within the limit
};

ZlibResult decodeWithZlib(const std::uint8_t* data, std::size_t size) {
    ZlibResult result;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) fuzz::fail("inflateInit2");
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    static std::string buffer(OUTPUT_LIMIT, '\0');
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    for (;;) {
        // Z_BLOCK returns at every block boundary; the end of the last block shows as "last block"
        // (64) together with "at a block boundary" (128), before the trailer and its checks.
        const int status = inflate(&z, Z_BLOCK);
        if ((z.data_type & 192) == 192) {
            result.complete = true;
            break;
        }
        if (status != Z_OK || z.avail_out == 0) break;
    }
    result.bytes.assign(buffer.data(), OUTPUT_LIMIT - z.avail_out);
    inflateEnd(&z);
    return result;
}

std::string compressWithZlib(const std::uint8_t* data, std::size_t size) {
    const int level = data[0] % 10;
    const int strategy = (data[0] / 10) % 5;  // default, filtered, Huffman only, RLE, fixed
    const int windowBits = 9 + data[1] % 7;
    const int memLevel = 1 + (data[1] / 7) % 9;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 16 + windowBits, memLevel, strategy) != Z_OK) fuzz::fail("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(size)) + 64, '\0');
    z.next_in = const_cast<Bytef*>(data);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // A flush part way through ends a block there (an empty stored block after it for a sync flush).
    const std::size_t split = std::min<std::size_t>(size, data[2] * 64u);
    z.avail_in = static_cast<uInt>(split);
    if (deflate(&z, data[2] % 2 ? Z_SYNC_FLUSH : Z_PARTIAL_FLUSH) != Z_OK && split > 0) fuzz::fail("deflate flush");
    z.avail_in = static_cast<uInt>(size - split);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) fuzz::fail("deflate finish");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string vorn = decodeWithVorn(data, size);
    const ZlibResult zlib = decodeWithZlib(data, size);
    const std::size_t common = std::min(vorn.size(), zlib.bytes.size());
    if (vorn.compare(0, common, zlib.bytes, 0, common) != 0) fuzz::fail("bytes differ from zlib's");
    if (zlib.complete && vorn.size() < zlib.bytes.size()) fuzz::fail("zlib decodes further");
    if (zlib.complete && zlib.bytes.size() < OUTPUT_LIMIT && vorn.size() != zlib.bytes.size()) {
        fuzz::fail("decodes beyond the end of the DEFLATE data");
    }

    if (size < 3 || size > OUTPUT_LIMIT) return 0;
    const std::string member = compressWithZlib(data, size);
    const std::string back = decodeWithVorn(reinterpret_cast<const std::uint8_t*>(member.data()), member.size());
    if (back.size() != size || back.compare(0, size, reinterpret_cast<const char*>(data), size) != 0) {
        fuzz::fail("zlib's compression of the input does not decode back to it");
    }
    return 0;
}
