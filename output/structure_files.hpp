// The superimposed and the bent PDB result files.
#pragma once

#include <string>
#include <vector>

#include "align/alignment.hpp"

namespace vorn {

// Writes the member chains in `order` (input indices) to one PDB file; 0 when it cannot be created.
int writeSuperimposedPdb(const std::vector<int>& order, const MultipleAlignment& alignment,
                         const std::string& fileName);

// The same with every atom moved by its block's transform; the chains' atoms are restored afterwards
// (the cells stay fitted per block).
int writeBentPdb(const std::string& fileName, const std::vector<int>& order, MultipleAlignment& alignment);

}  // namespace vorn
