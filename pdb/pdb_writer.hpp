// Writes chains as PDB text: SEQRES, ATOM/HETATM with TER per chain, MASTER and END.
#pragma once

#include <cstdio>
#include <vector>

#include "pdb/structure.hpp"

namespace vorn {

// A residue number as the four columns of a coordinate record hold it: beyond -999..9999 it wraps
// into 0-9999.
int pdbResidueNumberField(int number);

// Writes the chains (borrowed) as one model of one PDB file.
void pdbWriteChains(const std::vector<const PdbChain*>& chains, std::FILE* out);

// Writes every model of a file.
void pdbWriteFile(const PdbFile& file, std::FILE* out);

// Writes the chain's SEQRES records; 0 when out is null, else 1.
int pdbWriteSeqres(std::FILE* out, const PdbChain& chain);

// Writes the chain's coordinate records and its TER record; `serial` runs over the whole file.
void pdbWriteChainAtoms(const PdbChain& chain, std::FILE* out, int& serial);

}  // namespace vorn
