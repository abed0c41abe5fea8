/*
 * Tests that chains written as PDB text keep the fixed 80-column layout and can be read back with
 * the same content. Small chains are built in memory and written to a temporary stream, and the
 * text is then split into lines and checked by column. The writer numbers its records through the
 * whole file, so expected line indexes and serials come from counting SEQRES, coordinate and TER
 * records. Some tests also pass the text to the project's own reader or to an outside one, and
 * skip their remaining checks if the outside reader is missing.
 */
#include "pdb/pdb_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "pdb/input_stream.hpp"
#include "pdb/pdb_reader.hpp"
#include "pdb/residue_codes.hpp"
#include "pdb/structure_builder.hpp"
#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

struct AtomSpec {
    const char* name;  // four columns
    // Two columns, right-aligned: carbon is " C", selenium "SE".
    const char* element;
    int charge = 0;
};

// A residue with no atoms still enters the chain's residues and its sequence, so it can appear in
// SEQRES without any coordinate record.
struct ResidueSpec {
    const char* name;
    int number;
    char insertionCode = ' ';
    std::vector<AtomSpec> atoms = {};
};

// A chain of the given residues; atoms get coordinates from their chain identifier and their
// place in the chain, so that no two atoms of a test sit at the same place.
std::unique_ptr<PdbChain> makeChain(char chainId, const std::vector<ResidueSpec>& residues) {
    // The blank chain starts at 0, A at 20, B at 40. The counter is raised before use, so the
    // first atom of chain A has 21 and lies at x -7.095, y 34.875, z 0.021; WideValues relies on
    // that y and z.
    int counter = chainId == ' ' ? 0 : 20 * (chainId - 'A' + 1);
    auto chain = std::make_unique<PdbChain>();
    chain->chainId = chainId;
    chain->displayName = std::string("test:") + chainId;
    for (const ResidueSpec& spec : residues) {
        PdbResidue residue;
        std::snprintf(residue.name, sizeof residue.name, "%s", spec.name);
        residue.number = spec.number;
        residue.insertionCode = spec.insertionCode;
        // Taken before the residue is appended, so it is the index the residue will have in
        // chain->residues.
        const int index = chain->residueCount();
        for (const AtomSpec& a : spec.atoms) {
            PdbAtom atom;
            std::snprintf(atom.name, sizeof atom.name, "%s", a.name);
            std::snprintf(atom.element, sizeof atom.element, "%s", a.element);
            std::snprintf(atom.residueName, sizeof atom.residueName, "%s", spec.name);
            atom.charge = static_cast<signed char>(a.charge);
            ++counter;
            atom.x = -12.345 + 0.25 * counter;
            atom.y = 100.5 - 3.125 * counter;
            atom.z = 0.001 * counter;
            atom.occupancy = 0.5f;
            atom.tempFactor = 12.75f;
            atom.residueIndex = index;
            atom.residueNumber = spec.number;
            atom.serial = 9000 + counter;  // never written: the file numbers its own records
            atom.altLoc = 'B';             // never written
            // A negative firstAtom means that no atom has been seen yet. Both bounds are
            // inclusive, and a residue without atoms keeps its default values.
            if (residue.firstAtom < 0) residue.firstAtom = chain->atomCount();
            residue.lastAtom = chain->atomCount();
            chain->atoms.push_back(atom);
        }
        chain->residues.push_back(residue);
        // One code is added per residue, with or without atoms, which keeps the sequence in step
        // with the residue list.
        chain->sequence.codes.push_back(residueCode(residue.name));
    }
    return chain;
}

// The stream is handed on to contentsAndClose, so it must not be closed here as well.
std::string writtenChains(const std::vector<const PdbChain*>& chains) {
    std::FILE* file = std::tmpfile();
    pdbWriteChains(chains, file);
    return test::contentsAndClose(file);
}

// A final newline adds no empty line: "a\nb\n" gives two lines, which is what the line counts in
// the tests rest on. Text after the last newline still becomes a line, since substr then runs to
// the end.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Columns first..last, 1-based, of a record.
std::string columns(const std::string& line, int first, int last) { return line.substr(first - 1, last - first + 1); }

// Removes blanks at both ends only; a text of nothing but blanks gives an empty string.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void expectEightyColumnsEach(const std::string& text) {
    // Must come before back(), which is undefined on an empty string. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    for (const std::string& line : linesOf(text)) EXPECT_EQ(line.size(), 80u) << "[" << line << "]";
}

// Residues are numbered upwards without gaps from firstNumber. The first atom of each is CA and
// any further one CB.
std::vector<ResidueSpec> alanines(int count, int firstNumber, int atomsEach) {
    std::vector<ResidueSpec> residues;
    for (int r = 0; r < count; ++r) {
        ResidueSpec residue{"ALA", firstNumber + r};
        for (int a = 0; a < atomsEach; ++a) residue.atoms.push_back({a == 0 ? " CA " : " CB ", " C"});
        residues.push_back(residue);
    }
    return residues;
}

// Chain A: 20 residues, the first five with atoms: selenomethionine (HETATM), UNK (ATOM), a
// residue with insertion code, an atom of charge -2 and one of charge +1. Chain blank: 14 residues,
// a water at the end. Chain C: residues without atoms. Chain D: nothing at all.
class PdbWriterFile : public testing::Test {
protected:
    void SetUp() override {
        std::vector<ResidueSpec> a = {
            {"MSE", 1, ' ', {{" N  ", " N"}, {" CA ", " C"}, {"SE  ", "SE"}}},
            {"UNK", 2, ' ', {{" CA ", " C"}}},
            {"GLY", 27, 'A', {{" CA ", " C"}, {" O  ", " O", -2}}},
            {"LYS", 28, ' ', {{" NZ ", " N", 1}}},
            {" DA", 29, ' ', {{" P  ", " P"}}},
        };
        // Adds 15 serines numbered 30 to 44 without atoms. They fill up the second SEQRES line and
        // leave the last residue of the chain different from the last one with atoms.
        for (int r = 5; r < 20; ++r) a.push_back({"SER", 25 + r});
        chains.push_back(makeChain('A', a));
        // Numbers -3 to 9, so negative numbers and zero are covered; the water makes 14 residues,
        // one more than a SEQRES line holds.
        std::vector<ResidueSpec> b = alanines(13, -3, 1);
        b.push_back({"HOH", 200, ' ', {{" O  ", " O"}}});
        chains.push_back(makeChain(' ', b));
        chains.push_back(makeChain('C', {{"TRP", 1}, {"TYR", 2}}));
        chains.push_back(makeChain('D', {}));
        for (const auto& chain : chains) pointers.push_back(chain.get());
    }

    std::vector<std::unique_ptr<PdbChain>> chains;
    // Same order as chains, which owns the objects.
    std::vector<const PdbChain*> pointers;
};

TEST_F(PdbWriterFile, MatchesGolden) {
    const std::string text = writtenChains(pointers);
    expectEightyColumnsEach(text);
    test::expectGolden(text, "four_chains.pdb");
}

TEST_F(PdbWriterFile, RecordsHoldTheirFieldsInTheirColumns) {
    const std::vector<std::string> lines = linesOf(writtenChains(pointers));
    ASSERT_EQ(lines.size(), 31u);
    // SEQRES: 13 names to a line, the last line filled with blanks; chain D writes none.
    EXPECT_EQ(lines[0].substr(0, 70), "SEQRES   1 A   20  MSE UNK GLY LYS  DA SER SER SER SER SER SER SER SER");
    EXPECT_EQ(lines[1].substr(0, 46), "SEQRES   2 A   20  SER SER SER SER SER SER SER");
    EXPECT_EQ(columns(lines[1], 47, 80), std::string(34, ' '));
    EXPECT_EQ(columns(lines[3], 1, 21), "SEQRES   2     14  HO");
    EXPECT_EQ(columns(lines[4], 1, 27), "SEQRES   1 C    2  TRP TYR ");

    // Third atom of chain A, at 5 + 2. Its two-letter element fills columns 77-78, and its name
    // starts at column 13 instead of 14.
    const std::string& selenium = lines[7];
    EXPECT_EQ(columns(selenium, 1, 6), "HETATM");
    EXPECT_EQ(columns(selenium, 7, 11), "    3");
    EXPECT_EQ(columns(selenium, 13, 16), "SE  ");
    EXPECT_EQ(columns(selenium, 18, 27), "MSE A   1 ");
    EXPECT_EQ(columns(selenium, 77, 80), "SE  ");
    const std::string& unknown = lines[8];
    EXPECT_EQ(columns(unknown, 1, 6), "ATOM  ");
    EXPECT_EQ(columns(unknown, 13, 16), " CA ");
    EXPECT_EQ(columns(unknown, 18, 20), "UNK");
    const std::string& oxygen = lines[10];
    EXPECT_EQ(columns(oxygen, 18, 27), "GLY A  27A");
    EXPECT_EQ(columns(oxygen, 55, 66), "  0.50 12.75");
    // The charge is written digit first, then sign: -2 becomes "2-".
    EXPECT_EQ(columns(oxygen, 77, 80), " O2-");
    EXPECT_EQ(columns(lines[11], 79, 80), "1+");
    EXPECT_EQ(columns(lines[12], 1, 6), "ATOM  ");  // a nucleotide of the code table
    const std::string& ter = lines[13];
    // TER takes its own serial, 9 after 8 atoms, and names the residue of the last atom written,
    // DA 29, not the chain's last residue, serine 44.
    EXPECT_EQ(columns(ter, 1, 27), "TER       9       DA A  29 ");
    EXPECT_EQ(columns(ter, 28, 80), std::string(53, ' '));
    // The blank chain: the water is a hetero group; serials continue after the TER record.
    EXPECT_EQ(columns(lines[14], 7, 27), "   10  CA  ALA    -3 ");
    EXPECT_EQ(columns(lines[27], 1, 26), "HETATM   23  O   HOH   200");
    EXPECT_EQ(columns(lines[28], 1, 26), "TER      24      HOH   200");
    // MASTER: 22 coordinate records; chains A, blank and C counted (C has no TER record); 5 SEQRES lines.
    EXPECT_EQ(lines[29], "MASTER        0    0    0    0    0    0    0    0   22    3    0    5          ");
    EXPECT_EQ(lines[30], "END" + std::string(77, ' '));
}

// gemmi reads the atoms back with their names, places, flags, elements and charges, and
// Biopython the SEQRES records.
TEST_F(PdbWriterFile, GemmiReadsTheAtomsBack) {
    test::TempDir dir;
    const std::string path = dir.file("out.pdb");
    test::writeFile(path, writtenChains(pointers));
    const test::ReaderRun run = test::runReader("pdb", path);
    // Has to be tested before the status is compared with 0, or a machine without the reader would
    // report a failure instead of a skip.
    if (run.status == test::READER_MISSING) GTEST_SKIP() << run.errors;
    ASSERT_EQ(run.status, 0) << run.errors;

    std::vector<std::vector<std::string>> atoms, seqres;
    // Anything that is not an atom record is taken as a sequence record.
    for (const auto& record : run.records) (record[0] == "atom" ? atoms : seqres).push_back(record);
    std::vector<std::vector<std::string>> expected;
    for (const PdbChain* chain : pointers) {
        for (const PdbAtom& atom : chain->atoms) {
            const PdbResidue& residue = chain->residues[atom.residueIndex];
            char x[32], y[32], z[32];
            // Coordinates are compared as text with three decimals, the precision these values
            // have in the file.
            std::snprintf(x, sizeof x, "%.3f", atom.x);
            std::snprintf(y, sizeof y, "%.3f", atom.y);
            std::snprintf(z, sizeof z, "%.3f", atom.z);
            const std::string element = trimmed(atom.element);
            // Of the residues in this fixture only these two are expected as HETATM; UNK and DA
            // stay ATOM.
            const bool hetero = std::strcmp(residue.name, "MSE") == 0 || std::strcmp(residue.name, "HOH") == 0;
            // For atoms the blank chain comes back as an empty name, while the sequence records
            // below keep it as " ". The element comes back as "Se", not in the capitals of the
            // file.
            expected.push_back({"atom", chain->chainId == ' ' ? "" : std::string(1, chain->chainId),
                                std::to_string(residue.number),
                                std::string(1, residue.insertionCode),
                                trimmed(residue.name), trimmed(atom.name), x, y, z, hetero ? "H" : "A", element == "SE" ? "Se" : element,
                                std::to_string(atom.charge)});
        }
    }
    EXPECT_EQ(atoms, expected);
    // Chain by chain; the reader's own table turns MSE into M and the rest it does not know into X.
    std::map<std::string, std::string> sequences;
    // Keyed by chain name. Chain D has no entry, because it writes no SEQRES.
    for (const auto& record : seqres) sequences[record[1]] = record[2];
    EXPECT_EQ(sequences, (std::map<std::string, std::string>{
                             {"A", "MXGKX" + std::string(15, 'S')}, {" ", "AAAAAAAAAAAAAX"}, {"C", "WY"}}));
}

TEST(PdbWriter, SerialsRunOverAllRecordsOfTheFile) {
    const auto first = makeChain('A', alanines(50, 1, 2));
    const auto second = makeChain('B', alanines(50, 1, 1));
    const std::vector<std::string> lines = linesOf(writtenChains({first.get(), second.get()}));
    // 50 residues need 4 SEQRES lines of 13 names, so two chains take 8. Then come 100 atoms and a
    // TER, 50 atoms and a TER, together 152 serials, and last MASTER and END.
    ASSERT_EQ(lines.size(), 8u + 152u + 2u);
    for (int serial = 1; serial <= 152; ++serial) {
        const std::string& line = lines[8 + serial - 1];
        // The TER of chain A takes serial 101, so chain B starts at 102 and not at 1.
        const bool ter = serial == 101 || serial == 152;
        EXPECT_EQ(columns(line, 1, 6), ter ? "TER   " : "ATOM  ") << serial;
        EXPECT_EQ(std::atoi(columns(line, 7, 11).c_str()), serial);
    }
    // MASTER follows at 8 + 152: 150 atoms, 2 TER and 8 SEQRES records.
    EXPECT_EQ(columns(lines[160], 51, 70), "  150    2    0    8");
}

// Values beyond their columns (mmCIF input holds them; coordinates also after a move) keep every
// record at 80 columns: reals lose decimals first, then take the field's largest value; residue
// numbers wrap into 0-9999 as serial numbers wrap.
struct WideValueCase {
    // Becomes part of the test name, so it must be unique and hold only letters and digits.
    const char* label;
    int number;
    double x;
    float occupancy;
    float tempFactor;
    const char* numberColumns;  // 23-26
    const char* xColumns;       // 31-38
    const char* occupancyColumns;
    const char* tempFactorColumns;
};

class WideValues : public testing::TestWithParam<WideValueCase> {};

TEST_P(WideValues, StayInTheirColumns) {
    const WideValueCase& c = GetParam();
    auto chain = makeChain('A', {{"ALA", c.number, ' ', {{" CA ", " C"}}}});
    chain->atoms[0].x = c.x;
    chain->atoms[0].occupancy = c.occupancy;
    chain->atoms[0].tempFactor = c.tempFactor;
    const std::string text = writtenChains({chain.get()});
    expectEightyColumnsEach(text);
    const std::vector<std::string> lines = linesOf(text);
    // One SEQRES, the atom and its TER, then MASTER and END.
    ASSERT_EQ(lines.size(), 1u + 2u + 2u);
    const std::string& atom = lines[1];
    EXPECT_EQ(columns(atom, 23, 26), c.numberColumns);
    EXPECT_EQ(columns(atom, 31, 38), c.xColumns);
    // y and z of counter 21 in makeChain. They show that a wide x does not push its neighbours out
    // of place.
    EXPECT_EQ(columns(atom, 39, 54), "  34.875   0.021");
    EXPECT_EQ(columns(atom, 55, 60), c.occupancyColumns);
    EXPECT_EQ(columns(atom, 61, 66), c.tempFactorColumns);
    // TER must wrap the residue number in the same way as the atom record.
    EXPECT_EQ(columns(lines[2], 23, 26), c.numberColumns);

    // The reader takes the record back with the written values, but for a clamped coordinate, which
    // lies beyond what it accepts.
    const auto file = pdbParse("wide", inputOpenFile(test::memoryFile(text), 0), 1);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    ASSERT_EQ(file->models[0]->chainCount(), 1);
    const PdbChain& read = *file->models[0]->chains[0];
    // Decided by the written text, not by c.x: 123456789 is written as 99999999, and the reader
    // drops that atom while the file still parses.
    if (std::fabs(std::atof(c.xColumns)) > COORDINATE_LIMIT) {
        EXPECT_EQ(read.atomCount(), 0);
        return;
    }
    ASSERT_EQ(read.atomCount(), 1);
    // The wrapped number comes back, not the one put in: 12345 is read as 2345.
    EXPECT_EQ(read.residues[0].number, std::atoi(c.numberColumns));
    // Exact equality is possible because both sides are parsed from the same decimal digits.
    EXPECT_DOUBLE_EQ(read.atoms[0].x, std::atof(c.xColumns));
}

// Some cases traced: 12345.6789 needs nine columns with three decimals, so it becomes 12345.68. An
// occupancy of 1000.5 keeps one decimal, and 12345 none. Residue number -999 still fits its four
// columns, but -1000 wraps to 10000 - 1000 = 9000. The lowest int ends in 3648 and gives 10000 -
// 3648 = 6352; it is written as a subtraction because 2147483648 itself does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideValues,
    testing::Values(
        WideValueCase{"Ordinary", 7, -12.345, 0.5f, 12.75f, "   7", " -12.345", "  0.50", " 12.75"},
        WideValueCase{"NarrowestOfEachSign", -999, 9999.999, -99.99f, 999.99f, "-999", "9999.999", "-99.99", "999.99"},
        WideValueCase{"FiveIntegerDigits", 9999, 12345.6789, 1000.5f, -100.25f, "9999", "12345.68", "1000.5", "-100.2"},
        WideValueCase{"NegativeThousands", -1000, -1234.5678, 12345.0f, -1234.5f, "9000", "-1234.57", " 12345", " -1234"},
        WideValueCase{"SevenIntegerDigits", 12345, 1234567.4, 999999.0f, -99999.0f, "2345", " 1234567", "999999", "-99999"},
        WideValueCase{"MillionBelowZero", -12345, -1000000.0, 1e30f, -1e30f, "7655", "-1000000", "999999", "-99999"},
        WideValueCase{"BeyondEveryColumn", 2147483647, 123456789.0, 1e7f, -1e7f, "3647", "99999999", "999999", "-99999"},
        WideValueCase{"BeyondEveryColumnBelowZero", -2147483647 - 1, -123456789.0, 0.0f, 0.0f, "6352", "-9999999",
                      "  0.00", "  0.00"}),
    [](const testing::TestParamInfo<WideValueCase>& param) { return param.param.label; });

TEST(PdbWriter, SeqresWithoutFileGivesZero) {
    const auto chain = makeChain('A', alanines(3, 1, 1));
    EXPECT_EQ(pdbWriteSeqres(nullptr, *chain), 0);
    std::FILE* file = std::tmpfile();
    // Three residues fit on one line of 13 names, so the result is 1.
    EXPECT_EQ(pdbWriteSeqres(file, *chain), 1);
    std::fclose(file);
}

TEST(PdbWriter, FileOfTwoModelsHasSeqresOfTheFirstAndAtomsOfBoth) {
    PdbFile file;
    for (int number = 1; number <= 2; ++number) {
        PdbModel& model = pdbAddModel(file, number);
        model.chains.push_back(makeChain('A', alanines(2, 1, 1)));
        model.chains.push_back(makeChain('B', {}));
    }
    std::FILE* out = std::tmpfile();
    pdbWriteFile(file, out);
    const std::string text = test::contentsAndClose(out);
    expectEightyColumnsEach(text);
    const std::vector<std::string> lines = linesOf(text);
    // One SEQRES line, two atoms and a TER for each model, then MASTER and END. Chain B is empty
    // and adds nothing, and no further records stand between the models.
    ASSERT_EQ(lines.size(), 1u + 6u + 2u);
    EXPECT_EQ(columns(lines[0], 1, 17), "SEQRES   1 A    2");
    EXPECT_EQ(columns(lines[3], 1, 11), "TER       3");
    // The serial runs on from the first model, whose TER had 3.
    EXPECT_EQ(columns(lines[4], 1, 11), "ATOM      4");
    EXPECT_EQ(columns(lines[6], 1, 11), "TER       6");
    EXPECT_EQ(columns(lines[7], 51, 70), "    4    2    0    1");
}

// A real entry read by the project's reader and written again: gemmi finds every atom of every
// chain where the chains hold it, and the reader reads the same chains back. Chains without
// residues are not written.
TEST(PdbWriter, RealEntryIsReadBackAtomForAtom) {
    std::unique_ptr<PdbFile> entry = pdbParse("1hpv.pdb", inputOpen(test::dataPath("1hpv.pdb")), 1);
    ASSERT_TRUE(entry);
    ASSERT_FALSE(entry->models.empty());
    std::vector<const PdbChain*> pointers;
    for (const auto& chain : entry->models[0]->chains) {
        // An empty chain would leave no trace in the file, and every later chain would be compared
        // with the wrong partner below.
        if (chain->residueCount() > 0) pointers.push_back(chain.get());
    }
    ASSERT_GE(pointers.size(), 2u);
    test::TempDir dir;
    const std::string path = dir.file("1hpv_out.pdb");
    const std::string text = writtenChains(pointers);
    expectEightyColumnsEach(text);
    test::writeFile(path, text);

    std::unique_ptr<PdbFile> again = pdbParse("1hpv_out.pdb", inputOpen(path), 1);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->models.size(), 1u);
    ASSERT_EQ(again->models[0]->chains.size(), pointers.size());
    std::size_t atomTotal = 0;
    for (std::size_t c = 0; c < pointers.size(); ++c) {
        const PdbChain& original = *pointers[c];
        const PdbChain& read = *again->models[0]->chains[c];
        atomTotal += original.atoms.size();
        EXPECT_EQ(read.chainId, original.chainId);
        EXPECT_EQ(read.sequence.codes, original.sequence.codes);
        // Sizes are asserted before the loops, which index both sides by the same position.
        ASSERT_EQ(read.residues.size(), original.residues.size());
        for (std::size_t r = 0; r < read.residues.size(); ++r) {
            EXPECT_STREQ(read.residues[r].name, original.residues[r].name);
            EXPECT_EQ(read.residues[r].number, original.residues[r].number);
        }
        ASSERT_EQ(read.atoms.size(), original.atoms.size());
        for (std::size_t a = 0; a < read.atoms.size(); ++a) {
            EXPECT_STREQ(read.atoms[a].name, original.atoms[a].name);
            // Half a unit of the third decimal, the most that rounding to three decimals can move
            // a value.
            EXPECT_NEAR(read.atoms[a].x, original.atoms[a].x, 0.0005);
            EXPECT_NEAR(read.atoms[a].y, original.atoms[a].y, 0.0005);
            EXPECT_NEAR(read.atoms[a].z, original.atoms[a].z, 0.0005);
        }
    }

    // Comes last, so that the comparison with the project's own reader has run even where the
    // outside reader is missing.
    const test::ReaderRun run = test::runReader("pdb", path);
    if (run.status == test::READER_MISSING) GTEST_SKIP() << run.errors;
    ASSERT_EQ(run.status, 0) << run.errors;
    std::size_t gemmiAtoms = 0;
    // Position in the original chains, moved on by one atom for each atom record: c is the chain,
    // a the next atom in it.
    std::size_t c = 0, a = 0;
    for (const auto& record : run.records) {
        if (record[0] != "atom") continue;
        ++gemmiAtoms;
        // A loop and not a single step, because a chain may have residues but no atoms and must
        // then be passed over.
        while (c < pointers.size() && a >= pointers[c]->atoms.size()) {
            ++c;
            a = 0;
        }
        // Fails if the reader finds more atoms than were written; the count at the end catches too
        // few.
        ASSERT_LT(c, pointers.size());
        const PdbAtom& atom = pointers[c]->atoms[a++];
        EXPECT_NEAR(std::atof(record[6].c_str()), atom.x, 0.0005);
        EXPECT_NEAR(std::atof(record[7].c_str()), atom.y, 0.0005);
        EXPECT_NEAR(std::atof(record[8].c_str()), atom.z, 0.0005);
    }
    EXPECT_EQ(gemmiAtoms, atomTotal);
}

}  // namespace
}  // namespace vorn
