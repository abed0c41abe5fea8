// The rules of the structure model that every loaded chain keeps, whatever the input was.
#pragma once

#include <string>

#include "pdb/structure.hpp"

namespace vorn::test {

// "" when a finished chain keeps the rules, else the first one broken: closed, no observed list left,
// a non-NUL identifier, one code per residue, and every atom linked to exactly one residue in order.
std::string checkFinished(const PdbChain& chain);

// The same rules but the first, for a chain taken out of its file (copies are not marked closed).
std::string checkLinked(const PdbChain& chain);

// The same for a chain as a reader delivers it, where a chain of HETATM records alone keeps its atoms
// without residues.
std::string checkLoaded(const PdbChain& chain);

// The same for every chain of every model, naming the chain that breaks a rule.
std::string checkLoaded(const PdbFile& file);

}  // namespace vorn::test
