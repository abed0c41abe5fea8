// The PDB reader: the columns of each record, grouping of atoms into residues, chains, models,
// chain-name remarks, real entries checked against their own SEQRES and REMARK 465 records and
// against a second reader, and inputs that are broken on purpose.
#include "pdb/pdb_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdb/residue_codes.hpp"
#include "tests/pdb/structure_rules.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::checkLoaded;

// Runs the reader on text held in memory, so a case needs no file on disk. SEQRES reading is on by
// default, and the name ends up in file, model and chain names. The result can be null for null
// input, which is why several tests assert it before use.
std::unique_ptr<PdbFile> parseText(const std::string& text, int readSeqres = 1, const char* name = "1abc") {
    return pdbParse(name, inputOpenFile(test::memoryFile(text), 0), readSeqres);
}

// Puts `text` into the line from 1-based column `first` on, padding the line with blanks as needed.
void putColumns(std::string& line, int first, const std::string& text) {
    // Turns the 1-based column into an index, so column 23 becomes index 22. `first` must be at
    // least 1, because 0 would wrap around to a huge unsigned value.
    const std::size_t at = static_cast<std::size_t>(first - 1);
    // The line only ever grows here. Whatever already stands to the right of the edit is kept,
    // which lets cases apply several edits to one record in turn.
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    // Replaces exactly as many characters as it writes, so later columns do not shift. "0010" at
    // column 23 covers columns 23-26 and leaves the insertion code in 27 alone.
    line.replace(at, text.size(), text);
}

// An 80-column coordinate record. The atom name is the four columns 13-16 as written.
std::string coordinateLine(const char* record, const char* atomName, const char* residueName, char chainId,
                           int residueNumber, char insertionCode = ' ', char altLoc = ' ', double x = 1.0) {
    char text[128];
    // The widths add up to 80: the chain falls in column 22, the residue number in 23-26, the
    // insertion code in 27, the coordinates in 31-54 and the element in 77-78. These are minimum
    // widths, so an atom name of five characters or a residue number of five digits would push the
    // later fields out of place. Serial, y, z, occupancy, temperature factor and element are the
    // same for each record; tests that need to tell atoms apart do it by `x`.
    std::snprintf(text, sizeof(text), "%-6s%5d %-4s%c%-3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s  ", record,
                  1, atomName, altLoc, residueName, chainId, residueNumber, insertionCode, x, 2.0, 3.0, 1.0, 15.0,
                  " C");
    return text;
}

std::string atomLine(const char* atomName, const char* residueName, char chainId, int residueNumber,
                     char insertionCode = ' ', char altLoc = ' ', double x = 1.0) {
    return coordinateLine("ATOM", atomName, residueName, chainId, residueNumber, insertionCode, altLoc, x) + "\n";
}

// Takes no insertion code, alternate location or x, so these keep the blank and 1.0 defaults of
// `coordinateLine`.
std::string hetatmLine(const char* atomName, const char* residueName, char chainId, int residueNumber) {
    return coordinateLine("HETATM", atomName, residueName, chainId, residueNumber) + "\n";
}

std::string terLine(const char* residueName, char chainId, int residueNumber) {
    char text[64];
    // Places residue name, chain and number in the same columns as a coordinate record (18-20, 22
    // and 23-26). The result has 26 characters, above the 21 that `TerRules` shows a TER record
    // needs.
    std::snprintf(text, sizeof(text), "TER   %5d      %-3s %c%4d\n", 99, residueName, chainId, residueNumber);
    return text;
}

// SEQRES lines of up to 13 names each for one chain.
std::string seqresLines(char chainId, const std::vector<std::string>& names) {
    std::string text;
    // Each pass writes one line: 14 names give a line numbered 1 with 13 names and a line numbered
    // 2 with one. An empty list gives no line at all.
    for (std::size_t first = 0; first < names.size(); first += 13) {
        char head[32];
        // The head repeats the chain's total count on each line, not the count of that line. With
        // a count of up to four digits it is 18 characters long, and the blank put before each
        // name makes the first one start in column 20.
        std::snprintf(head, sizeof(head), "SEQRES %3d %c %4d ", static_cast<int>(first / 13 + 1), chainId,
                      static_cast<int>(names.size()));
        std::string line = head;
        for (std::size_t k = first; k < names.size() && k < first + 13; ++k) line += " " + names[k];
        // Pads to the full record width, so the reader meets blanks after the last name instead of
        // the end of the line.
        line.resize(80, ' ');
        text += line + "\n";
    }
    return text;
}

// "name number[code][*]" per residue, * marking a residue with atoms.
std::string describe(const PdbChain& chain) {
    std::string text;
    for (const PdbResidue& r : chain.residues) {
        if (!text.empty()) text += ' ';
        text += r.name;
        // A declared residue that could not be numbered prints its name alone, so a missing number
        // is visible in the expected string.
        if (r.number != UNNUMBERED_RESIDUE) text += std::to_string(r.number);
        if (r.insertionCode != ' ') text += r.insertionCode;
        // A negative `firstAtom` is how a residue without coordinates is told apart; 0 is a valid
        // index, that of the chain's first atom.
        if (r.firstAtom >= 0) text += '*';
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Coordinate record columns, one record per case.

struct ColumnEdit {
    // 1-based, as the columns are counted in the format and in `putColumns`.
    int first;
    const char* text;
};

// The defaults are the values of the unedited record in `ReadEachFieldOnItsOwnColumns`. A case
// therefore states only what its edit changes, and the other fields are still checked, which
// catches an edit that leaks into a neighbouring column. Changing the base record means changing
// these too.
struct AtomFields {
    int serial = 1;
    int residueNumber = 7;
    double x = 11.104, y = 6.134, z = -6.504;
    float occupancy = 1.0f, tempFactor = 20.0f;
    const char* element = " C";
    int charge = 0;
};

struct ColumnCase {
    // Becomes part of the test's name, so it must be unique within the suite and made of letters,
    // digits and underscores.
    const char* label;
    std::vector<ColumnEdit> edits;
    std::size_t length = 80;  // the line is cut (or padded) to this length
    // When false, the record must leave no atom behind and `expected` is not looked at.
    bool stored = true;
    AtomFields expected = {};
    int models = 1;  // a line too short for a coordinate record opens no model
};

// Starts from the defaults and overwrites the named fields. A name that matches none of the tests
// below is ignored without notice, so a misspelt one leaves the base value as the expectation.
AtomFields fields(std::initializer_list<std::pair<const char*, double>> changes, const char* element = " C",
                  int charge = 0) {
    AtomFields f;
    for (const auto& [field, value] : changes) {
        const std::string name = field;
        if (name == "serial") f.serial = static_cast<int>(value);
        if (name == "number") f.residueNumber = static_cast<int>(value);
        if (name == "x") f.x = value;
        if (name == "y") f.y = value;
        if (name == "z") f.z = value;
        // Narrowed to float because that is how the fields are compared: 999.99 has no exact
        // float, and both sides need the same rounding.
        if (name == "occupancy") f.occupancy = static_cast<float>(value);
        if (name == "tempFactor") f.tempFactor = static_cast<float>(value);
    }
    f.element = element;
    f.charge = charge;
    return f;
}

class CoordinateColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(CoordinateColumns, ReadEachFieldOnItsOwnColumns) {
    const ColumnCase& c = GetParam();
    //                   1         2         3         4         5         6         7         8
    //          12345678901234567890123456789012345678901234567890123456789012345678901234567890
    std::string line = "ATOM      1  CA  ALA A   7      11.104   6.134  -6.504  1.00 20.00           C  ";
    // The column numbers in the cases hold only if the base record is exactly 80 characters long,
    // so a slip in editing it stops here instead of failing every case in its own way.
    ASSERT_EQ(line.size(), 80u);
    for (const ColumnEdit& edit : c.edits) putColumns(line, edit.first, edit.text);
    // The cut comes after the edits. Done earlier, an edit near the end would pad the line again
    // and undo the short length that the case is about.
    line.resize(c.length, ' ');

    const auto file = parseText(line + "\n");
    ASSERT_TRUE(file);
    if (!c.stored) {
        // An ignored record may still have opened its model and chain, but nothing of it was kept.
        ASSERT_EQ(file->modelCount(), c.models);
        for (const auto& model : file->models) {
            for (const auto& chain : model->chains) EXPECT_EQ(chain->atomCount(), 0);
        }
        return;
    }
    // These counts are asserted and not merely expected, because the code below indexes into each
    // list and would read past the end if one were empty.
    ASSERT_EQ(file->modelCount(), 1);
    ASSERT_EQ(file->models[0]->chainCount(), 1);
    const PdbChain& chain = *file->models[0]->chains[0];
    ASSERT_EQ(chain.atomCount(), 1);
    const PdbAtom& atom = chain.atoms[0];
    const AtomFields& e = c.expected;
    EXPECT_EQ(atom.serial, e.serial);
    EXPECT_EQ(atom.residueNumber, e.residueNumber);
    EXPECT_DOUBLE_EQ(atom.x, e.x);
    EXPECT_DOUBLE_EQ(atom.y, e.y);
    EXPECT_DOUBLE_EQ(atom.z, e.z);
    EXPECT_FLOAT_EQ(atom.occupancy, e.occupancy);
    EXPECT_FLOAT_EQ(atom.tempFactor, e.tempFactor);
    EXPECT_STREQ(atom.element, e.element);
    EXPECT_EQ(atom.charge, e.charge);
    // The number is held twice, in the atom and in the residue built from it, and both have to
    // agree.
    EXPECT_EQ(chain.residues[0].number, e.residueNumber);
}

// Some values worked through: "00017" is octal, 8 + 7 = 15, while "089" stops at the 8 and leaves
// 0. "-123.456-2345.67-3456.78" is 24 characters, three touching fields of eight. A residue number
// or coordinate that cannot be read drops the record, but a bad serial, occupancy or temperature
// factor reads as 0. A temperature factor of 1e99 would fit a double but not a float. With "N1"
// and no sign, the element columns are not believed either, and the element comes from the atom
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordinateColumns,
    testing::Values(
        ColumnCase{"Standard", {}},
        // Integers as "%i" reads them: octal after a leading 0, hexadecimal after 0x, a sign.
        ColumnCase{"SerialOctal", {{7, "00017"}}, 80, true, fields({{"serial", 15}})},
        ColumnCase{"SerialHexadecimal", {{7, " 0x1F"}}, 80, true, fields({{"serial", 31}})},
        ColumnCase{"SerialNegative", {{7, "  -12"}}, 80, true, fields({{"serial", -12}})},
        ColumnCase{"SerialOctalStopsAtEight", {{7, "  089"}}, 80, true, fields({{"serial", 0}})},
        ColumnCase{"SerialDigitsThenLetters", {{7, "12abc"}}, 80, true, fields({{"serial", 12}})},
        ColumnCase{"SerialUnreadableIsZero", {{7, "  abc"}}, 80, true, fields({{"serial", 0}})},
        ColumnCase{"SerialBlankIsZero", {{7, "     "}}, 80, true, fields({{"serial", 0}})},
        // Columns 7-11 end where the atom name begins; a digit in column 12 is not part of them.
        ColumnCase{"SerialEndsAtColumn11", {{7, "   12"}, {12, "3"}}, 80, true, fields({{"serial", 12}})},
        ColumnCase{"SerialWideHexadecimal", {{7, "0xFFF"}}, 80, true, fields({{"serial", 4095}})},
        ColumnCase{"ResidueNumberOctal", {{23, "0010"}}, 80, true, fields({{"number", 8}})},
        ColumnCase{"ResidueNumberHexadecimal", {{23, "0x1A"}}, 80, true, fields({{"number", 26}})},
        ColumnCase{"ResidueNumberNegative", {{23, "  -3"}}, 80, true, fields({{"number", -3}})},
        ColumnCase{"ResidueNumberPlusSign", {{23, " +42"}}, 80, true, fields({{"number", 42}})},
        // The insertion code column right after the number is not read into it.
        ColumnCase{"ResidueNumberEndsAtColumn26", {{23, "  12"}, {27, "3"}}, 80, true, fields({{"number", 12}})},
        ColumnCase{"ResidueNumberUnreadable", {{23, "   x"}}, 80, false},
        ColumnCase{"ResidueNumberBlank", {{23, "    "}}, 80, false},
        ColumnCase{"ResidueNumberSignAlone", {{23, "   -"}}, 80, false},
        // Reals as "%lf" reads them, each on its eight columns.
        ColumnCase{"CoordinatesTouching", {{31, "-123.456-2345.67-3456.78"}}, 80, true,
                   fields({{"x", -123.456}, {"y", -2345.67}, {"z", -3456.78}})},
        ColumnCase{"CoordinateWithExponent", {{31, "  1.5e2 "}}, 80, true, fields({{"x", 150}})},
        ColumnCase{"CoordinateWithoutPoint", {{39, "      -4"}}, 80, true, fields({{"y", -4}})},
        ColumnCase{"CoordinateTwoPoints", {{47, "  1.5.25"}}, 80, true, fields({{"z", 1.5}})},
        ColumnCase{"CoordinateUnreadable", {{39, "   abc  "}}, 80, false},
        ColumnCase{"CoordinateBlank", {{47, "        "}}, 80, false},
        ColumnCase{"CoordinatePointAlone", {{31, "       ."}}, 80, false},
        // Values that are not finite would poison every distance: the record is not used.
        ColumnCase{"CoordinateNotANumber", {{31, "     nan"}}, 80, false},
        ColumnCase{"CoordinateInfinite", {{39, "    -inf"}}, 80, false},
        ColumnCase{"CoordinateOverflowing", {{47, "  1e9999"}}, 80, false},
        // Neither are magnitudes no structure reaches: their squares overflow the superpositions.
        ColumnCase{"CoordinateBeyondTheLimit", {{31, "   1e200"}}, 80, false},
        ColumnCase{"CoordinateJustBeyondTheLimit", {{39, "-1000001"}}, 80, false},
        ColumnCase{"CoordinateAtTheLimit", {{47, "    -1e6"}}, 80, true, fields({{"z", -1e6}})},
        // Occupancy and temperature factor as "%f", read only from lines of 66 characters or more.
        ColumnCase{"Length54ReadsNoOccupancy", {}, 54, true, fields({{"occupancy", 0}, {"tempFactor", 0}})},
        ColumnCase{"Length53IsNoRecord", {}, 53, false, {}, 0},
        ColumnCase{"Length65ReadsNoOccupancy", {}, 65, true, fields({{"occupancy", 0}, {"tempFactor", 0}})},
        ColumnCase{"Length66ReadsBoth", {}, 66, true, fields({})},
        ColumnCase{"OccupancyTouchingTempFactor", {{55, "100.00999.99"}}, 80, true,
                   fields({{"occupancy", 100}, {"tempFactor", 999.99}})},
        ColumnCase{"OccupancyUnreadableIsZero", {{55, "  abcd"}}, 80, true, fields({{"occupancy", 0}})},
        ColumnCase{"TempFactorBlankIsZero", {{61, "      "}}, 80, true, fields({{"tempFactor", 0}})},
        // Values that are not finite could not be written back: they read as unreadable ones.
        ColumnCase{"OccupancyNotANumberIsZero", {{55, "   nan"}}, 80, true, fields({{"occupancy", 0}})},
        ColumnCase{"TempFactorOverflowingIsZero", {{61, "  1e99"}}, 80, true, fields({{"tempFactor", 0}})},
        // Element and charge.
        ColumnCase{"ChargeTwoMinus", {{77, "FE2-"}}, 80, true, fields({}, "FE", -2)},
        ColumnCase{"ChargeOnePlus", {{77, " N1+"}}, 80, true, fields({}, " N", 1)},
        ColumnCase{"ChargeDigitWithoutSign", {{13, "FE  "}, {77, " N1 "}}, 80, true, fields({}, "FE", 0)},
        ColumnCase{"ChargeSignFirst", {{77, " N+1"}}, 80, true, fields({}, " C", 0)},
        ColumnCase{"ElementTwoLetters", {{77, "SE  "}}, 80, true, fields({}, "SE", 0)},
        ColumnCase{"ElementLowerCaseTakenFromName", {{77, "Se  "}}, 80, true, fields({}, " C", 0)},
        ColumnCase{"ElementBlankTakenFromName", {{13, "FE  "}, {77, "    "}}, 80, true, fields({}, "FE", 0)},
        ColumnCase{"ElementFromNameWithDigitFirst", {{13, "1HB "}, {77, "    "}}, 80, true, fields({}, " H", 0)},
        // Old files put a serial number in columns 73-80: neither element nor charge.
        ColumnCase{"OldIdentificationColumns", {{73, "1HPV1704"}}, 80, true, fields({}, " C", 0)},
        ColumnCase{"Length79TakesElementFromName", {{13, "ZN  "}, {77, "ZN"}}, 79, true, fields({}, "ZN", 0)},
        ColumnCase{"Length79IgnoresElementColumns", {{13, " CA "}, {77, "FE"}}, 79, true, fields({}, " C", 0)}),
    [](const testing::TestParamInfo<ColumnCase>& param) { return param.param.label; });

TEST(PdbParse, StoresTheTextFieldsVerbatim) {
    std::string line = "hetatm   12";
    // Column by column: atom name in 13-16, alternate location B in 17, residue name "zN " in
    // 18-20, chain b in 22, number 15 in 23-26 and insertion code Q in 27. The lower-case letters
    // are there to show that only the record name is matched without regard to case.
    putColumns(line, 13, "ZN  BzN  b  15Q   ");
    putColumns(line, 31, "  -1.000   2.000   3.000  0.50 10.00");
    putColumns(line, 77, "ZN2+");
    const auto file = parseText(line + "\n");
    ASSERT_EQ(file->modelCount(), 1);
    ASSERT_EQ(file->models[0]->chainCount(), 1);
    const PdbChain& chain = *file->models[0]->chains[0];
    EXPECT_EQ(chain.chainId, 'b');  // not case-folded
    ASSERT_EQ(chain.atomCount(), 1);
    const PdbAtom& atom = chain.atoms[0];
    EXPECT_STREQ(atom.name, "ZN  ");
    EXPECT_EQ(atom.altLoc, 'B');
    // The trailing blank stays: names are held at their full column width, not trimmed.
    EXPECT_STREQ(atom.residueName, "zN ");
    EXPECT_EQ(atom.insertionCode, 'Q');
    EXPECT_EQ(atom.residueNumber, 15);
    EXPECT_STREQ(atom.element, "ZN");
    EXPECT_EQ(atom.charge, 2);
    // The only record is a HETATM, and such records do not count as standard atoms.
    EXPECT_FALSE(chain.hasStandardAtoms);
}

TEST(PdbParse, RecognisesRecordNamesWithoutRegardToCase) {
    const std::string text = "atom      1  CA  ALA A   1       1.000   2.000   3.000\n"
                             "Atom      2  CA  GLY A   2       1.000   2.000   3.000\n"
                             "ATOMS     3  CA  SER A   3       1.000   2.000   3.000\n"   // not "ATOM" and two blanks
                             "ATOM 1    4  CA  SER A   4       1.000   2.000   3.000\n";  // neither
    // All four lines are exactly 54 characters, the shortest length accepted for a coordinate
    // record, so the last two are dropped for their names and not for their length.
    const auto file = parseText(text);
    ASSERT_EQ(file->modelCount(), 1);
    const PdbChain& chain = *file->models[0]->chains[0];
    EXPECT_EQ(describe(chain), "ALA1* GLY2*");
    EXPECT_TRUE(chain.hasStandardAtoms);
}

// ---------------------------------------------------------------------------------------------
// SEQRES records.

struct SeqresCase {
    const char* label;
    std::vector<std::string> lines;
    const char* expected;  // chains of the only model, "id:names" joined by "; "
    // Passed on to the reader; 0 makes it skip SEQRES records altogether.
    int readSeqres = 1;
};

std::string describeSeqresOnly(const PdbFile& file) {
    std::string text;
    // Without a model there is no `models[0]` to read. The text also keeps this result apart from
    // the empty string of a model that has no chains.
    if (file.modelCount() == 0) return "no model";
    for (const auto& chain : file.models[0]->chains) {
        if (!text.empty()) text += "; ";
        text += std::string(1, chain->chainId) + ":" + describe(*chain);
    }
    return text;
}

class SeqresRecords : public testing::TestWithParam<SeqresCase> {};

// Loads SEQRES lines with no coordinates at all, so what is described comes from the declared
// names alone and no residue gets a number or a star.
TEST_P(SeqresRecords, ReadTheDeclaredNames) {
    const SeqresCase& c = GetParam();
    std::string text;
    for (const std::string& line : c.lines) text += line + "\n";
    const auto file = parseText(text, c.readSeqres);
    ASSERT_TRUE(file);
    EXPECT_EQ(describeSeqresOnly(*file), c.expected);
    EXPECT_EQ(checkLoaded(*file), "");
}

// Names start in column 20 and repeat every four columns, up to 13. A 21-character line therefore
// holds "AL", and one of 20 characters is too short to count. In "ALA CYS     GLU" columns 28-30
// are blank, so reading ends there and GLU is lost. A line with serial 0 whose first name is UNK
// adds no names but still creates its chain, hence "A:;". When ALA comes first, as for chain D,
// the line is read as usual.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeqresRecords,
    testing::Values(
        //                    1         2         3         4         5         6         7
        //           1234567890123456789012345678901234567890123456789012345678901234567890123456
        SeqresCase{"ThirteenNamesAndNoMore",
                   {"SEQRES   1 A   14  ALA CYS ASP GLU PHE GLY HIS ILE LYS LEU MET ASN PRO GLN"},
                   "A:ALA CYS ASP GLU PHE GLY HIS ILE LYS LEU MET ASN PRO"},
        SeqresCase{"ShortLineReadsWhatItHolds", {"SEQRES   1 A    2  ALA CYS"}, "A:ALA CYS"},
        SeqresCase{"TwentyOneCharactersReadTheFirstName", {"SEQRES   1 A    1  AL"}, "A:AL"},
        SeqresCase{"TwentyCharactersAreNoRecord", {"SEQRES   1 A    1  A"}, "no model"},
        SeqresCase{"StopsAtThreeBlanks", {"SEQRES   1 A    5  ALA CYS     GLU PHE"}, "A:ALA CYS"},
        SeqresCase{"TrailingBlanksOfACutName", {"SEQRES   1 A    1  ALA  "}, "A:ALA"},
        SeqresCase{"NamesRaisedToUpperCase", {"seqres   1 a    3  ala Cys  dA"}, "A:ALA CYS  DA"},
        SeqresCase{"LinesAppendInOrder",
                   {"SEQRES   1 A    3  ALA CYS", "SEQRES   2 A    3  ASP", "SEQRES   1 B    1  GLY"},
                   "A:ALA CYS ASP; B:GLY"},
        SeqresCase{"SerialZeroWithUnknownIsIgnored",
                   {"SEQRES   0 A    2  UNK UNK", "SEQRES   0 B    2  unk ALA", "SEQRES   1 C    1  UNK",
                    "SEQRES   0 D    1  ALA UNK"},
                   "A:; B:; C:UNK; D:ALA UNK"},
        SeqresCase{"BlankChainIdentifier", {"SEQRES   1      1  ALA"}, " :ALA"},
        SeqresCase{"IgnoredWhenNotReadingSeqres", {"SEQRES   1 A    2  ALA CYS"}, "no model", 0}),
    [](const testing::TestParamInfo<SeqresCase>& param) { return param.param.label; });

TEST(PdbParse, SeqresMeetsTheObservedResidues) {
    // Residues 3-5 of seven have coordinates; the others are numbered from them.
    const std::string text = seqresLines('A', {"MET", "ALA", "GLY", "SER", "TRP", "LYS", "GLU"}) +
                             atomLine(" N  ", "GLY", 'A', 10) + atomLine(" CA ", "GLY", 'A', 10) +
                             atomLine(" CA ", "SER", 'A', 11) + atomLine(" CA ", "TRP", 'A', 12) +
                             terLine("TRP", 'A', 12);
    const auto file = parseText(text);
    const PdbChain& chain = *file->models[0]->chains[0];
    // Position 3 of the list carries number 10, so numbers run at position plus 7: MET at position
    // 1 becomes 8 and GLU at position 7 becomes 14.
    EXPECT_EQ(describe(chain), "MET8 ALA9 GLY10* SER11* TRP12* LYS13 GLU14");
    // The codes cover the whole declared sequence, including the residues without atoms. They are
    // written as plain numbers, so reordering the residue table makes this fail.
    EXPECT_EQ(chain.sequence.codes, (std::vector<ResidueCode>{6, 5, 9, 11, 4, 18, 17}));
    EXPECT_EQ(checkLoaded(*file), "");

    // The same file read without SEQRES: the observed residues alone.
    const auto plain = parseText(text, 0);
    EXPECT_EQ(describe(*plain->models[0]->chains[0]), "GLY10* SER11* TRP12*");
}

TEST(PdbParse, LowerCaseChainIdentifiersMakeTwoChains) {
    // SEQRES raises a to A; coordinate records keep a.
    const std::string text =
        seqresLines('a', {"ALA", "GLY"}) + atomLine(" CA ", "ALA", 'a', 1) + atomLine(" CA ", "GLY", 'a', 2);
    // The two identifiers never meet, so the declared names are not matched with the coordinates:
    // chain A stays without numbers and atoms, and chain a holds just what was observed.
    const auto file = parseText(text);
    ASSERT_EQ(file->models[0]->chainCount(), 2);
    EXPECT_EQ(file->models[0]->chains[0]->chainId, 'A');
    EXPECT_EQ(describe(*file->models[0]->chains[0]), "ALA GLY");
    EXPECT_EQ(file->models[0]->chains[1]->chainId, 'a');
    EXPECT_EQ(describe(*file->models[0]->chains[1]), "ALA1* GLY2*");
}

// ---------------------------------------------------------------------------------------------
// Grouping atoms into residues.

TEST(PdbParse, AlternateLocationsShareOneResidue) {
    const std::string text = atomLine(" N  ", "SER", 'A', 4) + atomLine(" N  ", "SER", 'A', 5, ' ', 'A') +
                             atomLine(" N  ", "SER", 'A', 5, ' ', 'B') + atomLine(" CA ", "SER", 'A', 5, ' ', 'A') +
                             atomLine(" CA ", "SER", 'A', 5, ' ', 'B') + atomLine(" N  ", "GLY", 'A', 6);
    const auto file = parseText(text);
    const PdbChain& chain = *file->models[0]->chains[0];
    EXPECT_EQ(describe(chain), "SER4* SER5* GLY6*");
    ASSERT_EQ(chain.atomCount(), 6);
    // `firstAtom` and `lastAtom` index the chain's atom list and both ends are included. The atom
    // of residue 4 is at 0, the four of residue 5 are at 1 to 4, and residue 6 follows at 5.
    EXPECT_EQ(chain.residues[1].firstAtom, 1);
    EXPECT_EQ(chain.residues[1].lastAtom, 4);
    std::string altLocs;
    for (int a = 1; a <= 4; ++a) altLocs += chain.atoms[a].altLoc;
    // The atoms keep their file order; the two locations are not sorted into separate runs.
    EXPECT_EQ(altLocs, "ABAB");
}

TEST(PdbParse, AnAtomOfAResidueBeforeAnInsertionMovesBackToIt) {
    // 52, 52A, then another atom of 52: it joins 52 and moves back before 52A.
    const std::string text = atomLine(" N  ", "GLY", 'A', 52, ' ', ' ', 1) + atomLine(" N  ", "ALA", 'A', 52, 'A', ' ', 2) +
                             atomLine(" CA ", "ALA", 'A', 52, 'A', ' ', 3) + atomLine(" CA ", "GLY", 'A', 52, ' ', ' ', 4) +
                             atomLine(" CA ", "SER", 'A', 53, ' ', ' ', 5);
    const auto file = parseText(text);
    const PdbChain& chain = *file->models[0]->chains[0];
    EXPECT_EQ(describe(chain), "GLY52* ALA52A* SER53*");
    std::string order;
    for (const PdbAtom& atom : chain.atoms) order += std::to_string(static_cast<int>(atom.x));
    // The fourth record moves in behind the first. Residue 52 then owns atoms 0-1, 52A owns 2-3
    // and 53 owns 4, so each residue's atoms stay in one unbroken range, which `firstAtom` and
    // `lastAtom` depend on.
    EXPECT_EQ(order, "14235");
    EXPECT_EQ(checkLoaded(*file), "");
}

TEST(PdbParse, SameNumberAndCodeWithAnotherNameAfterOtherResiduesIsANewResidue) {
    // Residue 5 comes back as another residue after 6: it is not merged into the first 5.
    const std::string text = atomLine(" CA ", "SER", 'A', 5) + atomLine(" CA ", "GLY", 'A', 6) +
                             atomLine(" CA ", "THR", 'A', 5) + atomLine(" CB ", "THR", 'A', 5);
    const auto file = parseText(text);
    // An earlier residue is picked up again only if its name matches as well. The CB record then
    // joins the THR just opened, which is why THR5 appears once.
    EXPECT_EQ(describe(*file->models[0]->chains[0]), "SER5* GLY6* THR5*");
}

TEST(PdbParse, TwoNamesOfOneResidueInTheLastEntryJoinIt) {
    // Microheterogeneity: SER and THR both as residue 5, the last residue read; one residue.
    const std::string text = atomLine(" N  ", "GLY", 'A', 4) + atomLine(" CA ", "SER", 'A', 5, ' ', 'A') +
                             atomLine(" CA ", "THR", 'A', 5, ' ', 'B');
    const auto file = parseText(text);
    const PdbChain& chain = *file->models[0]->chains[0];
    // For the residue read last, number and insertion code decide and the name is not compared.
    // The first name is the one that stays.
    EXPECT_EQ(describe(chain), "GLY4* SER5*");
    // A difference of 1 means two atoms, as the range includes both ends.
    EXPECT_EQ(chain.residues[1].lastAtom - chain.residues[1].firstAtom, 1);
}

TEST(PdbParse, SelenomethionineFollowedByMethionineIsOneStandardResidue) {
    // Without C-alpha atoms, a hetero residue at the chain's end would be trimmed before matching;
    // the MET record made it standard, so it stays.
    const std::string text = seqresLines('A', {"GLY", "MET"}) + atomLine(" CA ", "GLY", 'A', 4) +
                             hetatmLine(" N  ", "MSE", 'A', 5) + hetatmLine("SE  ", "MSE", 'A', 5) +
                             atomLine(" C  ", "MET", 'A', 5) + hetatmLine(" O  ", "MSE", 'A', 5);
    const auto file = parseText(text);
    const PdbChain& chain = *file->models[0]->chains[0];
    // Here the first name does not win, unlike SER and THR sharing a residue: the ATOM record
    // named MET renames the MSE residue. The HETATM record after it, again named MSE, still joins
    // and does not change the name back.
    EXPECT_EQ(describe(chain), "GLY4* MET5*");
    EXPECT_EQ(chain.atomCount(), 5);
    EXPECT_EQ(chain.sequence.codes[1], 6);
}

TEST(PdbParse, SelenomethionineWithCAlphaStaysAndMatchesSeqres) {
    const std::string text = seqresLines('A', {"GLY", "MSE"}) + atomLine(" CA ", "GLY", 'A', 4) +
                             hetatmLine(" N  ", "MSE", 'A', 5) + hetatmLine(" CA ", "MSE", 'A', 5) +
                             hetatmLine(" C1 ", "LIG", 'A', 6) + hetatmLine(" O  ", "HOH", 'A', 7);
    // Trimming works inwards from the end of the chain: the water goes, then LIG, and it stops at
    // MSE because that residue has a C-alpha.
    const auto file = parseText(text);
    const PdbChain& chain = *file->models[0]->chains[0];
    EXPECT_EQ(describe(chain), "GLY4* MSE5*");
    // The atoms of trimmed residues go with them. What remains is one atom of GLY and two of MSE.
    EXPECT_EQ(chain.atomCount(), 3);
}

TEST(PdbParse, CalciumIsNoCAlpha) {
    // Atom name "CA  " is a calcium ion: the hetero residue has no C-alpha and is trimmed.
    // " CA " in a hetero residue is a C-alpha: that residue stays.
    const std::string seqres = seqresLines('A', {"ALA", "GLY"});
    const std::string protein = atomLine(" CA ", "ALA", 'A', 1) + atomLine(" CA ", "GLY", 'A', 2);
    // Both records carry the same element column, since `coordinateLine` writes " C" for each. The
    // placing of the atom name within its four columns has to tell the ion from the C-alpha.
    const auto calcium = parseText(seqres + protein + hetatmLine("CA  ", " CA", 'A', 3));
    EXPECT_EQ(describe(*calcium->models[0]->chains[0]), "ALA1* GLY2*");
    const auto alpha = parseText(seqres + protein + hetatmLine(" CA ", "DAL", 'A', 3));
    // DAL is not among the declared names, yet it is kept and follows the last declared residue as
    // number 3.
    EXPECT_EQ(describe(*alpha->models[0]->chains[0]), "ALA1* GLY2* DAL3*");
}

// ---------------------------------------------------------------------------------------------
// TER, chains made of HETATM records alone.

TEST(PdbParse, RecordsAfterTheTerOfTheirChainAreDropped) {
    const std::string text = seqresLines('A', {"ALA", "GLY"}) + atomLine(" CA ", "ALA", 'A', 1) +
                             atomLine(" CA ", "GLY", 'A', 2) + terLine("GLY", 'A', 2) +
                             hetatmLine(" O  ", "HOH", 'A', 101) + atomLine(" CB ", "GLY", 'A', 2) +
                             seqresLines('A', {"TRP"}) +
                             hetatmLine(" O  ", "HOH", ' ', 201) + hetatmLine(" O  ", "HOH", ' ', 202);
    const auto file = parseText(text);
    ASSERT_EQ(file->models[0]->chainCount(), 2);
    const PdbChain& a = *file->models[0]->chains[0];
    EXPECT_EQ(describe(a), "ALA1* GLY2*");
    EXPECT_EQ(a.atomCount(), 2);
    // Waters of their own blank chain, with no TER: closed with their atoms, without residues.
    const PdbChain& waters = *file->models[0]->chains[1];
    EXPECT_EQ(waters.chainId, ' ');
    EXPECT_EQ(waters.atomCount(), 2);
    EXPECT_EQ(waters.residueCount(), 0);
    // Reaching the end of the input closes the chain, as a TER would, but leaves it without
    // residues.
    EXPECT_TRUE(waters.closed);
    EXPECT_EQ(checkLoaded(*file), "");
}

TEST(PdbParse, TerRules) {
    // There is no SEQRES in any of these texts, so the water at the end is not trimmed. Whether
    // HOH3 shows up therefore tells exactly whether the TER finished chain A.
    const std::string protein = atomLine(" CA ", "ALA", 'A', 1) + atomLine(" CA ", "GLY", 'A', 2);
    const std::string water = hetatmLine(" O  ", "HOH", 'A', 3);
    // A TER line shorter than 21 characters is no record: the water stays in chain A.
    EXPECT_EQ(describe(*parseText(protein + "TER\n" + water)->models[0]->chains[0]), "ALA1* GLY2* HOH3*");
    // A TER naming a chain that does not exist finishes the current chain.
    EXPECT_EQ(describe(*parseText(protein + "TER       3      GLY Z   2\n" + water)->models[0]->chains[0]),
              "ALA1* GLY2*");
    // A TER with nothing in column 22 (a 21-character line) is a blank identifier.
    EXPECT_EQ(describe(*parseText(protein + "TER       3      GLY \n" + water)->models[0]->chains[0]), "ALA1* GLY2*");
    // A TER before any model is ignored.
    const auto early = parseText("TER       1      GLY A   2\n" + protein + water);
    // The early TER leaves no mark behind. Chain A, which it names, is opened later and takes all
    // three records.
    EXPECT_EQ(describe(*early->models[0]->chains[0]), "ALA1* GLY2* HOH3*");
}

TEST(PdbParse, TerFinishesTheChainItNamesWhenThatIsOpen) {
    // Chains A and B interleaved; TER A finishes A even though B was read last.
    const std::string text = atomLine(" CA ", "ALA", 'A', 1) + atomLine(" CA ", "GLY", 'B', 1) +
                             terLine("ALA", 'A', 1) + atomLine(" CA ", "SER", 'A', 2) +
                             atomLine(" CA ", "THR", 'B', 2);
    const auto file = parseText(text);
    // SER belongs to the chain that TER has finished and is dropped, while chain B, still open,
    // goes on to take THR.
    EXPECT_EQ(describe(*file->models[0]->chains[0]), "ALA1*");
    EXPECT_EQ(describe(*file->models[0]->chains[1]), "GLY1* THR2*");
}

TEST(PdbParse, ChainOfHetatmRecordsAloneGetsNoResidues) {
    const auto file = parseText(hetatmLine(" O  ", "HOH", 'W', 1) + hetatmLine(" O  ", "HOH", 'W', 2));
    const PdbChain& chain = *file->models[0]->chains[0];
    EXPECT_EQ(chain.atomCount(), 2);
    // With neither a SEQRES nor an ATOM record, the reader has no sign that this is a polymer: it
    // keeps the atoms but builds no residue list. The sequence is empty to match.
    EXPECT_EQ(chain.residueCount(), 0);
    EXPECT_EQ(chain.sequence.length(), 0);
    // Finished by a TER, the same chain becomes residues.
    const auto finished =
        parseText(hetatmLine(" O  ", "HOH", 'W', 1) + hetatmLine(" O  ", "HOH", 'W', 2) + terLine("HOH", 'W', 2));
    // The TER makes the difference. It marks the end of a real chain, so the same two records
    // become two residues.
    EXPECT_EQ(describe(*finished->models[0]->chains[0]), "HOH1* HOH2*");
}

// ---------------------------------------------------------------------------------------------
// Models.

std::string describeModels(const PdbFile& file) {
    std::string text;
    for (const auto& model : file.models) {
        if (!text.empty()) text += " | ";
        // An empty model still prints its number and colon, so "1: | 2: A[GLY1*]" shows that model
        // 1 was kept although nothing was in it.
        text += std::to_string(model->number) + ":";
        for (const auto& chain : model->chains) text += " " + std::string(1, chain->chainId) + "[" + describe(*chain) + "]";
    }
    return text;
}

TEST(PdbParse, SeqresIsCopiedIntoEveryModel) {
    const std::string text = seqresLines('A', {"ALA", "GLY", "SER", "TRP"}) + seqresLines('B', {"TRP", "LYS"}) +
                             "MODEL        1\n" + atomLine(" CA ", "GLY", 'A', 2) + atomLine(" CA ", "SER", 'A', 3) +
                             atomLine(" CA ", "TRP", 'B', 1) + atomLine(" CA ", "LYS", 'B', 2) + "ENDMDL\n" +
                             "MODEL        2\n" + atomLine(" CA ", "ALA", 'A', 1) + atomLine(" CA ", "GLY", 'A', 2) +
                             "ENDMDL\n";
    // Model 2 tests what a copy brings along. Chain A has coordinates for two of its four residues
    // and numbers the rest from them. Chain B has none, so its names arrive without numbers or
    // atoms, although the same chain was numbered in model 1.
    const auto file = parseText(text);
    // No model 0: the first MODEL record numbers the model that held the SEQRES names.
    EXPECT_EQ(describeModels(*file),
              "1: A[ALA1 GLY2* SER3* TRP4] B[TRP1* LYS2*] | 2: A[ALA1* GLY2* SER3 TRP4] B[TRP LYS]");
    EXPECT_EQ(checkLoaded(*file), "");
}

TEST(PdbParse, SeqresCopiesAreTheNamesOfTheFinishedChain) {
    // TER finished chain A of model 1 before MODEL 2: model 2 copies its residue list as it stands,
    // where the coordinates replaced an undeclared residue.
    const std::string text = seqresLines('A', {"ALA", "CYS", "ASP"}) + "MODEL        1\n" +
                             atomLine(" CA ", "ALA", 'A', 1) + atomLine(" CA ", "HIS", 'A', 2) +
                             atomLine(" CA ", "ASP", 'A', 3) + "TER       4      ASP A   3\nENDMDL\nMODEL        2\n" +
                             atomLine(" CA ", "ALA", 'A', 1) + atomLine(" CA ", "ASP", 'A', 3) + "ENDMDL\n";
    const auto file = parseText(text);
    // SEQRES declares CYS at position 2, but the coordinates have HIS, and the TER settles the
    // list as ALA HIS ASP. Model 2 has no record for that position and still shows HIS2, numbered
    // between 1 and 3. A copy of the raw SEQRES names would show CYS2.
    EXPECT_EQ(describeModels(*file), "1: A[ALA1* HIS2* ASP3*] | 2: A[ALA1* HIS2 ASP3*]");
}

TEST(PdbParse, ModelRules) {
    // Each expected string is the output of `describeModels`. In "MODEL    1" the digit stands in
    // column 10, one short of where the number begins, so the model gets 0. "0x10" gives 16 and
    // "010" gives 8. The 123456 case begins in column 15, which shows that the number is not
    // limited to the usual four columns.
    struct Case {
        const char* label;
        std::string text;
        const char* expected;
    } cases[] = {
        {"NoModelRecord", atomLine(" CA ", "ALA", 'A', 1), "0: A[ALA1*]"},
        {"ModelWithoutSeqres", "MODEL        3\n" + atomLine(" CA ", "ALA", 'A', 1) + "ENDMDL\n", "3: A[ALA1*]"},
        // A coordinate record after ENDMDL opens a model numbered 0.
        {"RecordAfterEndmdl",
         "MODEL        1\n" + atomLine(" CA ", "ALA", 'A', 1) + "ENDMDL\n" + atomLine(" CA ", "GLY", 'A', 1),
         "1: A[ALA1*] | 0: A[GLY1*]"},
        // MODEL without ENDMDL before the next still starts a new model.
        {"ModelWithoutEndmdl",
         "MODEL        1\n" + atomLine(" CA ", "ALA", 'A', 1) + "MODEL        2\n" + atomLine(" CA ", "GLY", 'A', 1),
         "1: A[ALA1*] | 2: A[GLY1*]"},
        // An empty model is kept.
        {"EmptyModel", "MODEL        1\nENDMDL\nMODEL        2\n" + atomLine(" CA ", "GLY", 'A', 1), "1: | 2: A[GLY1*]"},
        // Model numbers as "%i" reads them from column 11 on; a line too short or without a number
        // gives 0, and so does a number beyond the range of int.
        {"ModelNumberHexadecimal", "MODEL     0x10\n" + atomLine(" CA ", "ALA", 'A', 1), "16: A[ALA1*]"},
        {"ModelNumberOctal", "MODEL      010\n" + atomLine(" CA ", "ALA", 'A', 1), "8: A[ALA1*]"},
        {"ModelNumberNegative", "MODEL       -4\n" + atomLine(" CA ", "ALA", 'A', 1), "-4: A[ALA1*]"},
        {"ModelNumberBeyondColumn14", "MODEL         123456\n" + atomLine(" CA ", "ALA", 'A', 1), "123456: A[ALA1*]"},
        {"ModelLineShort", "MODEL    1\n" + atomLine(" CA ", "ALA", 'A', 1), "0: A[ALA1*]"},
        {"ModelLineBare", "MODEL\n" + atomLine(" CA ", "ALA", 'A', 1), "0: A[ALA1*]"},
        {"ModelNumberUnreadable", "MODEL     abc\n" + atomLine(" CA ", "ALA", 'A', 1), "0: A[ALA1*]"},
        {"ModelNumberTooLarge", "MODEL     99999999999\n" + atomLine(" CA ", "ALA", 'A', 1), "0: A[ALA1*]"},
        {"ModelNumberLowerCaseRecord", "model        5\n" + atomLine(" CA ", "ALA", 'A', 1), "5: A[ALA1*]"},
    };
    for (const Case& c : cases) {
        const auto file = parseText(c.text);
        // The label goes into the message because all cases run in one test, and the loop carries
        // on after a failure.
        EXPECT_EQ(describeModels(*file), c.expected) << c.label;
        EXPECT_EQ(checkLoaded(*file), "") << c.label;
    }
}

TEST(PdbParse, SeqresCopiesCannotOutgrowTheInput) {
    // A long SEQRES section followed by thousands of bare MODEL lines. The first models get the
    // names; the copies stop before they outweigh the bytes read.
    std::vector<std::string> names(12000, "ALA");
    std::string text = seqresLines('A', names) + seqresLines('B', names);
    for (int k = 0; k < 20000; ++k) text += "MODEL\n";
    const auto file = parseText(text);
    ASSERT_EQ(file->modelCount(), 20000);
    long long residues = 0;
    for (const auto& model : file->models) {
        for (const auto& chain : model->chains) residues += chain->residueCount();
    }
    // The text has about 270000 bytes: 1848 SEQRES lines of 81 and 20000 MODEL lines of 6. At
    // 24000 residues for each model, no more than 11 models can hold the names within this bound.
    EXPECT_LE(residues, static_cast<long long>(text.size()));
    // The limit must not bite too soon: the second model still gets both chains in full. Ordinary
    // ensembles depend on this copy.
    EXPECT_EQ(file->models[1]->chainCount(), 2);
    EXPECT_EQ(file->models[1]->chains[1]->residueCount(), 12000);
    // Models past the limit are kept, so the model count is right, but they start without chains.
    EXPECT_EQ(file->models.back()->chainCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Chain names from remarks, the file's name.

TEST(PdbParse, ChainNameRemarksRenameChainsOfEveryModel) {
    const std::string text = "REMARK 987 CHAIN A FROM 1xyz_domain   \n"
                             "REMARK 987 CHAIN B FROM x\n"
                             "REMARK 987 CHAIN B FROM second_name\n"
                             "REMARK 987 CHAIN C FROM 012345678901234567890123456789012345678901234567890123456789\n"
                             "REMARK 987 chain D FROM lower_case\n"
                             "REMARK 987 CHAIN D  FROM two_blanks\n"
                             "MODEL        1\n" +
                             atomLine(" CA ", "ALA", 'A', 1) + atomLine(" CA ", "ALA", 'B', 1) +
                             atomLine(" CA ", "ALA", 'C', 1) + atomLine(" CA ", "ALA", 'D', 1) + "ENDMDL\nMODEL        2\n" +
                             atomLine(" CA ", "ALA", 'A', 1) + "ENDMDL\n";
    // The remarks come before the first MODEL record, so they have to be remembered and applied to
    // chains that do not exist yet, in both models.
    const auto file = parseText(text, 1, "1xyz");
    ASSERT_EQ(file->modelCount(), 2);
    const PdbModel& first = *file->models[0];
    // The blanks after the name in the remark are not part of it.
    EXPECT_EQ(first.chains[0]->displayName, "1xyz_domain");
    EXPECT_EQ(first.chains[0]->sequence.name, "1xyz:A");  // the sequence keeps its first name
    // Two remarks name chain B, and the later one counts.
    EXPECT_EQ(first.chains[1]->displayName, "second_name");
    // Only the first 72 columns of a remark are kept.
    EXPECT_EQ(first.chains[2]->displayName, std::string("012345678901234567890123456789012345678901234567890").substr(0, 48));
    // Neither remark for chain D fits the exact wording: one has "chain" in lower case and the
    // other has two blanks before FROM. The chain keeps its default of file name, colon and
    // identifier.
    EXPECT_EQ(first.chains[3]->displayName, "1xyz:D");
    EXPECT_EQ(file->models[1]->chains[0]->displayName, "1xyz_domain");
}

TEST(PdbParse, NamesTheFileAndHandlesMissingInput) {
    // A null name is allowed and replaced by "none".
    EXPECT_EQ(parseText(atomLine(" CA ", "ALA", 'A', 1), 1, nullptr)->name, "none");
    const auto named = parseText(atomLine(" CA ", "ALA", 'A', 1), 1, "2abc");
    EXPECT_EQ(named->name, "2abc");
    EXPECT_EQ(named->models[0]->name, "2abc");
    EXPECT_EQ(named->models[0]->chains[0]->displayName, "2abc:A");
    // Missing input is the one case here that gives a null result. Empty text, or text without any
    // usable record, gives a file object with no models, so callers have to check for both.
    EXPECT_EQ(pdbParse("x", nullptr, 1), nullptr);
    EXPECT_EQ(parseText("")->modelCount(), 0);
    EXPECT_EQ(parseText("HEADER    nothing here\nEND\n")->modelCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Real entries, checked against what the files themselves declare.

std::string decompressed(const std::string& path) {
    std::string text;
    // The quotes let the path hold blanks; it must not hold a single quote itself.
    const std::string command = "gzip -dc '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened gives an empty string, and so does a gzip that writes nothing,
    // as its exit status is not looked at. The tests that use the text must notice an empty one
    // themselves.
    if (!pipe) return text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
    return text;
}

std::string entryText(const std::string& name) {
    const std::string path = test::dataPath(name);
    // The length test comes first because `size() - 3` would wrap around for a shorter name and
    // make `substr` throw.
    if (name.size() > 3 && name.substr(name.size() - 3) == ".gz") return decompressed(path);
    return test::readFile(path);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Lines ending in a carriage return and newline come out like the others, so the column
        // and length tests on them do not count a stray character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// What an entry declares: the SEQRES names of each chain and the residues REMARK 465 lists as
// missing, by model (0 when the remark gives none), chain and "number+code".
struct Declared {
    std::map<char, std::vector<std::string>> seqres;
    // The outer key is the model number. Each entry is a residue number with its insertion code,
    // blank if there is none, in the form `pdbFindResidue` takes.
    std::map<int, std::map<char, std::vector<std::pair<int, char>>>> missing;
    int models = 0;
};

// Picks the columns out by itself and calls nothing of the reader, so a column mistake there
// cannot hide by being made on both sides of the comparison.
Declared declaredBy(const std::string& text) {
    Declared d;
    bool inMissingList = false;
    for (const std::string& line : splitLines(text)) {
        // Columns 20-22 hold the first name, so a line must reach column 22 to be of use.
        if (line.rfind("SEQRES", 0) == 0 && line.size() >= 22) {
            // Columns 20-70 hold all 13 names. Splitting at blanks removes the padding, so " DA"
            // is stored as "DA", the form `letterOf` looks up.
            std::istringstream names(line.substr(19, 51));  // old files number their lines in 73-80
            std::string name;
            while (names >> name) d.seqres[line[11]].push_back(name);
        } else if (line.rfind("MODEL ", 0) == 0) {
            ++d.models;
        } else if (line.rfind("REMARK 465", 0) == 0) {
            // The remark opens with lines of prose. This table heading marks where the residues
            // begin; anything before it would be misread as an entry.
            if (line.find("RES C SSSEQI") != std::string::npos) {
                inMissingList = true;
            } else if (inMissingList && line.size() >= 26) {
                // Columns 11-14 are blank when the remark names no model, and `strtol` turns
                // blanks into 0, the key that `MatchTheirSeqresAndMissingResidueRecords` falls
                // back on.
                const int model = static_cast<int>(std::strtol(line.substr(10, 4).c_str(), nullptr, 10));
                const int number = static_cast<int>(std::strtol(line.substr(21, 5).c_str(), nullptr, 10));
                // An entry without an insertion code may end at column 26, so column 27 is read
                // only if it exists.
                const char code = line.size() > 26 ? line[26] : ' ';
                d.missing[model][line[19]].push_back({number, code});
            }
        }
    }
    return d;
}

// One-letter codes written out here, apart from the reader's table.
char letterOf(const std::string& name) {
    static const std::map<std::string, char> letters = {
        {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'}, {"GLU", 'E'},
        {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'},
        {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'}, {"DA", 'A'},
        {"DC", 'C'}, {"DG", 'G'}, {"DT", 'T'}, {"A", 'A'}, {"C", 'C'}, {"G", 'G'}, {"T", 'T'}};
    const auto found = letters.find(name);
    // Modified residues come out as X, so the comparison also checks that the reader gives no
    // ordinary letter to a name missing from this list.
    return found == letters.end() ? 'X' : found->second;
}

struct EntryCase {
    const char* file;
    int models;  // as the MODEL records count them; 0 for a file without
    // Chain identifiers of each model in the order of the reader's list. A blank identifier counts
    // too, as at the end of "AB ".
    const char* chains;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the same namespace as
// `EntryCase`. Failures and test listings then show the file name instead of raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.file; }

class RealEntries : public testing::TestWithParam<EntryCase> {};

TEST_P(RealEntries, MatchTheirSeqresAndMissingResidueRecords) {
    const EntryCase& c = GetParam();
    const std::string text = entryText(c.file);
    // Catches a file that could not be read or unpacked, which would otherwise look like an entry
    // that declares nothing.
    ASSERT_FALSE(text.empty()) << c.file;
    const Declared declared = declaredBy(text);
    ASSERT_EQ(declared.models, c.models);

    const auto file = parseText(text);
    ASSERT_TRUE(file);
    EXPECT_EQ(checkLoaded(*file), "");
    // A file without MODEL records still loads as one model, numbered 0. With them, the numbers
    // are expected to run from 1 without gaps.
    ASSERT_EQ(file->modelCount(), c.models == 0 ? 1 : c.models);
    for (int m = 0; m < file->modelCount(); ++m) {
        const PdbModel& model = *file->models[m];
        EXPECT_EQ(model.number, c.models == 0 ? 0 : m + 1);
        std::string chainIds;
        for (const auto& chain : model.chains) chainIds += chain->chainId;
        EXPECT_EQ(chainIds, c.chains) << "model " << model.number;

        // Goes through the declared chains only. A chain without SEQRES, such as one of waters,
        // has nothing to be held against and is covered by the identifier string alone.
        for (const auto& [chainId, names] : declared.seqres) {
            const PdbChain* chain = nullptr;
            for (const auto& candidate : model.chains) {
                if (candidate->chainId == chainId) chain = candidate.get();
            }
            // Has to stop the test, as the pointer is used right below.
            ASSERT_NE(chain, nullptr) << chainId;
            // Every declared residue, in order, with its letter.
            ASSERT_EQ(chain->residueCount(), static_cast<int>(names.size())) << chainId;
            std::string expectedLetters, letters;
            for (const std::string& name : names) expectedLetters += letterOf(name);
            for (ResidueCode code : chain->sequence.codes) letters += residueLetter(code);
            EXPECT_EQ(letters, expectedLetters) << chainId;
            // Exactly the residues the remark lists as missing have no atoms.
            const auto byModel = declared.missing.find(declared.missing.count(model.number) ? model.number : 0);
            std::vector<std::pair<int, char>> missing;
            if (byModel != declared.missing.end() && byModel->second.count(chainId)) {
                missing = byModel->second.at(chainId);
            }
            int withAtoms = 0;
            for (const PdbResidue& residue : chain->residues) withAtoms += residue.firstAtom >= 0;
            // This count and the loop below work together. If each listed residue has no atoms and
            // the number of residues with atoms is declared minus listed, then no unlisted residue
            // can be without atoms.
            EXPECT_EQ(withAtoms, static_cast<int>(names.size() - missing.size())) << chainId;
            for (const auto& [number, code] : missing) {
                int index = -1;
                // The lookup goes by number and code, so it also proves that residues without
                // coordinates were given the numbers the depositors list for them. It must stop
                // the test on failure, because `index` would still be -1.
                ASSERT_TRUE(pdbFindResidue(*chain, number, code, index)) << chainId << number << code;
                EXPECT_LT(chain->residues[index].firstAtom, 0) << chainId << number << code;
            }
        }
    }
}

// 4JSV lists its chains as BDAC, which would expose a reader that sorts them. The ensemble covers
// copying SEQRES into ten models.
INSTANTIATE_TEST_SUITE_P(Entries, RealEntries,
                         testing::Values(EntryCase{"1hpv.pdb", 0, "AB "}, EntryCase{"4JSV.pdb", 0, "BDAC"},
                                         EntryCase{"1s40.pdb.gz", 10, "AB"}));

TEST(RealEntries, ModelsOfAnEnsembleHoldTheSameChainsAndAtoms) {
    const auto file = parseText(entryText("1s40.pdb.gz"));
    ASSERT_EQ(file->modelCount(), 10);
    for (const auto& model : file->models) {
        ASSERT_EQ(model->chainCount(), 2);
        // Compared with the first model instead of a written number. That the lists are not all
        // empty is checked separately for the second chain.
        EXPECT_EQ(model->chains[0]->atomCount(), file->models[0]->chains[0]->atomCount());
        EXPECT_EQ(model->chains[1]->atomCount(), file->models[0]->chains[1]->atomCount());
        EXPECT_GT(model->chains[1]->atomCount(), 0);
        // Each model has its own coordinates.
        if (model != file->models[0]) {
            // One coordinate is enough to show that a later model did not end up with the atoms of
            // the first.
            EXPECT_NE(model->chains[0]->atoms[0].x, file->models[0]->chains[0]->atoms[0].x);
        }
    }
}

// A second reader's view of the same files: per model, each polymer chain's declared length, the
// residues with coordinates (without hetero residues lacking a C-alpha at either end, which this
// reader trims) and their atoms.
const char* const READ_BACK_SCRIPT = R"(
import sys, gemmi
for path in sys.argv[1:]:
    st = gemmi.read_structure(path)
    st.setup_entities()
    for model in st:
        for chain in model:
            polymer = chain.get_polymer()
            if len(polymer) == 0:
                continue
            residues = list(polymer)
            def trimmable(r):
                return r.het_flag == 'H' and r.find_atom('CA', '*') is None
            while residues and trimmable(residues[0]):
                residues.pop(0)
            while residues and trimmable(residues[-1]):
                residues.pop()
            entity = st.get_entity_of(polymer)
            print(path.split("/")[-1], model.name, chain.name, len(entity.full_sequence) if entity else 0,
                  len(residues), sum(len(r) for r in residues))
)";

std::string runCapture(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
    // A script that fails halfway has already printed some lines. Dropping them makes the caller
    // see a failure and not a misleading difference.
    if (pclose(pipe) != 0) return "";
    return output;
}

TEST(RealEntries, AgreeWithASecondReader) {
    // Tries the import itself, so a machine with Python but without the module skips the test too.
    // The same interpreter path is used for the real run below.
    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 with gemmi is not installed";
    }
    test::TempDir dir;
    test::writeFile(dir.file("read_back.py"), READ_BACK_SCRIPT);
    const std::vector<std::string> files = {"1tii.pdb", "3al1.pdb", "1vii.pdb", "2sdf.pdb.gz", "4JSV.pdb"};
    std::string command = "/usr/bin/python3 " + dir.file("read_back.py");
    for (const std::string& name : files) command += " " + test::dataPath(name);
    // Warnings on the error stream are discarded and cannot mix with the lines to be compared.
    const std::string expected = runCapture(command + " 2>/dev/null");
    ASSERT_FALSE(expected.empty());

    std::string actual;
    for (const std::string& name : files) {
        const auto file = parseText(entryText(name));
        for (const auto& model : file->models) {
            for (const auto& chain : model->chains) {
                int withAtoms = 0;
                for (const PdbResidue& residue : chain->residues) withAtoms += residue.firstAtom >= 0;
                // The script passes over chains that have no polymer; leaving out chains without
                // any observed residue keeps both lists in step.
                if (withAtoms == 0) continue;
                // Writes the same fields in the same order as the script's `print`: declared
                // length, residues with atoms, atoms. A lone model without a MODEL record is 0
                // here and 1 in the other reader, hence the mapping. The texts are compared as a
                // whole, so files, models and chains must come in the same order as well.
                actual += name + " " + std::to_string(model->number == 0 ? 1 : model->number) + " " +
                          std::string(1, chain->chainId) + " " + std::to_string(chain->residueCount()) + " " +
                          std::to_string(withAtoms) + " " + std::to_string(chain->atomCount()) + "\n";
            }
        }
    }
    EXPECT_EQ(actual, expected);
}

// ---------------------------------------------------------------------------------------------
// Broken input: never a crash, never a chain that breaks the model's rules.

// Small real excerpts: SEQRES, coordinates, TER, waters, models.
std::vector<std::string> excerpts() {
    std::vector<std::string> result;
    // Keeps the record kinds the reader acts on and the first `coordinateLimit` coordinate records
    // of each model. Small inputs allow thousands of parses, and edits hit meaningful records more
    // often than they would in a full file.
    auto excerpt = [](const std::string& text, int coordinateLimit) {
        std::string out;
        int coordinates = 0;
        for (const std::string& line : splitLines(text)) {
            const bool coordinate = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
            // The counter moves only for coordinate records, since the right side of && is not
            // evaluated for the others. TER and ENDMDL records after the limit are still kept.
            if (coordinate && ++coordinates > coordinateLimit) continue;
            if (coordinate || line.rfind("SEQRES", 0) == 0 || line.rfind("TER", 0) == 0 ||
                line.rfind("MODEL", 0) == 0 || line.rfind("ENDMDL", 0) == 0) {
                out += line + "\n";
            }
            // Each model gets its own allowance; without the reset, all models after the first
            // would be empty.
            if (line.rfind("ENDMDL", 0) == 0) coordinates = 0;
            // Tested after a whole line was added, so the excerpt can pass 24000 by part of a line
            // but never ends in the middle of one.
            if (out.size() > 24000) break;
        }
        return out;
    };
    result.push_back(excerpt(entryText("1hpv.pdb"), 60));
    result.push_back(excerpt(entryText("1s40.pdb.gz"), 25));
    result.push_back(test::readFile(test::dataPath("zf/1ard.pdb")));
    // Puts a chain-name remark in front, so the truncations and mutations reach that code as well.
    result.push_back("REMARK 987 CHAIN A FROM domain_a\n" + excerpt(entryText("3al1.pdb"), 400));
    return result;
}

// Reads the input with and without SEQRES, as the two take different paths when chains are
// finished. A failed ASSERT leaves only this function, and the caller's loop goes on to its next
// input.
void expectSound(const std::string& input, const std::string& what) {
    for (int readSeqres = 0; readSeqres <= 1; ++readSeqres) {
        const auto file = parseText(input, readSeqres);
        ASSERT_TRUE(file) << what;
        const std::string problem = checkLoaded(*file);
        ASSERT_EQ(problem, "") << what;
    }
}

TEST(PdbParseRobustness, TruncatedRealFilesLoadSoundly) {
    for (const std::string& source : excerpts()) {
        // An excerpt of an unreadable file would be empty, and the loop below would then pass
        // without testing anything.
        ASSERT_GT(source.size(), 1000u);
        // Gives at most 400 cuts whatever the size: 24000 / 400 + 1 = 61 bytes apart makes 394.
        // Most cuts fall inside a record, and the first, at 0, is the empty input.
        const std::size_t step = source.size() / 400 + 1;
        for (std::size_t cut = 0; cut < source.size(); cut += step) {
            expectSound(source.substr(0, cut), "cut at " + std::to_string(cut));
        }
    }
}

TEST(PdbParseRobustness, MutatedRealFilesLoadSoundly) {
    // Bytes overwritten, inserted and deleted, often with characters that mean something to the
    // record rules.
    static const char characters[] = "0123456789 +-.xXeE\n\rAaMODELTERHETSEQRES\0\xff";
    // The length is given because the array has a null byte in the middle, where a plain
    // conversion would stop. Subtracting 1 leaves out only the terminating null.
    const std::string meaningful(characters, sizeof(characters) - 1);
    // A fixed seed makes each run produce the same inputs, so the round number in a failure
    // message is enough to find the input again.
    std::mt19937 random(314159);
    int inputs = 0;
    for (const std::string& source : excerpts()) {
        for (int round = 0; round < 700; ++round) {
            std::string input = source;
            const int edits = 1 + static_cast<int>(random() % 12);
            // Deletions can use up a short input, and taking a remainder by its size would then
            // divide by zero.
            for (int e = 0; e < edits && !input.empty(); ++e) {
                const std::size_t at = random() % input.size();
                const char c = random() % 2 ? meaningful[random() % meaningful.size()]
                                            : static_cast<char>(random() % 256);
                // One edit in four inserts, one in four deletes and the other two overwrite.
                // Insertions and deletions shift all later columns of a line, and can split or
                // join lines when they hit a newline.
                switch (random() % 4) {
                    case 0: input.insert(at, 1, c); break;
                    // Removes one to six bytes; near the end, `erase` takes just what is left.
                    case 1: input.erase(at, 1 + random() % 6); break;
                    default: input[at] = c; break;
                }
            }
            expectSound(input, "round " + std::to_string(round));
            ++inputs;
        }
    }
    // Four excerpts of 700 rounds make 2800, so this fails if the list of excerpts shrinks to two.
    EXPECT_GE(inputs, 2000);
}

TEST(PdbParseRobustness, GarbageAndExtremesLoadSoundly) {
    std::mt19937 random(2718);
    std::string binary(200000, '\0');
    for (char& c : binary) c = static_cast<char>(random() % 256);
    expectSound(binary, "binary garbage");

    // Records of the right names full of noise.
    const char* names[] = {"ATOM  ", "HETATM", "SEQRES", "TER   ", "MODEL ", "ENDMDL", "REMARK 987 CHAIN "};
    std::string noisy;
    for (int k = 0; k < 20000; ++k) {
        std::string line = names[random() % 7];
        // From 0 to 99 characters after the name, so lines fall on both sides of the length limits
        // of each record.
        const int length = static_cast<int>(random() % 100);
        // Gives the printable characters from 32 to 126, so no line is broken before its newline.
        for (int i = 0; i < length; ++i) line += static_cast<char>(32 + random() % 95);
        noisy += line + "\n";
    }
    expectSound(noisy, "noisy records");

    // Huge numbers in every numeric field, and a very long line.
    std::string extreme = "MODEL     9999999999999999999999999999\n"
                          "ATOM  99999 CA   ALA A9999Z  99999999-9999999 1e308.0  1e38.0 -1e38.0          ZN9+\n"
                          "ATOM  0x7FF CA   ALA A-999   -0.0000 -0.0000 -0.0000 9e9999 -9e999          C 9-\n"
                          "ATOM      1  CA  ALA A0x7F      1.0     2.0     3.0\n";
    // One unbroken run of 100000 letters: the reader must stop at the thirteenth name however long
    // the line is.
    extreme += "SEQRES   1 A    1 " + std::string(100000, 'A') + "\n";
    // Each numeric column is full of nines. The coordinates read as 99999999, past the limit of
    // one million, so no atom may come of it.
    extreme += "ATOM  " + std::string(100000, '9') + "\n";
    expectSound(extreme, "extremes");
    const auto file = parseText(extreme);
    ASSERT_EQ(file->modelCount(), 1);
    // The number on the MODEL line does not fit an int and reads as 0. The model is still opened,
    // and the records after it fall into that one model.
    EXPECT_EQ(file->models[0]->number, 0);
}

}  // namespace
}  // namespace vorn
