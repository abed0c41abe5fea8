// Finds a structure file by name, PDB identifier, search path and PDB mirror, and loads it.
#pragma once

#include <memory>
#include <string>

#include "pdb/input_stream.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Finds, opens and parses the file for `path` (PDB or mmCIF text, told by content); null when no
// candidate opens.
std::unique_ptr<PdbFile> pdbLoad(const std::string& path, int readSeqres);

// Parses an open stream as mmCIF or PDB text, told by its content; null only when stream is null.
std::unique_ptr<PdbFile> pdbParseStream(const char* name, std::unique_ptr<InputStream> stream, int readSeqres);

// Tries name, name.pdb, name.ent, pdbname.ent and name.cif in `directory` (null: the current
// directory), each also compressed; returns the first stream that opens, or null.
std::unique_ptr<InputStream> findInDirectory(const char* directory, const std::string& name);

// Forgets the cached VORN_SEARCH_PATH and VORN_PDB_PATH values, so a test can set new ones.
void resetSearchPathCache();

}  // namespace vorn
