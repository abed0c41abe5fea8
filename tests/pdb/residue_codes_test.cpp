// Residue codes: every name of the table and the names outside it.
#include "pdb/residue_codes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vorn {
namespace {

// Checks the lookup in two steps, from residue name to numeric code and from code to letter, first
// with names that have a code and then with names that must give the unknown code.
TEST(ResidueCode, MapsEveryNameOfTheTableToItsLetter) {
    // The standard one-letter codes, written out independently of the code table.
    const std::pair<const char*, char> names[] = {
        {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'}, {"GLU", 'E'},
        {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'},
        {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'}, {"ASX", 'B'},
        {"GLZ", 'Z'}, {"  A", 'A'}, {"  T", 'T'}, {"  G", 'G'}, {"  C", 'C'}, {"  U", 'U'}, {"  I", 'I'},
        {" +A", 'A'}, {" +T", 'T'}, {" +G", 'G'}, {" +C", 'C'}, {" +U", 'U'}, {" +I", 'I'}, {" DA", 'A'},
        {" DT", 'T'}, {" DG", 'G'}, {" DC", 'C'}, {" DU", 'U'}, {" DI", 'I'},
    };
    for (const auto& [name, letter] : names) {
        const ResidueCode code = residueCode(name);
        EXPECT_NE(code, UNKNOWN_RESIDUE) << name;
        EXPECT_EQ(residueLetter(code), letter) << name;
    }
    // Letters alone cannot pin the codes, since ALA, "  A", " +A" and " DA" all give A. These
    // values fix the numbering too: 23 to 34 spans the twelve blank-padded and plus names, 35 to
    // 40 the six D names.
    EXPECT_EQ(residueCode("VAL"), 0);
    EXPECT_EQ(residueCode("ARG"), 19);
    EXPECT_EQ(residueCode("  A"), 23);
    EXPECT_EQ(residueCode(" +I"), 34);
    EXPECT_EQ(residueCode(" DA"), 35);
    EXPECT_EQ(residueCode(" DI"), 40);
}

TEST(ResidueCode, GivesUnknownForAnyOtherName) {
    // Matching is exact in case, padding and length: "  A" and " DA" have codes, but "A" and "DA"
    // without their leading blanks do not, nor does "ALA " with a trailing one.
    for (const char* name : {"UNK", "HOH", "ala", "MSE", "A", "  a", "ALA ", "AL", "", " DX", "DA"}) {
        EXPECT_EQ(residueCode(name), UNKNOWN_RESIDUE) << '"' << name << '"';
    }
    // No name in the first test maps to X, so the letter still tells an unknown residue apart.
    EXPECT_EQ(residueLetter(UNKNOWN_RESIDUE), 'X');
}

}  // namespace
}  // namespace vorn
