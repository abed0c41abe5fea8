// Feeds bytes to the mmCIF reader as a structure file is read: through the input stream, so gzip and
// compress content is unwrapped and the format is told by content (text that does not look like
// mmCIF is the PDB target's). Every loaded chain must keep the rules of the structure model; a file
// is refused only when its text holds a line beyond the line reader's limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "pdb/cif_reader.hpp"
#include "pdb/input_stream.hpp"
#include "tests/pdb/structure_rules.hpp"

namespace {

// True when the line reader meets a line beyond its limit in the bytes, read as a structure file.
bool holdsOverlongLine(const std::uint8_t* data, std::size_t size) {
    using namespace vorn;
    std::unique_ptr<InputStream> stream = inputOpenFile(fuzz::memoryFile(data, size), 0);
    std::string line;
    while (stream && inputReadLine(line, *stream) > 0) {
    }
    return stream && stream->lineTooLong;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorn;
    std::unique_ptr<InputStream> stream = inputOpenFile(fuzz::memoryFile(data, size), 0);
    if (!stream) fuzz::fail("a stream of kind 0 was refused");
    if (!cifLooksLikeCif(*stream)) return 0;
    // The sequences are read unless the input's size is a multiple of 4, so both settings are fuzzed.
    const std::unique_ptr<PdbFile> file = cifParse("fuzz", std::move(stream), size % 4 != 0);
    if (!file) {
        if (holdsOverlongLine(data, size)) return 0;
        fuzz::fail("no file from an open stream without an overlong line");
    }
    const std::string problem = test::checkLoaded(*file);
    if (!problem.empty()) fuzz::fail("structure model rule", problem);
    return 0;
}
