#include "pdb/residue_codes.hpp"

namespace vorn {

// Placeholders until the residue codes land.
ResidueCode residueCode(const char*) { return UNKNOWN_RESIDUE; }
void appendResidueName(PdbChain&, const char*) {}
void finishChain(PdbChain& chain) { chain.closed = true; }
void trimHeteroEnds(PdbChain&) {}
void alignSeqresToObserved(PdbChain&) {}

}  // namespace vorn
