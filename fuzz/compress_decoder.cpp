// Feeds bytes to the compress (LZW) decoder alone: the first byte gives the header's flags (block
// mode, maximum code width 8 to 16) and the rest is the code stream, which must decode without a
// fault. Then the input, written by the tests' own LZW writer with those flags (and a CLEAR every
// so many codes, from the second byte), must decode back to itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "pdb/input_stream.hpp"
#include "pdb/unlzw.hpp"
#include "tests/pdb/compressed_streams.hpp"

namespace {

using namespace vorn;

// Output beyond this is not read: LZW strings grow up to 65536 bytes a code.
constexpr std::size_t OUTPUT_LIMIT = 1 << 20;

std::string decodeWithVorn(const std::string& file) {
    if (!compressHeaderAt(reinterpret_cast<const unsigned char*>(file.data()), static_cast<int>(file.size()))) {
        fuzz::fail("header not recognised", file.substr(0, 3));
    }
    auto source = std::make_unique<InputStream>();
    source->file = fuzz::memoryFile(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    InputStream out;
    out.compressDecoder = compressDecoderCreate(std::move(source));
    if (!out.compressDecoder) fuzz::fail("no decoder");
    std::string result;
    char chunk[16384];
    int got = 0;
    while (result.size() <= OUTPUT_LIMIT && (got = inputRead(chunk, 1, sizeof chunk, out)) > 0) {
        result.append(chunk, static_cast<std::size_t>(got));
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool blockMode = (data[0] & 0x80) != 0;
    const int maxWidth = 8 + data[0] % 9;
    const char flags = static_cast<char>(maxWidth | (blockMode ? 0x80 : 0));
    decodeWithVorn(std::string{'\x1f', '\x9d', flags} + std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int clearEvery = blockMode ? data[1] % 64 : 0;
    if (decodeWithVorn(test::lzwCompress(text, maxWidth, blockMode, clearEvery)) != text) {
        fuzz::fail("the writer's stream does not decode back to the input");
    }
    return 0;
}
