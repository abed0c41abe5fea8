// Files, models and chains: creation, lookup, deep copies and residue search.
#include "pdb/structure.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace vorn {
namespace {

// displayName and storedId are the expected results; storedId differs from chainId only in the NUL
// case, where a blank is stored.
struct NewChainCase {
    const char* label;
    const char* name;
    char chainId;
    const char* displayName;
    char storedId;
};

class PdbNewChainNames : public testing::TestWithParam<NewChainCase> {};

// The joined name must appear twice, as the chain's display name and as the name of its sequence,
// and a new chain starts empty with both flags off.
TEST_P(PdbNewChainNames, JoinsNameAndIdentifier) {
    const NewChainCase& c = GetParam();
    auto chain = pdbNewChain(c.name, c.chainId);
    EXPECT_EQ(chain->displayName, c.displayName);
    EXPECT_EQ(chain->sequence.name, c.displayName);
    EXPECT_EQ(chain->chainId, c.storedId);
    EXPECT_EQ(chain->residueCount(), 0);
    EXPECT_EQ(chain->atomCount(), 0);
    EXPECT_EQ(chain->sequence.length(), 0);
    EXPECT_FALSE(chain->closed);
    EXPECT_FALSE(chain->hasStandardAtoms);
}

// A blank or NUL identifier adds no suffix. A null name becomes "Unnamed", so null with 'B' gives
// "Unnamed:B".
INSTANTIATE_TEST_SUITE_P(Cases, PdbNewChainNames,
                         testing::Values(NewChainCase{"Lettered", "1abc", 'A', "1abc:A", 'A'},
                                         NewChainCase{"Blank", "1abc", ' ', "1abc", ' '},
                                         NewChainCase{"Nul", "1abc", '\0', "1abc", ' '},
                                         NewChainCase{"Digit", "1abc", '1', "1abc:1", '1'},
                                         NewChainCase{"UnnamedBlank", nullptr, ' ', "Unnamed", ' '},
                                         NewChainCase{"UnnamedLettered", nullptr, 'B', "Unnamed:B", 'B'}),
                         [](const testing::TestParamInfo<NewChainCase>& param) { return param.param.label; });

// Models keep the order of the calls, not of their numbers: number 0 added after number 3 stays
// second.
TEST(PdbStructure, AddModelCopiesFileNameAndAppends) {
    PdbFile file;
    file.name = "1abc";
    PdbModel& first = pdbAddModel(file, 3);
    PdbModel& second = pdbAddModel(file, 0);
    ASSERT_EQ(file.modelCount(), 2);
    // The first reference is checked after the second append, so adding a model must not move the
    // earlier ones in memory.
    EXPECT_EQ(file.models[0].get(), &first);
    EXPECT_EQ(file.models[1].get(), &second);
    EXPECT_EQ(first.number, 3);
    EXPECT_EQ(first.name, "1abc");
    EXPECT_EQ(first.chainCount(), 0);
}

// A lookup that finds nothing appends a chain, so the order of first lookups fixes the order of
// chains: 'A', blank, then 'a'. The repeated lookups must add none, which leaves three.
TEST(PdbStructure, GetChainFindsExistingAndCreatesMissing) {
    PdbFile file;
    file.name = "1abc";
    PdbModel& model = pdbAddModel(file, 0);
    PdbChain& a = pdbGetChain(model, 'A');
    PdbChain& blank = pdbGetChain(model, '\0');
    EXPECT_EQ(&pdbGetChain(model, 'A'), &a);
    EXPECT_EQ(&pdbGetChain(model, ' '), &blank);  // NUL and blank are the same identifier
    EXPECT_NE(&pdbGetChain(model, 'a'), &a);      // identifiers are case-sensitive
    ASSERT_EQ(model.chainCount(), 3);
    EXPECT_EQ(model.chains[0]->displayName, "1abc:A");
    EXPECT_EQ(model.chains[1]->displayName, "1abc");
    EXPECT_EQ(model.chains[1]->chainId, ' ');
    EXPECT_EQ(model.chains[2]->displayName, "1abc:a");
}

// The copy is unchecked, so the name and its terminator must fit in PdbResidue's name field.
PdbResidue residue(const char* name, int number, char insertionCode) {
    PdbResidue r;
    std::strcpy(r.name, name);
    r.number = number;
    r.insertionCode = insertionCode;
    return r;
}

// Number 52 occurs three times, as 52A, 52 and 52B. The first match by number (index 1) therefore
// differs from the match with a blank code (index 2), and a search that ignored the code would
// fail.
std::unique_ptr<PdbChain> chainWithResidues() {
    auto chain = pdbNewChain("1abc", 'A');
    chain->residues = {residue("ALA", 51, ' '), residue("GLY", 52, 'A'), residue("SER", 52, ' '),
                       residue("THR", 52, 'B'), residue("VAL", 53, ' ')};
    return chain;
}

TEST(PdbStructure, FindResidueMatchesNumberAndInsertionCode) {
    const auto chain = chainWithResidues();
    struct Case {
        int number;
        char code;
        bool found;
        int index;
    } cases[] = {
        {52, ' ', true, 2},                       // blank code skips 52A
        {52, '\0', true, 2},                      // NUL means blank
        {52, 'B', true, 3},
        {52, static_cast<char>(0xFF), true, 1},   // any code: the first residue numbered 52
        {53, static_cast<char>(0xFF), true, 4},
        {52, 'C', false, -1},
        {54, static_cast<char>(0xFF), false, -1},
    };
    for (const Case& c : cases) {
        // Reset for every case, so an index found by an earlier case cannot pass for this one's
        // result.
        int index = -1;
        EXPECT_EQ(pdbFindResidue(*chain, c.number, c.code, index), c.found) << c.number << c.code;
        if (c.found) {
            EXPECT_EQ(index, c.index) << c.number << c.code;
        }
    }
}

// Names, identifier, codes, residues and atoms are copied. The closed flag, hasStandardAtoms and
// the observed list are not: the copy starts with them false and empty.
TEST(PdbStructure, CopiedChainSharesNothingWithItsSource) {
    auto source = chainWithResidues();
    source->sequence.codes = {5, 9, 11, 12, 0};
    PdbAtom atom;
    std::strcpy(atom.name, " CA ");
    atom.x = 1.5;
    source->atoms = {atom, atom};
    // These three are given non-default values on the source, so the checks on the copy can tell a
    // reset from a plain member-by-member copy.
    source->closed = true;
    source->hasStandardAtoms = true;
    source->observed.resize(2);

    auto copy = pdbCopyChain(*source);
    EXPECT_EQ(copy->displayName, "1abc:A");
    EXPECT_EQ(copy->sequence.name, "1abc:A");
    EXPECT_EQ(copy->chainId, 'A');
    EXPECT_EQ(copy->sequence.codes, source->sequence.codes);
    EXPECT_EQ(copy->residueCount(), 5);
    EXPECT_EQ(copy->atomCount(), 2);
    EXPECT_FALSE(copy->closed);
    EXPECT_FALSE(copy->hasStandardAtoms);
    EXPECT_TRUE(copy->observed.empty());

    // Trimming the copy leaves the source alone, and the other way round.
    copy->residues.erase(copy->residues.begin());
    // Residues and codes are trimmed together to keep one code per residue, here four of each,
    // while the source must still have five.
    copy->sequence.codes.erase(copy->sequence.codes.begin());
    copy->atoms[0].x = -7;
    source->residues.back().number = 99;
    EXPECT_EQ(source->residueCount(), 5);
    EXPECT_EQ(source->sequence.length(), 5);
    EXPECT_EQ(source->atoms[0].x, 1.5);
    EXPECT_EQ(copy->residues.back().number, 53);
    // With the source destroyed, the last check reads memory that only the copy can own. Its first
    // residue is GLY because ALA was erased above.
    source.reset();
    EXPECT_STREQ(copy->residues[0].name, "GLY");
}

}  // namespace
}  // namespace vorn
