// Chain selection: splitting "file[:chain list]", whole files, chain lists with models, chain
// identifiers and residue ranges, renumbering, cutting a chain to a range, and every message.
#include "app/chain_selection.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pdb/file_location.hpp"
#include "pdb/pdb_reader.hpp"
#include "pdb/pdb_writer.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

// --- Splitting the argument ----------------------------------------------------------------------

struct SplitCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* argument;
    const char* fileName;
    const char* chainList;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, CutsAtTheColonThatEndsTheFileName) {
    const SplitCase& c = GetParam();
    // Both parts are compared, so a colon that is lost or kept on the wrong side shows up.
    const FileArgument split = splitFileArgument(c.argument);
    EXPECT_EQ(split.fileName, c.fileName);
    EXPECT_EQ(split.chainList, c.chainList);
}

// A colon at index 1 counts as part of a drive letter and the search goes on behind it:
// "C:/pdb/x.pdb:B" is cut at the second colon, and "C::A" gives "C:" and "A". At index 0 or 2 a
// colon does cut, as in ":A" and "ab:A". After the cut further colons belong to the chain list, so
// "x.pdb:A:2,B" keeps "A:2,B" whole.
const SplitCase SPLIT_CASES[] = {
    {"NoChainList", "x.pdb", "x.pdb", ""},
    {"ChainList", "x.pdb:A", "x.pdb", "A"},
    {"EmptyChainListCountsAsNone", "x.pdb:", "x.pdb", ""},
    {"ModelsStayInTheList", "x.pdb:A:2,B", "x.pdb", "A:2,B"},
    {"BlankIdentifier", "x.pdb: ", "x.pdb", " "},
    {"DriveLetter", "C:/pdb/x.pdb:B", "C:/pdb/x.pdb", "B"},
    {"DriveLetterWithoutChainList", "C:/pdb/x.pdb", "C:/pdb/x.pdb", ""},
    {"DriveLetterEmptyChainList", "C::A", "C:", "A"},
    {"ColonFirst", ":A", "", "A"},
    {"ColonThird", "ab:A", "ab", "A"},
    {"Empty", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, Split, testing::ValuesIn(SPLIT_CASES),
                         [](const testing::TestParamInfo<SplitCase>& param) { return param.param.name; });

// --- Fixtures ---------------------------------------------------------------------------------

struct ResidueSpec {
    // The residue number as written in the file; several residues may share it when their
    // insertion codes differ.
    int number;
    // The insertion code, a blank for none.
    char code;
    int atoms;  // 1: CA only; 2: N and CA
};

// Adds one ATOM line per atom. The serial is passed by reference, so numbering runs on from
// residue to residue and chain to chain. Coordinates are computed from the serial, the residue
// number and the atom's slot, which gives the atoms different positions.
void appendResidue(std::string& text, int& serial, char chainId, const ResidueSpec& residue) {
    static const char* const names[] = {" N  ", " CA "};
    // Starts late to leave out N: with atoms = 1 the loop runs for a = 1 alone (CA), with atoms =
    // 2 for a = 0 and 1. Other counts are not supported; 3 would start at index -1.
    for (int a = 2 - residue.atoms; a < 2; ++a) {
        char line[100];
        // PDB lines have fixed columns, so the field widths and blanks in this format matter. With
        // values that fit their fields a line takes 79 characters including the newline, which the
        // buffer holds. The last field is the element, taken from the second character of the atom
        // name: N or C.
        std::snprintf(line, sizeof line, "ATOM  %5d %s ALA %c%4d%c   %8.3f%8.3f%8.3f  1.00  0.00           %c\n", serial,
                      names[a], chainId, residue.number, residue.code, 1.5 * serial, 0.5 * residue.number, 1.0 * a,
                      names[a][1]);
        text += line;
        ++serial;
    }
}

void appendChain(std::string& text, int& serial, char chainId, const std::vector<ResidueSpec>& residues) {
    for (const ResidueSpec& residue : residues) appendResidue(text, serial, chainId, residue);
    text += "TER\n";
}

// Model 1: chain A (1 2 3 4 5 5A 5B 6 7 8, two atoms each), chain B (10-14), a blank-identifier
// chain (201 202). Model 2: chain A (1-3) and chain C (1).
std::string fixtureText() {
    std::string text;
    // One counter serves both models, so serials do not start again at the second MODEL line.
    int serial = 1;
    text += "MODEL        1\n";
    appendChain(text, serial, 'A',
                {{1, ' ', 2}, {2, ' ', 2}, {3, ' ', 2}, {4, ' ', 2}, {5, ' ', 2},
                 {5, 'A', 2}, {5, 'B', 2}, {6, ' ', 2}, {7, ' ', 2}, {8, ' ', 2}});
    appendChain(text, serial, 'B', {{10, ' ', 1}, {11, ' ', 1}, {12, ' ', 1}, {13, ' ', 1}, {14, ' ', 1}});
    appendChain(text, serial, ' ', {{201, ' ', 1}, {202, ' ', 1}});
    text += "ENDMDL\nMODEL        2\n";
    // Chain A has three residues here but ten in model 1, so a description of the chain tells
    // which model it came from.
    appendChain(text, serial, 'A', {{1, ' ', 1}, {2, ' ', 1}, {3, ' ', 1}});
    appendChain(text, serial, 'C', {{1, ' ', 1}});
    text += "ENDMDL\n";
    return text;
}

// Parses text held in memory instead of a file on disk. The name given here becomes the front part
// of each chain's display name, as in "x:A".
std::unique_ptr<PdbFile> parse(const std::string& name, const std::string& text) {
    return pdbParse(name.c_str(), inputOpenFile(test::memoryFile(text), 0), 1);
}

// The residues of a chain as "name n n nA ...", the way a reader of the chain sees it.
std::string describe(const PdbChain& chain) {
    std::string text = chain.displayName;
    for (const PdbResidue& residue : chain.residues) {
        text += ' ' + std::to_string(residue.number);
        // A blank code is left out, so residue 5 reads "5" and its inserted neighbour "5A".
        if (residue.insertionCode != ' ') text += residue.insertionCode;
    }
    return text;
}

// Atoms, residues and codes must still describe one another after any selection.
void expectConsistent(const PdbChain& chain) {
    // Later steps index residues, so a length mismatch ends the check here. An ASSERT leaves only
    // this function, not the calling test, and it needs a function that returns void.
    ASSERT_EQ(chain.sequence.length(), chain.residueCount()) << chain.displayName;
    // The atom index at which the next residue with atoms must start. Residues have to cover the
    // atom list in order, without gap or overlap: ranges 0-1, none, 2-4 move this from 0 to 2 and
    // then to 5.
    int next = 0;
    for (int i = 0; i < chain.residueCount(); ++i) {
        const PdbResidue& residue = chain.residues[i];
        // A residue without atoms is marked by -1 and takes no part in the covering of the atom
        // list.
        if (residue.firstAtom == -1) continue;
        EXPECT_EQ(residue.firstAtom, next) << chain.displayName << " residue " << i;
        ASSERT_LT(residue.lastAtom, chain.atomCount()) << chain.displayName;
        for (int a = residue.firstAtom; a <= residue.lastAtom; ++a) {
            EXPECT_EQ(chain.atoms[a].residueIndex, i) << chain.displayName << " atom " << a;
        }
        next = residue.lastAtom + 1;
    }
    // Catches atoms left over behind the last residue, which the loop itself would not visit.
    EXPECT_EQ(next, chain.atomCount()) << chain.displayName;
}

// What one selection produced: its messages, the chains it took, and their descriptions in the
// same order as the chains.
struct Selected {
    std::string log;
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<std::string> described;
};

// Runs selectChains with a temporary file as its log and collects the result. The PdbFile is
// handed over, so a test that still needs the source afterwards must load it a second time. The
// chains that come back are also checked with expectConsistent, which covers the table cases
// without a word in them.
Selected runSelection(const std::string& fileName, const std::string& chainList, std::unique_ptr<PdbFile> file,
                      const RunSettings& settings) {
    Selected result;
    std::FILE* log = std::tmpfile();
    selectChains(FileArgument{fileName, chainList}, std::move(file), settings, result.chains, LogTarget{0, log});
    std::fflush(log);
    // After the last write the position equals the length of the log, which sizes the string
    // before the stream is rewound for reading.
    const long size = std::ftell(log);
    std::rewind(log);
    result.log.resize(static_cast<std::size_t>(size));
    // An empty log skips the read. A short read clears the text, so that no zero bytes stay at its
    // end.
    if (size > 0 && std::fread(result.log.data(), 1, result.log.size(), log) != result.log.size()) result.log.clear();
    std::fclose(log);
    for (const auto& chain : result.chains) {
        result.described.push_back(describe(*chain));
        expectConsistent(*chain);
    }
    return result;
}

// Ten residues although the last number is 8, because 5, 5A and 5B are three residues. Renumbering
// therefore counts this chain from 1 to 10.
const char* const WHOLE_A = "x:A 1 2 3 4 5 5A 5B 6 7 8";
const char* const WHOLE_B = "x:B 10 11 12 13 14";

// --- Chain lists over the fixture -----------------------------------------------------------------

struct ListCase {
    const char* name;
    // The part after the file name's colon, passed on directly without splitFileArgument.
    const char* chainList;
    // Copied to renumberResidues; when it is 1, ranges are looked up among the new numbers.
    int renumber;
    // The complete expected log, compared character by character, including the order of the
    // messages.
    std::string log;
    // The expected chains in the form describe gives, in the order in which the list takes them.
    std::vector<std::string> chains;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ChainList : public testing::TestWithParam<ListCase> {};

TEST_P(ChainList, TakesWhatItNamesWithItsMessages) {
    const ListCase& c = GetParam();
    RunSettings settings = test::builtInSettings();
    settings.renumberResidues = c.renumber;
    // The file argument "x.pdb" and the parsed name "x" differ on purpose of the check: warnings
    // about a missing chain or model show the first, while loaded chains show the display name
    // built from the second.
    const Selected selected = runSelection("x.pdb", c.chainList, parse("x", fixtureText()), settings);
    EXPECT_EQ(selected.log, c.log);
    EXPECT_EQ(selected.described, c.chains);
}

// Range warnings come in two forms. Text that cannot be read quotes the file and the rest of the
// list, as in "x.pdb:A(2 4)B". A readable range whose ends do not fit quotes the chain and the
// parsed ends, so tabs vanish: "x:A (5B-8A)". In "A(2-4,B)" the comma ends the item before a
// bracket closes it; reading goes on with B, and the left-over ")" is looked up as a chain. A
// missing model skips its item, but a model that is no valid number ends the list.
const ListCase LIST_CASES[] = {
    // Chain identifiers.
    {"OneChain", "A", 0, "   Chain x:A loaded.\n", {WHOLE_A}},
    {"RunOfIdentifiers", "BA", 0, "   Chain x:B loaded.\n   Chain x:A loaded.\n", {WHOLE_B, WHOLE_A}},
    {"SameChainTwice", "A,A", 0, "   Chain x:A loaded.\n   Chain x:A loaded.\n", {WHOLE_A, WHOLE_A}},
    {"BlankIdentifier", " ", 0, "   Chain x loaded.\n", {"x 201 202"}},
    {"MissingChain", "AZB", 0, "   Chain x:A loaded.\n * Couldn't find chain Z of x.pdb.\n   Chain x:B loaded.\n",
     {WHOLE_A, WHOLE_B}},
    {"ClosingBracketAsIdentifier", "A)B", 0,
     "   Chain x:A loaded.\n * Couldn't find chain ) of x.pdb.\n   Chain x:B loaded.\n", {WHOLE_A, WHOLE_B}},
    {"LowerCaseIsAnotherIdentifier", "a", 0, " * Couldn't find chain a of x.pdb.\n", {}},
    // Empty chain parts: every chain of the model, blank identifiers skipped beside others.
    {"LoneComma", ",", 0, "   Chain x:A loaded.\n   Chain x:B loaded.\n", {WHOLE_A, WHOLE_B}},
    {"EmptyItemBetweenCommas", "B,,", 0,
     "   Chain x:B loaded.\n   Chain x:A loaded.\n   Chain x:B loaded.\n", {WHOLE_B, WHOLE_A, WHOLE_B}},
    {"AllChainsOfModelTwo", ":2", 0, "   Chain x:A loaded, model 2.\n   Chain x:C loaded, model 2.\n",
     {"x:A 1 2 3", "x:C 1"}},
    // Models.
    {"ChainOfModelTwo", "A:2", 0, "   Chain x:A loaded (Model 2).\n", {"x:A 1 2 3"}},
    {"ModelWithSign", "A:+2", 0, "   Chain x:A loaded (Model 2).\n", {"x:A 1 2 3"}},
    {"ModelWithLeadingBlanks", "A:  2,B", 0, "   Chain x:A loaded (Model 2).\n   Chain x:B loaded.\n",
     {"x:A 1 2 3", WHOLE_B}},
    {"ModelListGoesOn", "C:2,A:1,B", 0,
     "   Chain x:C loaded (Model 2).\n   Chain x:A loaded (Model 1).\n   Chain x:B loaded.\n",
     {"x:C 1", WHOLE_A, WHOLE_B}},
    {"NextItemRightAfterTheNumber", "A:2B", 0, "   Chain x:A loaded (Model 2).\n   Chain x:B loaded.\n",
     {"x:A 1 2 3", WHOLE_B}},
    {"ColonAtTheEndMeansTheFirstModel", "A:", 0, "   Chain x:A loaded.\n", {WHOLE_A}},
    {"ColonBeforeCommaMeansTheFirstModel", "A:,B", 0, "   Chain x:A loaded.\n   Chain x:B loaded.\n",
     {WHOLE_A, WHOLE_B}},
    {"ModelMissing", "A:7,B", 0, " * Model 7 doesn't exist in x.pdb.\n   Chain x:B loaded.\n", {WHOLE_B}},
    {"ModelZeroMissing", "A:0", 0, " * Model 0 doesn't exist in x.pdb.\n", {}},
    {"ChainMissingInModel", "B:2", 0, " * Couldn't find chain B of x.pdb.\n", {}},
    {"ModelNotANumberEndsTheList", "A:z,B", 0, " * Invalid model specified x.pdb:A:z,B.\n", {}},
    {"InvalidModelKeepsChainsAlreadyTaken", "B,A:z,A", 0,
     "   Chain x:B loaded.\n * Invalid model specified x.pdb:A:z,A.\n", {WHOLE_B}},
    {"NegativeModel", "A:-1", 0, " * Invalid model specified x.pdb:A:-1.\n", {}},
    {"SignWithoutDigits", "A:+", 0, " * Invalid model specified x.pdb:A:+.\n", {}},
    {"HugeModelNumber", "A:99999999999,B", 0, " * Invalid model specified x.pdb:A:99999999999,B.\n", {}},
    // Ranges.
    {"Range", "A(2-4)", 0, "   Chain x:A, residues 2-4 loaded.\n", {"x:A 2 3 4"}},
    {"RangeSpansInsertionCodes", "A(5-6)", 0, "   Chain x:A, residues 5-6 loaded.\n", {"x:A 5 5A 5B 6"}},
    {"RangeWithInsertionCodes", "A(5A-5B)", 0, "   Chain x:A, residues 5A-5B loaded.\n", {"x:A 5A 5B"}},
    {"RangeWithBlanksAroundCodes", "A( 5 A -  6 )", 0, "   Chain x:A, residues 5A-6 loaded.\n", {"x:A 5A 5B 6"}},
    {"RangeWithTabs", "A(\t5\tB\t-\t8\tA\t)", 0, " * Invalid range in x:A (5B-8A).\n", {}},
    {"RangeWithTabsAndCodes", "A(5\tB\t-\t6\t)", 0, "   Chain x:A, residues 5B-6 loaded.\n", {"x:A 5B 6"}},
    {"RangeWithSigns", "A(+2-+3)", 0, "   Chain x:A, residues 2-3 loaded.\n", {"x:A 2 3"}},
    {"WholeChainAsRange", "A(1-8)", 0, "   Chain x:A, residues 1-8 loaded.\n", {WHOLE_A}},
    {"OneResidue", "A(8-8)", 0, "   Chain x:A, residues 8-8 loaded.\n", {"x:A 8"}},
    {"RangeThenChain", "A(2-3)B", 0, "   Chain x:A, residues 2-3 loaded.\n   Chain x:B loaded.\n",
     {"x:A 2 3", WHOLE_B}},
    {"TwoRangesOfOneChain", "A(1-2)A(7-8)", 0,
     "   Chain x:A, residues 1-2 loaded.\n   Chain x:A, residues 7-8 loaded.\n", {"x:A 1 2", "x:A 7 8"}},
    {"RangeOfTheBlankChain", " (202-202)", 0, "   Chain x, residues 202-202 loaded.\n", {"x 202"}},
    {"RangeInModelTwo", "A(2-3):2", 0, "   Chain x:A, residues 2-3, model 2 loaded.\n", {"x:A 2 3"}},
    {"RangeInMissingModel", "A(2-3):7", 0, " * Model 7 doesn't exist in x.pdb.\n", {}},
    {"AnyInsertionCode", "A(5\xFF-5)", 0, "   Chain x:A, residues 5\xFF-5 loaded.\n", {"x:A 5"}},
    // Ranges that select nothing.
    {"EndBeforeStart", "A(4-2)", 0, " * Invalid range in x:A (4-2).\n", {}},
    {"EndMissing", "A(2-99),B", 0, " * Invalid range in x:A (2-99).\n   Chain x:B loaded.\n", {WHOLE_B}},
    {"StartMissing", "A(-3-4)", 0, " * Invalid range in x:A (-3-4).\n", {}},
    {"EndResidueBeforeStartResidue", "A(5B-5A)", 0, " * Invalid range in x:A (5B-5A).\n", {}},
    {"InsertionCodeMissing", "A(5C-6)", 0, " * Invalid range in x:A (5C-6).\n", {}},
    {"ExtremeNumbers", "A(-2147483648-2147483647)", 0, " * Invalid range in x:A (-2147483648-2147483647).\n", {}},
    {"RangeOfMissingChain", "Z(2-4)B", 0, " * Couldn't find chain Z of x.pdb.\n   Chain x:B loaded.\n", {WHOLE_B}},
    // Ranges that cannot be read.
    {"NoClosingBracket", "A(2-4", 0, " * Invalid range in x.pdb:A(2-4.\n", {}},
    {"NoClosingBracketInTheItem", "A(2-4,B)", 0,
     " * Invalid range in x.pdb:A(2-4,B).\n   Chain x:B loaded.\n * Couldn't find chain ) of x.pdb.\n", {WHOLE_B}},
    {"NoDash", "A(2 4)B", 0, " * Invalid range in x.pdb:A(2 4)B.\n   Chain x:B loaded.\n", {WHOLE_B}},
    {"NoStart", "A(-4)", 0, " * Invalid range in x.pdb:A(-4).\n", {}},
    {"NoEnd", "A(2-)", 0, " * Invalid range in x.pdb:A(2-).\n", {}},
    {"Empty", "A()", 0, " * Invalid range in x.pdb:A().\n", {}},
    {"TextAfterTheEndCode", "A(2-4 x y)", 0, " * Invalid range in x.pdb:A(2-4 x y).\n", {}},
    {"TwoStartCodes", "A(5AB-6)", 0, " * Invalid range in x.pdb:A(5AB-6).\n", {}},
    {"OpeningBracketTwice", "A((2-4)B", 0, " * Invalid range in x.pdb:A((2-4)B.\n   Chain x:B loaded.\n", {WHOLE_B}},
    {"HugeNumber", "A(99999999999-5)", 0, " * Invalid range in x.pdb:A(99999999999-5).\n", {}},
    {"RangeOnItsOwn", "(2-4)", 0, " * Couldn't find chain ( of x.pdb.\n * Couldn't find chain 2 of x.pdb.\n"
                                   " * Couldn't find chain - of x.pdb.\n * Couldn't find chain 4 of x.pdb.\n"
                                   " * Couldn't find chain ) of x.pdb.\n", {}},
    // Renumbering: ranges refer to the new numbers.
    {"RenumberedWholeChain", "A", 1, "   Chain x:A loaded.\n", {"x:A 1 2 3 4 5 6 7 8 9 10"}},
    {"RenumberedRange", "A(6-8)", 1, "   Chain x:A, residues 6-8 loaded.\n", {"x:A 6 7 8"}},
    {"RangeWithoutRenumbering", "A(6-8)", 0, "   Chain x:A, residues 6-8 loaded.\n", {"x:A 6 7 8"}},
    {"RenumberedRangePastTheEnd", "B(3-6)", 1, " * Invalid range in x:B (3-6).\n", {}},
    {"RenumberedInsertionCodesAreGone", "A(5A-5B)", 1, " * Invalid range in x:A (5A-5B).\n", {}},
    {"RenumberedOriginalNumbersAreGone", "B(10-12)", 1, " * Invalid range in x:B (10-12).\n", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChainList, testing::ValuesIn(LIST_CASES),
                         [](const testing::TestParamInfo<ListCase>& param) { return param.param.name; });

// Renumbering gives the kept residues of a cut chain the numbers they had in the whole chain, and
// the range keeps its own atoms.
TEST(ChainList, RenumberedRangeKeepsTheAtomsOfTheResiduesItNames) {
    RunSettings settings = test::builtInSettings();
    settings.renumberResidues = 1;
    // Renumbering turns 5, 5A, 5B into 5, 6, 7, so the range 6-7 names the residues that the file
    // calls 5A and 5B.
    const Selected selected = runSelection("x.pdb", "A(6-7)", parse("x", fixtureText()), settings);
    ASSERT_EQ(selected.chains.size(), 1u);
    const PdbChain& chain = *selected.chains[0];
    // Two residues with N and CA each.
    ASSERT_EQ(chain.atomCount(), 4);
    // The 6th and 7th residues of the file are 5A and 5B.
    for (const PdbAtom& atom : chain.atoms) {
        // Renumbering changes the residues' numbers, while the atoms keep number and insertion
        // code from the file. That makes it possible to tell here which residues were really
        // taken.
        EXPECT_EQ(atom.residueNumber, 5);
        // residueIndex counts within the cut chain, so 5A is 0 and 5B is 1.
        EXPECT_EQ(atom.insertionCode, atom.residueIndex == 0 ? 'A' : 'B');
    }
    EXPECT_STREQ(chain.atoms[0].name, " N  ");
    EXPECT_STREQ(chain.atoms[1].name, " CA ");
}

// Takes a range of A and then the whole of A. If the cut changed the chain in the file itself, the
// second item would find two residues instead of ten.
TEST(ChainList, ChainsTakenFromAListAreCopiesOfOneFile) {
    const Selected selected = runSelection("x.pdb", "A(2-3)A", parse("x", fixtureText()), test::builtInSettings());
    ASSERT_EQ(selected.chains.size(), 2u);
    // Two residues of two atoms, against ten residues of two atoms for the whole chain below.
    EXPECT_EQ(selected.chains[0]->atomCount(), 4);
    EXPECT_EQ(selected.chains[1]->atomCount(), 20);
}

// Each unknown identifier gives its own warning. The one valid chain stands at the very end, so a
// list that was cut short anywhere would lose it.
TEST(ChainList, TenThousandCharactersAreReadToTheEnd) {
    const std::string list = std::string(9999, 'Q') + "B";
    const Selected selected = runSelection("x.pdb", list, parse("x", fixtureText()), test::builtInSettings());
    std::string expected;
    for (int i = 0; i < 9999; ++i) expected += " * Couldn't find chain Q of x.pdb.\n";
    expected += "   Chain x:B loaded.\n";
    EXPECT_EQ(selected.log, expected);
    EXPECT_EQ(selected.described, std::vector<std::string>{WHOLE_B});
}

// The run of brackets forms one item. It gives a single warning that quotes the rest of the list,
// and reading resumes behind the comma with B; a warning for each bracket would show up as
// thousands of lines.
TEST(ChainList, ManyUnclosedBracketsWarnOncePerItem) {
    const std::string list = std::string(5000, '(') + ",B";
    const Selected selected = runSelection("x.pdb", list, parse("x", fixtureText()), test::builtInSettings());
    EXPECT_EQ(selected.log, " * Invalid range in x.pdb:" + list + ".\n   Chain x:B loaded.\n");
}

// The file name, the list and the parsed name hold printf directives. They must pass through as
// plain text: used as a format, %s would read an argument that is not there and %n would write to
// memory.
TEST(ChainList, MessagesAreNotFormats) {
    const Selected selected = runSelection("%s%n.pdb", "%", parse("%d", fixtureText()), test::builtInSettings());
    EXPECT_EQ(selected.log, " * Couldn't find chain % of %s%n.pdb.\n");
}

// A cut chain written as PDB and read back holds the range's residues with their own atoms.
TEST(ChainList, CutChainWritesTheRangeWithItsOwnAtoms) {
    const std::string path = test::dataPath("1hpv.pdb");
    // Loaded apart from the file given to runSelection, which takes its own over. The pointers in
    // wanted refer to atoms of this one, so it has to live until the last comparison.
    const std::unique_ptr<PdbFile> source = pdbLoad(path, 1);
    ASSERT_NE(source, nullptr);
    const PdbChain& whole = *source->models[0]->chains[0];
    ASSERT_EQ(whole.chainId, 'A');
    std::vector<const PdbAtom*> wanted;
    for (const PdbAtom& atom : whole.atoms) {
        // Both ends belong to the range, and residues with an insertion code would count under
        // their number.
        if (atom.residueNumber >= 10 && atom.residueNumber <= 20) wanted.push_back(&atom);
    }
    // Guards against a comparison that passes because hardly an atom was found.
    ASSERT_GT(wanted.size(), 50u);

    const Selected selected = runSelection(path, "A(10-20)", pdbLoad(path, 1), test::builtInSettings());
    ASSERT_EQ(selected.chains.size(), 1u);
    std::FILE* out = std::tmpfile();
    pdbWriteChains({selected.chains[0].get()}, out);
    // The same stream is read next, so its position must go back to the start.
    std::rewind(out);
    // Parsed under another name, which is why the description below begins with "back:A".
    const std::unique_ptr<PdbFile> back = pdbParse("back", inputOpenFile(out, 0), 1);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->modelCount(), 1);
    ASSERT_EQ(back->models[0]->chainCount(), 1);
    const PdbChain& chain = *back->models[0]->chains[0];
    // Checks the residue numbers as read back from the written text, so a chain cut correctly in
    // memory but written wrongly would fail here.
    EXPECT_EQ(describe(chain), "back:A 10 11 12 13 14 15 16 17 18 19 20");
    ASSERT_EQ(static_cast<std::size_t>(chain.atomCount()), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_STREQ(chain.atoms[i].name, wanted[i]->name) << i;
        EXPECT_EQ(chain.atoms[i].residueNumber, wanted[i]->residueNumber) << i;
        // PDB text holds coordinates with three decimals, so rounding can move a value by half of
        // 0.001.
        EXPECT_NEAR(chain.atoms[i].x, wanted[i]->x, 5e-4) << i;
        EXPECT_NEAR(chain.atoms[i].y, wanted[i]->y, 5e-4) << i;
        EXPECT_NEAR(chain.atoms[i].z, wanted[i]->z, 5e-4) << i;
    }
}

// --- Whole files ---------------------------------------------------------------------------------

TEST(WholeFile, TakesTheNamedChainsOfTheFirstModelOnly) {
    // An empty chain list stands for the whole file. The first model also holds the blank chain
    // 201 202, which is passed over without a message because named chains stand beside it.
    const Selected selected = runSelection("x.pdb", "", parse("x", fixtureText()), test::builtInSettings());
    EXPECT_EQ(selected.log, "   Chain x:A loaded.\n   Chain x:B loaded.\n");
    EXPECT_EQ(selected.described, (std::vector<std::string>{WHOLE_A, WHOLE_B}));
}

TEST(WholeFile, AnnouncesChainsOnlyWhenAsked) {
    RunSettings settings = test::builtInSettings();
    // Silences the "loaded" lines; the chains are still taken, as the count below shows.
    settings.announceChains = 0;
    const Selected selected = runSelection("x.pdb", "", parse("x", fixtureText()), settings);
    EXPECT_EQ(selected.log, "");
    EXPECT_EQ(selected.chains.size(), 2u);
}

TEST(WholeFile, IsRenumberedWhenAsked) {
    RunSettings settings = test::builtInSettings();
    settings.renumberResidues = 1;
    const Selected selected = runSelection("x.pdb", "", parse("x", fixtureText()), settings);
    // Counting starts again in each chain: 5A becomes 6 in A, and 10 becomes 1 in B.
    EXPECT_EQ(selected.described, (std::vector<std::string>{"x:A 1 2 3 4 5 6 7 8 9 10", "x:B 1 2 3 4 5"}));
}

// The text has no MODEL line, and its chain has no identifier, so the display name is the bare "y"
// without a colon.
TEST(WholeFile, TakesALoneBlankIdentifierChain) {
    std::string text;
    int serial = 1;
    appendChain(text, serial, ' ', {{7, ' ', 2}, {8, ' ', 2}});
    const Selected selected = runSelection("y.pdb", "", parse("y", text), test::builtInSettings());
    EXPECT_EQ(selected.log, "   Chain y loaded.\n");
    EXPECT_EQ(selected.described, std::vector<std::string>{"y 7 8"});
}

// Builds a first model of blank-identifier chains, each with one residue and one atom.
std::unique_ptr<PdbFile> blankChains(int count) {
    auto file = std::make_unique<PdbFile>();
    file->name = "y";
    PdbModel& model = pdbAddModel(*file, 1);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<PdbChain> chain = pdbNewChain("y", ' ');
        PdbResidue residue;
        std::snprintf(residue.name, sizeof residue.name, "GLY");
        residue.number = 10 + i;
        residue.insertionCode = ' ';
        // First and last atom are both inclusive, so 0 and 0 mean one atom.
        residue.firstAtom = 0;
        residue.lastAtom = 0;
        chain->residues.push_back(residue);
        // expectConsistent compares this atom's residueIndex with 0, so the default value has to
        // agree with that.
        chain->atoms.emplace_back();
        // One code per residue, because expectConsistent wants the sequence as long as the residue
        // list.
        chain->sequence.codes.push_back(9);
        model.chains.push_back(std::move(chain));
    }
    return file;
}

// With two blank chains an identifier cannot tell them apart. Neither is taken, and the warning is
// the same as for a model without chains.
TEST(WholeFile, SeveralBlankIdentifierChainsAreNotTaken) {
    const Selected selected = runSelection("y.pdb", "", blankChains(2), test::builtInSettings());
    EXPECT_EQ(selected.log, " * Couldn't find chains in y.pdb.\n");
    EXPECT_TRUE(selected.chains.empty());
}

// The model exists but is empty. This is reported as chains not found, not as a file that could
// not be read.
TEST(WholeFile, FirstModelWithoutChains) {
    const Selected selected = runSelection("y.pdb", "", blankChains(0), test::builtInSettings());
    EXPECT_EQ(selected.log, " * Couldn't find chains in y.pdb.\n");
}

TEST(ChainList, EmptyChainPartTakesABlankChainOnlyWhenItIsAlone) {
    // An empty item that finds nothing stays silent, unlike an empty list, which warns that it
    // couldn't find chains.
    Selected selected = runSelection("y.pdb", ",", blankChains(2), test::builtInSettings());
    EXPECT_EQ(selected.log, "");
    // With a single blank chain the same kind of item does take it, and the message names the
    // model because the list did.
    selected = runSelection("y.pdb", ":1", blankChains(1), test::builtInSettings());
    EXPECT_EQ(selected.log, "   Chain y loaded, model 1.\n");
    EXPECT_EQ(selected.described, std::vector<std::string>{"y 10"});
}

// A null file and a file parsed from empty text end in the same message. In the first call the
// chain list "A" adds no warning of its own.
TEST(WholeFile, FileThatCannotBeReadIsSkipped) {
    Selected selected = runSelection("gone.pdb", "A", nullptr, test::builtInSettings());
    EXPECT_EQ(selected.log, " * Error reading gone.pdb, skipping.\n");
    selected = runSelection("empty.pdb", "", parse("empty", ""), test::builtInSettings());
    EXPECT_EQ(selected.log, " * Error reading empty.pdb, skipping.\n");
    EXPECT_TRUE(selected.chains.empty());
}

// --- Cutting a chain ---------------------------------------------------------------------------

// Residues 0 to 4 with atoms {0,1}, none, {2,3,4}, {5}, none; codes 1 to 5.
PdbChain gappedChain() {
    PdbChain chain;
    // Paired with lastAtoms by residue; -1 in both marks a residue without atoms. The ranges are
    // inclusive.
    const int firstAtoms[] = {0, -1, 2, 5, -1};
    const int lastAtoms[] = {1, -1, 4, 5, -1};
    for (int i = 0; i < 5; ++i) {
        PdbResidue residue;
        residue.number = 100 + i;
        residue.insertionCode = ' ';
        residue.firstAtom = firstAtoms[i];
        residue.lastAtom = lastAtoms[i];
        chain.residues.push_back(residue);
        chain.sequence.codes.push_back(static_cast<ResidueCode>(i + 1));
        // The first condition skips residues without atoms. Atoms are added in index order, so
        // each serial equals the atom's index before any cut and later tells which atoms were
        // kept.
        for (int a = firstAtoms[i]; a != -1 && a <= lastAtoms[i]; ++a) {
            PdbAtom atom;
            atom.residueIndex = i;
            atom.serial = a;
            chain.atoms.push_back(atom);
        }
    }
    return chain;
}

TEST(CutChain, KeepsTheRangeWithItsAtomsAndCodes) {
    PdbChain chain = gappedChain();
    // The bounds are positions in the residue list, both inclusive, not residue numbers: 1 to 3
    // keeps the residues numbered 101 to 103.
    cutChain(chain, 1, 3);
    ASSERT_EQ(chain.residueCount(), 3);
    EXPECT_EQ(chain.residues[0].number, 101);
    // A residue without atoms keeps its -1; shifting it like the other indices would give a false
    // range.
    EXPECT_EQ(chain.residues[0].firstAtom, -1);
    EXPECT_EQ(chain.residues[0].lastAtom, -1);
    // Atoms 0 and 1 went with residue 0, so ranges move down by 2: 2-4 becomes 0-2 and 5-5 becomes
    // 3-3.
    EXPECT_EQ(chain.residues[1].firstAtom, 0);
    EXPECT_EQ(chain.residues[1].lastAtom, 2);
    EXPECT_EQ(chain.residues[2].firstAtom, 3);
    EXPECT_EQ(chain.residues[2].lastAtom, 3);
    ASSERT_EQ(chain.atomCount(), 4);
    const int serials[] = {2, 3, 4, 5};
    // Residue indices move down by 1, the number of residues cut off in front: 2 becomes 1 and 3
    // becomes 2.
    const int indices[] = {1, 1, 1, 2};
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(chain.atoms[a].serial, serials[a]);
        EXPECT_EQ(chain.atoms[a].residueIndex, indices[a]);
    }
    EXPECT_EQ(chain.sequence.codes, (std::vector<ResidueCode>{2, 3, 4}));
}

TEST(CutChain, RangeWithoutAtomsKeepsNone) {
    PdbChain chain = gappedChain();
    // Position 4 has no atoms, so the cut finds no first atom to count from and has to leave the
    // atom list empty.
    cutChain(chain, 4, 4);
    ASSERT_EQ(chain.residueCount(), 1);
    EXPECT_EQ(chain.atomCount(), 0);
    EXPECT_EQ(chain.residues[0].firstAtom, -1);
    EXPECT_EQ(chain.sequence.codes, std::vector<ResidueCode>{5});
}

TEST(Renumber, NumbersFromOneWithBlankCodes) {
    PdbChain chain = gappedChain();
    // An insertion code on one residue shows that renumbering clears codes as well as replacing
    // the numbers 100 to 104.
    chain.residues[2].insertionCode = 'A';
    renumberChain(chain);
    for (int i = 0; i < chain.residueCount(); ++i) {
        EXPECT_EQ(chain.residues[i].number, i + 1);
        EXPECT_EQ(chain.residues[i].insertionCode, ' ');
    }
}

}  // namespace
}  // namespace vorn
