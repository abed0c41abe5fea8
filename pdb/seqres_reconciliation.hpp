// The reconciliation of a chain's SEQRES names with the residues that have coordinates: the chain's
// residue list, numbering and atom links when the reader closes it.
#pragma once

#include "pdb/structure.hpp"

namespace vorn {

// Appends an unnumbered residue of that name without atoms.
void appendResidueName(PdbChain& chain, const char* name);

// Closes the chain: SEQRES reconciliation (or observed residues alone), atom links, codes.
void finishChain(PdbChain& chain);

// Drops hetero residues without C-alpha from both ends of the observed list, with their atoms.
void trimHeteroEnds(PdbChain& chain);

// Largest number of (observed residue, SEQRES position) pairs of equal names the matching examines;
// a chain with more is treated as having no placement (its coordinates alone form the chain).
constexpr long long MATCH_PAIR_LIMIT = 1LL << 23;

// The matching alone: sets the seqresIndex of the observed residues on the cheapest placement (the
// others stay -1, at most two). False, with every seqresIndex -1, when no placement exists or the
// chain has more than MATCH_PAIR_LIMIT pairs of equal names.
bool matchObservedToSeqres(PdbChain& chain);

// Places the observed residues on the SEQRES list; discards the SEQRES list when no placement exists.
void alignSeqresToObserved(PdbChain& chain);

}  // namespace vorn
