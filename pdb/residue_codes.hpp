// Residue names to one-byte codes and letters, and the reconciliation of a chain's SEQRES names
// with the residues that have coordinates.
#pragma once

#include "pdb/structure.hpp"

namespace vorn {

// The letter of each ResidueCode.
inline constexpr char RESIDUE_LETTERS[] = "VIFYWAMLHGCSTNPQDEKRXBZATGCUIATGCUIATGCUI";
constexpr ResidueCode UNKNOWN_RESIDUE = 20;

// The code of a residue name, compared exactly; 20 for every name not in the table. The
// deoxynucleotides " DA", " DT", " DG", " DC", " DU" and " DI" get codes 35 to 40.
ResidueCode residueCode(const char* name);

inline char residueLetter(ResidueCode code) {
    return code < sizeof(RESIDUE_LETTERS) - 1 ? RESIDUE_LETTERS[code] : 'X';
}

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
