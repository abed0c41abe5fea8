// The ".pml" result: a PyMOL script that loads the superimposed PDB file beside it and colours and
// selects what the RasMol script does, with a named selection per member and one for the core.
#pragma once

#include <string>

#include "align/alignment.hpp"

namespace vorn {

// The script for `structureFile` (a file name in the script's own directory). Selections are named
// after the object and the members' display names; 0 when the file cannot be created.
int writePymolScript(const std::string& fileName, const std::string& structureFile,
                     const MultipleAlignment& alignment);

}  // namespace vorn
