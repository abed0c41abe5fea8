// Feeds bytes to the PDB reader as a structure file is read: through the input stream, so gzip and
// compress content is unwrapped and the format is told by content (text that looks like mmCIF is
// the mmCIF target's). Every loaded chain must keep the rules of the structure model.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.hpp"
#include "pdb/cif_reader.hpp"
#include "pdb/input_stream.hpp"
#include "pdb/pdb_reader.hpp"
#include "tests/pdb/structure_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorn;
    std::unique_ptr<InputStream> stream = inputOpenFile(fuzz::memoryFile(data, size), 0);
    if (!stream) fuzz::fail("a stream of kind 0 was refused");
    if (cifLooksLikeCif(*stream)) return 0;
    // SEQRES records are read unless the input's size is a multiple of 4, so both settings are fuzzed.
    const std::unique_ptr<PdbFile> file = pdbParse("fuzz", std::move(stream), size % 4 != 0);
    if (!file) fuzz::fail("no file from an open stream");
    const std::string problem = test::checkLoaded(*file);
    if (!problem.empty()) fuzz::fail("structure model rule", problem);
    return 0;
}
