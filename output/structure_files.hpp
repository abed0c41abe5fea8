// The superimposed and the bent PDB result files.
#pragma once

#include <string>
#include <vector>

#include "align/alignment.hpp"

namespace vorn {

// Writes the member chains in `order` (input indices) to one PDB file; 0 when it cannot be created.
int writeSuperimposedPdb(const std::vector<int>& order, const MultipleAlignment& alignment,
                         const std::string& fileName);

// The PDB text that writeSuperimposedPdb writes.
std::string superimposedPdbText(const std::vector<int>& order, const MultipleAlignment& alignment);

// The same with every atom moved by its block's transform; the chains' atoms are restored afterwards
// (the cells stay fitted per block). When `text` is given and the file was written, it receives the
// file's text.
int writeBentPdb(const std::string& fileName, const std::vector<int>& order, MultipleAlignment& alignment,
                 std::string* text = nullptr);

// The text writeBentPdb would write, leaving no trace: atoms, cells and weights are as before.
std::string bentPdbText(const std::vector<int>& order, MultipleAlignment& alignment);

}  // namespace vorn
