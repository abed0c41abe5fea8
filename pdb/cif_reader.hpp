// Reads mmCIF (PDBx) text into a PdbFile: the atom_site records, the polymer sequences of
// pdbx_poly_seq_scheme or entity_poly_seq in place of SEQRES, and the entity types that tell where the
// polymer part of each chain ends.
#pragma once

#include <memory>

#include "pdb/input_stream.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// True when the stream holds mmCIF text: the first line that is neither blank nor a '#' comment
// begins with "data_" (in any case), or with "loop_" or a tag where the data_ line is missing. Looks
// only at the bytes already buffered; consumes nothing.
bool cifLooksLikeCif(InputStream& stream);

// Parses the first data block of the stream (and closes it) into a PdbFile, as pdbParse does for PDB
// text: `name` becomes the file's name ("none" when null); readSeqres 0 ignores the sequences. Returns
// null when stream is null or holds a line beyond INPUT_LINE_LIMIT; text without coordinates gives a
// file without models.
std::unique_ptr<PdbFile> cifParse(const char* name, std::unique_ptr<InputStream> stream, int readSeqres);

}  // namespace vorn
