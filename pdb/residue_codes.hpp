// Residue names to one-byte codes and letters.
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

}  // namespace vorn
