// Reads PDB text into a PdbFile: coordinate, SEQRES, TER, MODEL, ENDMDL and chain-name records.
#pragma once

#include <memory>

#include "pdb/input_stream.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Parses the whole stream (and closes it). `name` becomes the file's name ("none" when null).
// Returns null only when stream is null; an empty input gives a file without models.
std::unique_ptr<PdbFile> pdbParse(const char* name, std::unique_ptr<InputStream> stream, int readSeqres);

}  // namespace vorn
