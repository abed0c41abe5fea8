// Residue names to one-byte codes: the code table in code order.
#include "pdb/residue_codes.hpp"

#include <cstring>

namespace vorn {

namespace {

// Names in code order. The deoxynucleotides take the places of the last six letters.
constexpr const char* RESIDUE_NAMES[] = {
    "VAL", "ILE", "PHE", "TYR", "TRP", "ALA", "MET", "LEU", "HIS", "GLY", "CYS", "SER", "THR", "ASN",
    "PRO", "GLN", "ASP", "GLU", "LYS", "ARG", "UNK", "ASX", "GLZ", "  A", "  T", "  G", "  C", "  U",
    "  I", " +A", " +T", " +G", " +C", " +U", " +I", " DA", " DT", " DG", " DC", " DU", " DI",
};
static_assert(sizeof(RESIDUE_NAMES) / sizeof(RESIDUE_NAMES[0]) == sizeof(RESIDUE_LETTERS) - 1);

}  // namespace

ResidueCode residueCode(const char* name) {
    for (int code = 0; code < static_cast<int>(sizeof(RESIDUE_NAMES) / sizeof(RESIDUE_NAMES[0])); ++code) {
        if (std::strcmp(name, RESIDUE_NAMES[code]) == 0) return static_cast<ResidueCode>(code);
    }
    return UNKNOWN_RESIDUE;
}

}  // namespace vorn
