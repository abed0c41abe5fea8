// mmCIF input: the same entry read as PDB and as mmCIF gives the same structure; the syntax, the
// atom_site items, sequences, models and long chain identifiers; recognition by content and file
// location; broken text never crashes.
#include "pdb/cif_reader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdb/file_location.hpp"
#include "pdb/input_stream.hpp"
#include "pdb/residue_codes.hpp"
#include "tests/pdb/cif_fixtures.hpp"
#include "tests/pdb/structure_rules.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::checkLoaded;

using test::dataPath;

// Parses text held in memory. The parser takes over the stream, and the name "mem" becomes the
// first part of display names, as in "mem:A". With readSeqres 0 the sequence comes from the atoms
// rather than from the sequence categories.
std::unique_ptr<PdbFile> parseCifText(const std::string& text, int readSeqres = 1) {
    std::unique_ptr<InputStream> stream = inputOpenFile(test::memoryFile(text), 0);
    return cifParse("mem", std::move(stream), readSeqres);
}

// Reads the chain's sequence, not its residue list, so tests can check the two separately.
std::string sequenceLetters(const PdbChain& chain) {
    std::string letters;
    for (const ResidueCode code : chain.sequence.codes) letters += residueLetter(code);
    return letters;
}

// The atom_site columns of the archive's files, in their order; rows of the snippets below follow it.
const char* const ATOM_SITE_HEADER =
    "loop_\n"
    "_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
    "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
    "_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.pdbx_formal_charge\n"
    "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";

// Three residues of chain A (polymer entity 1), a water of chain A (entity 2) and a zinc ion alone in
// chain Z.
const char* const SMALL_ENTRY =
    "data_small\n"
    "loop_\n_entity.id\n_entity.type\n1 polymer\n2 water\n3 non-polymer\n"
    "loop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n_entity_poly_seq.mon_id\n"
    "1 1 MET\n1 2 GLY\n1 3 ALA\n1 4 SER\n1 5 LYS\n";
// Values follow ATOM_SITE_HEADER column by column. The sequence has five residues but atoms exist
// for positions 2 to 4 only, so both ends are unobserved. The water has its own label chain B yet
// the author's chain A, which is what lets tests see where the polymer part of A ends.
const char* const SMALL_ROWS =
    "ATOM 1 N N . GLY A 1 2 ? 1.000 2.000 3.000 1.00 10.00 ? 11 A 1\n"
    "ATOM 2 C CA . GLY A 1 2 ? 2.000 2.000 3.000 1.00 11.00 ? 11 A 1\n"
    "ATOM 3 N N . ALA A 1 3 ? 3.000 2.000 3.000 1.00 12.00 ? 12 A 1\n"
    "ATOM 4 C CA . ALA A 1 3 ? 4.000 2.000 3.000 1.00 13.00 ? 12 A 1\n"
    "ATOM 5 N N . SER A 1 4 ? 5.000 2.000 3.000 1.00 14.00 ? 13 A 1\n"
    "ATOM 6 C CA . SER A 1 4 ? 6.000 2.000 3.000 1.00 15.00 ? 13 A 1\n"
    "HETATM 7 O O . HOH B 2 . ? 9.000 9.000 9.000 1.00 30.00 ? 101 A 1\n"
    "HETATM 8 ZN ZN . ZN C 3 . ? 7.000 7.000 7.000 1.00 20.00 2 201 Z 1\n";

std::string smallEntry() {
    return std::string(SMALL_ENTRY) + ATOM_SITE_HEADER + SMALL_ROWS;
}

// ---- The same entry read as PDB and as mmCIF.

// The display names differ only by the file names ("1abc.pdb.gz:A", "1abc.cif.gz:A").
void expectSameChain(const PdbChain& pdb, const std::string& pdbName, const PdbChain& cif, const std::string& cifName) {
    // Chains are compared field by field, with the PDB side as the expected one. The ASSERT checks
    // on sizes guard the index loops; they leave this helper only, and the calling test goes on
    // with the next chain.
    EXPECT_EQ(pdb.chainId, cif.chainId);
    EXPECT_EQ(pdb.longChainId, cif.longChainId);
    ASSERT_TRUE(pdb.displayName.starts_with(pdbName));
    // The file name at the front of the PDB display name is swapped for the mmCIF one, so
    // everything after it has to match exactly.
    EXPECT_EQ(cifName + pdb.displayName.substr(pdbName.size()), cif.displayName);
    EXPECT_EQ(pdb.closed, cif.closed);
    EXPECT_TRUE(cif.observed.empty());
    EXPECT_EQ(sequenceLetters(pdb), sequenceLetters(cif));
    ASSERT_EQ(pdb.residueCount(), cif.residueCount());
    for (int i = 0; i < pdb.residueCount(); ++i) {
        const PdbResidue& a = pdb.residues[i];
        const PdbResidue& b = cif.residues[i];
        EXPECT_STREQ(a.name, b.name) << "residue " << i;
        EXPECT_EQ(a.number, b.number) << "residue " << i;
        EXPECT_EQ(a.insertionCode, b.insertionCode) << "residue " << i;
        // Atom ranges are indices into the chain's own atom list, so equal values also mean that
        // both readers stored the same atoms in the same order.
        EXPECT_EQ(a.firstAtom, b.firstAtom) << "residue " << i;
        EXPECT_EQ(a.lastAtom, b.lastAtom) << "residue " << i;
    }
    ASSERT_EQ(pdb.atomCount(), cif.atomCount());
    for (int i = 0; i < pdb.atomCount(); ++i) {
        const PdbAtom& a = pdb.atoms[i];
        const PdbAtom& b = cif.atoms[i];
        EXPECT_STREQ(a.name, b.name) << "atom " << i;
        EXPECT_STREQ(a.residueName, b.residueName) << "atom " << i;
        EXPECT_STREQ(a.element, b.element) << "atom " << i;
        EXPECT_EQ(a.altLoc, b.altLoc) << "atom " << i;
        EXPECT_EQ(a.residueNumber, b.residueNumber) << "atom " << i;
        EXPECT_EQ(a.insertionCode, b.insertionCode) << "atom " << i;
        EXPECT_EQ(a.residueIndex, b.residueIndex) << "atom " << i;
        EXPECT_EQ(a.charge, b.charge) << "atom " << i;
        // Exact equality is intended: both files give the coordinates as decimal text, and the two
        // readers must turn them into the same number.
        EXPECT_EQ(a.x, b.x) << "atom " << i;
        EXPECT_EQ(a.y, b.y) << "atom " << i;
        EXPECT_EQ(a.z, b.z) << "atom " << i;
        EXPECT_EQ(a.occupancy, b.occupancy) << "atom " << i;
        EXPECT_EQ(a.tempFactor, b.tempFactor) << "atom " << i;
        // HasFailure looks at the whole running test, so after a mismatch in an earlier chain this
        // loop also stops after its first atom.
        if (::testing::Test::HasFailure()) return;  // one broken atom is enough to see
    }
}

struct ParityCase {
    const char* label;
    const char* pdb;
    const char* cif;
    std::vector<int> cifModelNumbers;  // the PDB file may hold more models than the mmCIF copy
    int readSeqres;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print the parameter,
// giving for example "1hpv.pdb / cif/1hpv.cif -s1".
void PrintTo(const ParityCase& c, std::ostream* out) {
    *out << c.pdb << " / " << c.cif << " -s" << c.readSeqres;
}

class CifPdbParity : public testing::TestWithParam<ParityCase> {};

// Both files go through pdbLoad, the ordinary way in, so recognition of the format is exercised as
// well as the parsing. Models are paired by position.
TEST_P(CifPdbParity, SameChainsResiduesAtomsAndSequences) {
    const ParityCase& c = GetParam();
    const auto pdb = pdbLoad(dataPath(c.pdb), c.readSeqres);
    const auto cif = pdbLoad(dataPath(c.cif), c.readSeqres);
    ASSERT_TRUE(pdb && cif);
    // The mmCIF model count must be exact, while the PDB file may have more; the second check
    // keeps the index into the PDB models in range.
    ASSERT_EQ(cif->modelCount(), static_cast<int>(c.cifModelNumbers.size()));
    ASSERT_GE(pdb->modelCount(), cif->modelCount());
    int atoms = 0;
    for (int m = 0; m < cif->modelCount(); ++m) {
        const PdbModel& a = *pdb->models[m];
        const PdbModel& b = *cif->models[m];
        // The number is checked against the case and not against the PDB model, because a PDB file
        // without MODEL records gives model number 0 where the mmCIF item says 1.
        EXPECT_EQ(b.number, c.cifModelNumbers[m]);
        ASSERT_EQ(a.chainCount(), b.chainCount()) << "model " << m;
        for (int k = 0; k < a.chainCount(); ++k) {
            // Adds the model and chain to failure messages from the helper, which by itself
            // reports residue and atom indices only.
            SCOPED_TRACE("model " + std::to_string(m) + " chain " + a.chains[k]->displayName);
            expectSameChain(*a.chains[k], pdb->name, *b.chains[k], cif->name);
            atoms += b.chains[k]->atomCount();
        }
    }
    // Guards against passing on nearly empty structures, where the loops above would have little
    // to compare.
    EXPECT_GT(atoms, 500);
}

// 1hpv.cif was made from 1hpv.pdb by `gemmi convert --old-pdb` (no ATOM/HETATM column, label items
// only); 1A8O.cif.gz and 1A8O.pdb.gz are the archive's own files of that entry (from Debian's
// python-biopython-doc test data); 1s40.cif.gz holds the first three models of 1s40.pdb.gz, written by
// gemmi's make_mmcif_document with the ATOM/HETATM column.
INSTANTIATE_TEST_SUITE_P(
    Entries, CifPdbParity,
    testing::Values(ParityCase{"GemmiHpv", "1hpv.pdb", "cif/1hpv.cif", {1}, 1},
                    ParityCase{"GemmiHpvNoSeqres", "1hpv.pdb", "cif/1hpv.cif", {1}, 0},
                    ParityCase{"ArchiveA8o", "cif/1A8O.pdb.gz", "cif/1A8O.cif.gz", {1}, 1},
                    ParityCase{"ArchiveA8oNoSeqres", "cif/1A8O.pdb.gz", "cif/1A8O.cif.gz", {1}, 0},
                    ParityCase{"NmrModels", "1s40.pdb.gz", "cif/1s40.cif.gz", {1, 2, 3}, 1},
                    ParityCase{"NmrModelsNoSeqres", "1s40.pdb.gz", "cif/1s40.cif.gz", {1, 2, 3}, 0}),
    [](const testing::TestParamInfo<ParityCase>& param) { return param.param.label; });

// The chain of 1hpv.cif called A renamed PROT in the atom records: the same atoms as chain A of the
// PDB file, shown under the long identifier, with a one-character stand-in no other chain uses.
TEST(CifChains, FourCharacterChainIdentifierOfRealEntry) {
    const auto cif = parseCifText(test::hpvCifWithChainRenamed("A", "PROT"));
    const auto pdb = pdbLoad(dataPath("1hpv.pdb"), 1);
    ASSERT_TRUE(cif && pdb);
    ASSERT_EQ(cif->modelCount(), 1);
    const PdbModel& model = *cif->models[0];
    // The renamed chain stays first and separate from B, and the third chain is still there, so
    // the renaming changes an identifier and not the grouping of atoms.
    ASSERT_EQ(model.chainCount(), 3);
    const PdbChain& prot = *model.chains[0];
    EXPECT_EQ(prot.longChainId, "PROT");
    EXPECT_EQ(prot.displayName, "mem:PROT");
    EXPECT_EQ(prot.sequence.name, "mem:PROT");
    EXPECT_EQ(prot.chainId, 'A');  // A is free once the chain is called PROT
    EXPECT_EQ(model.chains[1]->chainId, 'B');
    // A one-character identifier is held in chainId alone; longChainId is filled for longer ones.
    EXPECT_TRUE(model.chains[1]->longChainId.empty());

    const PdbChain& a = *pdb->models[0]->chains[0];
    ASSERT_EQ(a.chainId, 'A');
    EXPECT_EQ(sequenceLetters(prot), sequenceLetters(a));
    ASSERT_EQ(prot.atomCount(), a.atomCount());
    for (int i = 0; i < a.atomCount(); ++i) {
        EXPECT_EQ(prot.atoms[i].x, a.atoms[i].x);
        EXPECT_STREQ(prot.atoms[i].name, a.atoms[i].name);
    }
    const auto copy = pdbCopyChain(prot);
    EXPECT_EQ(copy->longChainId, "PROT");
}

TEST(CifChains, StandInsSkipIdentifiersThatOneCharacterChainsUse) {
    std::string text = "data_x\n" + std::string(ATOM_SITE_HEADER);
    text += "ATOM 1 C CA . GLY AAAA 1 1 ? 1 1 1 1 1 ? 1 AAAA 1\n";
    text += "ATOM 2 C CA . GLY A 1 1 ? 2 2 2 1 1 ? 1 A 1\n";
    text += "ATOM 3 C CA . GLY BB 1 1 ? 3 3 3 1 1 ? 1 BB 1\n";
    text += "ATOM 4 C CA . GLY C 1 1 ? 4 4 4 1 1 ? 1 C 1\n";
    // The fifth row returns to the first chain after three others. It must join that chain, which
    // then has two atoms, instead of opening a new one.
    text += "ATOM 5 C CA . GLY AAAA 1 2 ? 5 5 5 1 1 ? 2 AAAA 1\n";
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    const PdbModel& model = *file->models[0];
    ASSERT_EQ(model.chainCount(), 4);
    struct Expected {
        char id;
        const char* longId;
        const char* displayName;
        int atoms;
    };
    // Listed in order of first appearance in the atom rows, not in the order of the identifiers.
    const Expected expected[4] = {{'B', "AAAA", "mem:AAAA", 2}, {'A', "", "mem:A", 1}, {'D', "BB", "mem:BB", 1},
                                  {'C', "", "mem:C", 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model.chains[i]->chainId, expected[i].id) << i;
        EXPECT_EQ(model.chains[i]->longChainId, expected[i].longId) << i;
        EXPECT_EQ(model.chains[i]->displayName, expected[i].displayName) << i;
        EXPECT_EQ(model.chains[i]->atomCount(), expected[i].atoms) << i;
    }
}

// ---- Syntax.

TEST(CifSyntax, QuotesTextFieldsCommentsPairsAndCase) {
    // One text combines many rules: comments, a text field full of words that look like tokens,
    // tags and keywords in mixed case, a loop header with several tags on a line, and a row spread
    // over two lines. The second data block carries an atom_site item that must not reach the
    // result.
    const std::string text =
        "# a comment line before the block\n"
        "\n"
        "data_syntax   # trailing comment\n"
        "_struct.title\n"
        ";A text field that holds 'quotes', \"double quotes\", # and\n"
        "data_ and loop_ and _atom_site.id, none of them tokens\n"
        ";\n"
        "_ENTITY.ID 1   _Entity.Type POLYMER\n"
        "LOOP_\n"
        "_Atom_Site.Group_PDB _atom_site.id _atom_site.type_symbol\n"
        "_atom_site.label_atom_id _atom_site.label_comp_id _atom_site.label_asym_id _atom_site.label_entity_id\n"
        "_atom_site.Cartn_x _atom_site.Cartn_y\n"
        "_atom_site.Cartn_z _atom_site.auth_seq_id _atom_site.auth_asym_id\n"
        "ATOM 1 O \"O5'\" ' DA' A 1 1.5 2.5 3.5 7 A\n"
        "ATOM 2 C 'C1'' DA A 1\n"
        "  -1.25(3) 0 1e1 7 A\n"
        "ATOM 3 N N1 DA A 1 0.0 0.0 0.0 7 'A' # comment after a row\n"
        "data_second\n"
        "_atom_site.id 99\n";
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    ASSERT_EQ(file->models[0]->chainCount(), 1);
    const PdbChain& chain = *file->models[0]->chains[0];
    // Three atoms show that the row broken across lines was read as one and that the block after
    // data_second was left out.
    ASSERT_EQ(chain.atomCount(), 3);
    // The element O has one letter, so the name starts in the second of the four PDB columns.
    EXPECT_STREQ(chain.atoms[0].name, " O5'");
    EXPECT_STREQ(chain.atoms[0].residueName, " DA");
    EXPECT_EQ(chain.atoms[0].x, 1.5);
    // A quote followed by a non-blank does not close the value.
    EXPECT_STREQ(chain.atoms[1].name, " C1'");
    EXPECT_EQ(chain.atoms[1].x, -1.25);  // the standard uncertainty in brackets is ignored
    // Exponent notation is accepted: 1e1 is read as 10.
    EXPECT_EQ(chain.atoms[1].z, 10.0);
    EXPECT_STREQ(chain.atoms[2].name, " N1 ");
    // The quoted ' DA' with its leading blank and the bare DA must come out as the same name;
    // otherwise residue 7 would be split.
    ASSERT_EQ(chain.residueCount(), 1);
    EXPECT_EQ(chain.residues[0].number, 7);
    EXPECT_TRUE(chain.hasStandardAtoms);
}

// Values before any data_ line form a block of their own. Since reading stops with the first
// block, chain B after data_next doesn't appear.
TEST(CifSyntax, TextWithoutDataLineIsTheFirstBlock) {
    std::string text = std::string(ATOM_SITE_HEADER) + "ATOM 1 C CA . GLY A 1 1 ? 1 1 1 1 1 ? 1 A 1\n";
    text += "data_next\n" + std::string(ATOM_SITE_HEADER) + "ATOM 1 C CA . GLY B 1 1 ? 1 1 1 1 1 ? 1 B 1\n";
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    ASSERT_EQ(file->models[0]->chainCount(), 1);
    EXPECT_EQ(file->models[0]->chains[0]->chainId, 'A');
}

TEST(CifSyntax, SingleAtomGivenAsTagValuePairs) {
    // A category with a single row may be written without loop_, as tags each followed by their
    // value. Several columns are left out here too, among them the label chain and the occupancy.
    const std::string text =
        "data_pairs\n"
        "_atom_site.group_PDB HETATM\n_atom_site.id 1\n_atom_site.type_symbol FE\n_atom_site.label_atom_id FE\n"
        "_atom_site.label_comp_id HEM\n_atom_site.Cartn_x 1.0\n_atom_site.Cartn_y 2.0\n_atom_site.Cartn_z 3.0\n"
        "_atom_site.auth_seq_id 500\n_atom_site.auth_asym_id A\n_atom_site.pdbx_PDB_model_num 1\n";
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    ASSERT_EQ(file->models[0]->chainCount(), 1);
    const PdbChain& chain = *file->models[0]->chains[0];
    ASSERT_EQ(chain.atomCount(), 1);
    // FE is a two-letter element, so its name starts in the first column, unlike the names of
    // one-letter elements.
    EXPECT_STREQ(chain.atoms[0].name, "FE  ");
    EXPECT_STREQ(chain.atoms[0].element, "FE");
    // A chain of HETATM records only, without sequence, is closed without residues, as from PDB text.
    EXPECT_EQ(chain.residueCount(), 0);
}

// ---- atom_site items.

TEST(CifAtoms, ItemsBecomePdbColumns) {
    // Each row exercises a different conversion to PDB columns: alternate locations, an insertion
    // code, unknown values, a name starting with a digit, a four-character name, charges and a
    // two-letter element.
    std::string text = "data_items\n" + std::string(ATOM_SITE_HEADER);
    text += "ATOM 10 C CA A LEU A 1 1 ? 1.0 1.0 1.0 0.60 20.5 ? 52 A 1\n";
    text += "ATOM 11 C CA B LEU A 1 1 ? 1.1 1.1 1.1 0.40 21.5 ? 52 A 1\n";
    text += "ATOM 12 C CA . GLY A 1 2 B 2.0 2.0 2.0 ? ? ? 52 A 1\n";
    text += "ATOM 13 H 1HB . GLY A 1 2 B 2.0 2.0 2.0 1 1 ? 52 A 1\n";
    text += "ATOM 14 H HD21 . GLY A 1 2 B 2.0 2.0 2.0 1 1 ? 52 A 1\n";
    text += "ATOM 15 O OD1 . ASP A 1 3 ? 3.0 3.0 3.0 1 1 -1 53 A 1\n";
    text += "HETATM 16 CA CA . CA A 1 . ? 4.0 4.0 4.0 1 1 2 54 A 1\n";
    const auto file = parseCifText(text, 0);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    const PdbChain& chain = *file->models[0]->chains[0];
    ASSERT_EQ(chain.atomCount(), 7);
    const PdbAtom* atoms = chain.atoms.data();
    EXPECT_EQ(atoms[0].serial, 10);
    // Placement follows the element: carbon has one letter, so CA is stored with a leading blank.
    // Row 16 has the same atom name but element CA, and starts in the first column.
    EXPECT_STREQ(atoms[0].name, " CA ");
    EXPECT_EQ(atoms[0].altLoc, 'A');
    EXPECT_EQ(atoms[1].altLoc, 'B');
    EXPECT_FLOAT_EQ(atoms[0].occupancy, 0.60f);
    EXPECT_FLOAT_EQ(atoms[1].tempFactor, 21.5f);
    EXPECT_STREQ(atoms[0].element, " C");
    EXPECT_EQ(atoms[2].insertionCode, 'B');
    EXPECT_EQ(atoms[2].altLoc, ' ');
    // A question mark stands for an unknown value; occupancy and temperature factor then become
    // zero.
    EXPECT_EQ(atoms[2].occupancy, 0.0f);
    EXPECT_EQ(atoms[2].tempFactor, 0.0f);
    // A leading digit takes the first column, so 1HB is padded at the end rather than at the
    // front; HD21 fills all four columns and needs no padding.
    EXPECT_STREQ(atoms[3].name, "1HB ");
    EXPECT_STREQ(atoms[4].name, "HD21");
    EXPECT_EQ(atoms[5].charge, -1);
    EXPECT_STREQ(atoms[6].name, "CA  ");  // calcium, not a C-alpha
    EXPECT_STREQ(atoms[6].element, "CA");
    EXPECT_EQ(atoms[6].charge, 2);
    // Both alternate locations of LEU 52 are one residue; 52B and 53 follow; the calcium is the fourth.
    ASSERT_EQ(chain.residueCount(), 4);
    EXPECT_EQ(chain.residues[0].number, 52);
    EXPECT_EQ(chain.residues[0].insertionCode, ' ');
    // Indices are inclusive: atoms 0 and 1, the alternate locations A and B, belong to the first
    // residue.
    EXPECT_EQ(chain.residues[0].lastAtom, 1);
    EXPECT_EQ(chain.residues[1].insertionCode, 'B');
    EXPECT_STREQ(chain.residues[3].name, " CA");
    // The calcium counts as a residue because the chain also has ATOM records, and as a name
    // without a letter of its own it shows as X.
    EXPECT_EQ(sequenceLetters(chain), "LGDX");
}

TEST(CifAtoms, LabelItemsStandInForMissingAuthorItems) {
    // There is no auth_asym_id column, so the label chain names the chain. The auth_seq_id column
    // exists but holds a dot in the first two rows, which makes label_seq_id stand in value by
    // value, not just when the column is absent.
    const std::string text =
        "data_labels\n"
        "loop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
        "_atom_site.label_seq_id\n_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
        "1 CA  ALA X 1 . 1 1 1\n"
        "2 CA  MSE X 2 . 2 2 2\n"
        "3 CA  GLY X 3 . 3 x 3\n"
        "4 O   HOH W . 7 9 9 9\n";
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    const PdbModel& model = *file->models[0];
    EXPECT_EQ(model.number, 0);  // no model numbers: one model, as a PDB file without MODEL records
    ASSERT_EQ(model.chainCount(), 2);
    const PdbChain& x = *model.chains[0];
    EXPECT_EQ(x.chainId, 'X');
    ASSERT_EQ(x.residueCount(), 2);  // the row with an unreadable coordinate is skipped
    EXPECT_EQ(x.residues[0].number, 1);
    EXPECT_EQ(x.residues[1].number, 2);
    EXPECT_STREQ(x.atoms[0].name, " CA ");  // without type_symbol the name starts in the second column
    // MSE has no letter of its own and gives X. It is kept as a residue because the alanine before
    // it makes this a chain with ATOM records.
    EXPECT_EQ(sequenceLetters(x), "AX");
    EXPECT_TRUE(x.hasStandardAtoms);
    // Without an ATOM/HETATM column, names outside the code table count as HETATM: the water chain
    // has no ATOM records and stays without residues, as from PDB text.
    const PdbChain& w = *model.chains[1];
    EXPECT_EQ(w.chainId, 'W');
    EXPECT_FALSE(w.hasStandardAtoms);
    EXPECT_EQ(w.residueCount(), 0);
    EXPECT_EQ(w.atomCount(), 1);
}

// ---- Sequences and the end of each chain's polymer part.

TEST(CifSequences, EntitySequenceTakesThePlaceOfSeqres) {
    // The five-residue entity sequence is laid over the three observed residues. GLY ALA SER match
    // positions 2 to 4, leaving MET and LYS without atoms.
    const auto file = parseCifText(smallEntry());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    const PdbModel& model = *file->models[0];
    EXPECT_EQ(model.number, 1);
    ASSERT_EQ(model.chainCount(), 2);
    const PdbChain& a = *model.chains[0];
    EXPECT_EQ(a.displayName, "mem:A");
    EXPECT_EQ(sequenceLetters(a), "MGASK");
    ASSERT_EQ(a.residueCount(), 5);
    // Unobserved ends get numbers counted on from their neighbours: 11 - 1 = 10 for MET and 13 + 1
    // = 14 for LYS.
    const int numbers[5] = {10, 11, 12, 13, 14};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.residues[i].number, numbers[i]) << i;
    // A residue without atoms has -1 as its first atom, so code that walks atoms by residue must
    // test for it.
    EXPECT_EQ(a.residues[0].firstAtom, -1);
    EXPECT_EQ(a.residues[1].firstAtom, 0);
    // The water of chain A follows the end of its polymer part, where a PDB file has TER: not read.
    EXPECT_EQ(a.atomCount(), 6);
    const PdbChain& z = *model.chains[1];
    EXPECT_EQ(z.chainId, 'Z');
    ASSERT_EQ(z.atomCount(), 1);
    EXPECT_EQ(z.atoms[0].charge, 2);
    // The zinc has no entry in the polymer sequence and its chain has no ATOM records, so it keeps
    // its atom but no residues.
    EXPECT_EQ(z.residueCount(), 0);

    // Without sequences the polymer part still ends at the water.
    const auto plain = parseCifText(smallEntry(), 0);
    ASSERT_TRUE(plain);
    const PdbChain& plainA = *plain->models[0]->chains[0];
    // With no sequence to align to, the letters come from the atoms alone, so the two unobserved
    // ends disappear.
    EXPECT_EQ(sequenceLetters(plainA), "GAS");
    EXPECT_EQ(plainA.atomCount(), 6);
}

TEST(CifSequences, SchemeWinsOverEntitySequenceAndKeepsFirstOfMicroheterogeneity) {
    // Both sequence categories are present and disagree on purpose: TRP TRP would show that the
    // entity sequence had been used for chain A. Position 2 of strand B is listed twice, as A and
    // as C, and the first one counts.
    const std::string text =
        "data_scheme\n"
        "loop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n_entity_poly_seq.mon_id\n"
        "1 1 TRP\n1 2 TRP\n"
        "loop_\n_pdbx_poly_seq_scheme.asym_id\n_pdbx_poly_seq_scheme.entity_id\n_pdbx_poly_seq_scheme.seq_id\n"
        "_pdbx_poly_seq_scheme.mon_id\n_pdbx_poly_seq_scheme.pdb_strand_id\n"
        "B 2 1 G B\nB 2 2 A B\nB 2 2 C B\nB 2 3 DT B\n"
        "A 1 1 MET A\nA 1 2 GLY A\nA 1 3 GLY A\n" +
        std::string(ATOM_SITE_HEADER) +
        "ATOM 1 C CA . GLY A 1 2 ? 1 1 1 1 1 ? 2 A 1\n"
        "ATOM 2 C CA . GLY A 1 3 ? 2 2 2 1 1 ? 3 A 1\n";
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    const PdbModel& model = *file->models[0];
    ASSERT_EQ(model.chainCount(), 2);
    // The chain with atoms comes first, as SEQRES lists chains in the order of the coordinates.
    const PdbChain& a = *model.chains[0];
    EXPECT_EQ(a.chainId, 'A');
    EXPECT_EQ(sequenceLetters(a), "MGG");
    ASSERT_EQ(a.residueCount(), 3);
    // The first residue has no atoms; its number is counted back from the observed GLY 2.
    EXPECT_EQ(a.residues[0].number, 1);
    const PdbChain& b = *model.chains[1];
    EXPECT_EQ(b.chainId, 'B');
    // A strand listed in the scheme becomes a chain even without a single coordinate.
    EXPECT_EQ(b.atomCount(), 0);
    ASSERT_EQ(b.residueCount(), 3);
    // Residue names are right-aligned to three characters, as in PDB columns: G gets two leading
    // blanks, DT one.
    EXPECT_STREQ(b.residues[0].name, "  G");
    EXPECT_STREQ(b.residues[1].name, "  A");
    EXPECT_STREQ(b.residues[2].name, " DT");
}

TEST(CifSequences, EntityStrandsShareOneSequence) {
    // One entity names two strands in a comma-separated list with a blank after the comma, which
    // must not become part of the identifier. A lacks atoms for the first residue and B for the
    // last, so equal sequences can't come from the atoms.
    const std::string text =
        "data_strands\n"
        "_entity_poly.entity_id 1\n_entity_poly.pdbx_strand_id 'B, A'\n"
        "loop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n_entity_poly_seq.mon_id\n"
        "1 1 LYS\n1 2 GLY\n1 3 LYS\n" +
        std::string(ATOM_SITE_HEADER) +
        "ATOM 1 C CA . GLY A 1 2 ? 1 1 1 1 1 ? 2 A 1\n"
        "ATOM 2 C CA . LYS A 1 3 ? 2 2 2 1 1 ? 3 A 1\n"
        "ATOM 3 C CA . LYS B 1 1 ? 1 1 1 1 1 ? 1 B 1\n"
        "ATOM 4 C CA . GLY B 1 2 ? 2 2 2 1 1 ? 2 B 1\n";
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    const PdbModel& model = *file->models[0];
    ASSERT_EQ(model.chainCount(), 2);
    // Chains keep the order of the atom rows, A before B, although the strand list names B first.
    EXPECT_EQ(model.chains[0]->chainId, 'A');
    EXPECT_EQ(model.chains[1]->chainId, 'B');
    for (const auto& chain : model.chains) {
        EXPECT_EQ(sequenceLetters(*chain), "KGK");
        EXPECT_EQ(chain->residueCount(), 3);
    }
}

// A strand list of thousands of chains over a long entity sequence would repeat it for every chain:
// the copies stop before they outweigh the text, and the first chains still get the whole sequence.
TEST(CifSequences, StrandCopiesCannotOutgrowTheText) {
    // Unlimited copies would make 2000 x 3000 = 6,000,000 residues out of a text of well under
    // 50,000 characters.
    const int strandCount = 2000;
    const int length = 3000;
    std::string strands = "A";
    for (int s = 1; s < strandCount; ++s) strands += ",S" + std::to_string(s);
    std::string text = "data_strands\n_entity_poly.entity_id 1\n_entity_poly.pdbx_strand_id '" + strands +
                       "'\nloop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n_entity_poly_seq.mon_id\n";
    for (int n = 1; n <= length; ++n) text += "1 " + std::to_string(n) + (n % 2 ? " GLY\n" : " LYS\n");
    text += std::string(ATOM_SITE_HEADER) + "ATOM 1 C CA . GLY A 1 1 ? 1 1 1 1 1 ? 1 A 1\n" +
            "ATOM 2 C CA . LYS A 1 2 ? 2 2 2 1 1 ? 2 A 1\n";

    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    const PdbModel& model = *file->models[0];
    long long residues = 0;
    for (const auto& chain : model.chains) residues += chain->residueCount();
    // The bound is the length of the text plus one whole sequence.
    EXPECT_LE(residues, length + static_cast<long long>(text.size()));
    ASSERT_GE(model.chainCount(), 3);
    // Chain A has the atoms and comes first with its full sequence. The third chain, which has no
    // atoms, is checked for the full length as well, so the limit may not cut in too early.
    const PdbChain& a = *model.chains[0];
    EXPECT_EQ(a.chainId, 'A');
    EXPECT_EQ(a.residueCount(), length);
    EXPECT_EQ(a.atomCount(), 2);
    EXPECT_EQ(model.chains[2]->residueCount(), length);
}

TEST(CifModels, NumbersFromModelItemAndSequenceInEveryModel) {
    std::string text = std::string(SMALL_ENTRY) + ATOM_SITE_HEADER;
    // Each row ends just before the model number, which the loop below appends. The same four
    // atoms, serial numbers included, thus appear in models 2 and 5.
    const char* const rows[4] = {
        "ATOM 1 C CA . GLY A 1 2 ? 1 1 1 1 1 ? 11 A ", "ATOM 2 C CA . ALA A 1 3 ? 2 2 2 1 1 ? 12 A ",
        "ATOM 3 C CA . SER A 1 4 ? 3 3 3 1 1 ? 13 A ", "HETATM 4 O O . HOH B 2 . ? 9 9 9 1 1 ? 101 A "};
    for (const char* number : {"2", "5"}) {
        for (const char* row : rows) text += std::string(row) + number + "\n";
    }
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 2);
    for (int m = 0; m < 2; ++m) {
        const PdbModel& model = *file->models[m];
        // Model numbers are taken from the file as they are, gaps included, and not replaced by a
        // running count.
        EXPECT_EQ(model.number, m == 0 ? 2 : 5);
        ASSERT_EQ(model.chainCount(), 1);
        const PdbChain& a = *model.chains[0];
        EXPECT_EQ(sequenceLetters(a), "MGASK") << m;
        // The water at the end of each model is dropped again, so the end of the polymer part has
        // to be found anew for model 5.
        EXPECT_EQ(a.atomCount(), 3) << m;
        EXPECT_EQ(a.residues[0].number, 10) << m;
    }
}

// ---- Recognition and location.

struct SniffCase {
    const char* label;
    const char* text;
    bool cif;
};

class CifRecognition : public testing::TestWithParam<SniffCase> {};

// Recognition may look ahead but has to leave the stream where it was, because the same stream is
// then handed to the reader that was chosen.
TEST_P(CifRecognition, DataBlockFirst) {
    std::unique_ptr<InputStream> stream = inputOpenFile(test::memoryFile(GetParam().text), 0);
    ASSERT_TRUE(stream);
    EXPECT_EQ(cifLooksLikeCif(*stream), GetParam().cif);
    // Nothing was consumed: the first line is still there.
    std::string line;
    const std::string text = GetParam().text;
    // Reading a line passes over empty lines at the start, so the expected text begins at the
    // first character that isn't a line end. A text without such a character has no line to
    // compare.
    if (text.find_first_not_of("\r\n") != std::string::npos) {
        ASSERT_GT(inputReadLine(line, *stream), 0);
        // The comparison takes as many characters as the line has, so the line end that
        // inputReadLine removes doesn't matter.
        EXPECT_EQ(line, text.substr(text.find_first_not_of("\r\n"), line.size()));
    }
}

// The first token after comments, blanks and a byte order mark decides. "data_" is enough even
// without a block name, and a loop_ or a tag with an underscore in front also counts, while datax
// and loopy don't. The word data_ inside a comment is no evidence.
INSTANTIATE_TEST_SUITE_P(
    Cases, CifRecognition,
    testing::Values(SniffCase{"DataBlock", "data_1abc\n_entry.id 1ABC\n", true},
                    SniffCase{"AfterCommentsAndBlanks", "#\\#CIF_2.0\n\n  \t\r\n# more\nDATA_x\n", true},
                    SniffCase{"ShortFile", "data_", true},
                    SniffCase{"ByteOrderMark", "\xEF\xBB\xBF" "data_x\n", true},
                    SniffCase{"PdbText", "HEADER    PROTEIN\nATOM      1  N   ALA A   1\n", false},
                    SniffCase{"CommentsOnly", "# data_\n#\n", false},
                    SniffCase{"Empty", "", false},
                    SniffCase{"NotAKeyword", "datax\n", false},
                    SniffCase{"TooShort", "dat", false},
                    SniffCase{"LoopWithoutDataLine", "loop_\n_a.b\n1\n", true},
                    SniffCase{"TagWithoutDataLine", "\n_entry.id 1ABC\n", true},
                    SniffCase{"LoopNotAKeyword", "loopy\n", false}),
    [](const testing::TestParamInfo<SniffCase>& param) { return param.param.label; });

// The search path comes from an environment variable and is cached, so the cache is cleared before
// each test and again after the variable is removed. Otherwise a directory of one test, deleted by
// then, could be searched in the next.
class CifLocation : public testing::Test {
protected:
    void SetUp() override { resetSearchPathCache(); }
    void TearDown() override {
        unsetenv("VORN_PDB_PATH");
        resetSearchPathCache();
    }
    // Parent directories are created first, because copy_file doesn't make them.
    void copy(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(dataPath(from), to);
    }
    test::TempDir dir;
};

TEST_F(CifLocation, IdentifierFindsCifAndCompressedCif) {
    copy("cif/1hpv.cif", dir.file("plain/1hpv.cif"));
    copy("cif/1A8O.cif.gz", dir.file("packed/1a8o.cif.gz"));
    // The name is given without a suffix; the loader has to try .cif, and .cif.gz for the second
    // file, by itself.
    const auto plain = pdbLoad(dir.file("plain/1hpv"), 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "1hpv");
    ASSERT_EQ(plain->modelCount(), 1);
    EXPECT_EQ(plain->models[0]->chains[0]->displayName, "1hpv:A");
    const auto named = pdbLoad(dir.file("plain/1hpv.cif"), 1);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "1hpv");  // ".cif" is cut like ".pdb"
    const auto packed = pdbLoad(dir.file("packed/1a8o"), 1);
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->modelCount(), 1);
    // A large atom count shows that the file was decompressed and parsed, not merely found.
    EXPECT_GT(packed->models[0]->chains[0]->atomCount(), 500);
}

// Both formats describe the same entry, so the model number is what tells them apart: 0 from this
// PDB file, 1 from the mmCIF copy.
TEST_F(CifLocation, PdbFileWinsOverCifOfTheSameName) {
    copy("cif/1hpv.cif", dir.file("1hpv.cif"));
    copy("1hpv.pdb", dir.file("1hpv.pdb"));
    const auto file = pdbLoad(dir.file("1hpv"), 1);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    EXPECT_EQ(file->models[0]->number, 0);  // PDB text: no MODEL record
}

TEST_F(CifLocation, ContentDecidesNotTheName) {
    // An mmCIF file under a .pdb name. The suffix is still cut for the display name, but it has no
    // say in how the content is read.
    copy("cif/1hpv.cif", dir.file("looks_like.pdb"));
    const auto file = pdbLoad(dir.file("looks_like.pdb"), 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "looks_like");
    ASSERT_EQ(file->modelCount(), 1);
    EXPECT_EQ(file->models[0]->number, 1);  // read as mmCIF
    EXPECT_EQ(file->models[0]->chains[0]->atomCount(), 758);
}

TEST_F(CifLocation, MirrorLayoutOfTheArchiveMmcifTree) {
    // The subdirectory is named after the two middle characters of the identifier, a8 for 1a8o.
    // Only the root of the mirror is put in the variable.
    copy("cif/1A8O.cif.gz", dir.file("mirror/a8/1a8o.cif.gz"));
    setenv("VORN_PDB_PATH", dir.file("mirror").c_str(), 1);
    const auto file = pdbLoad("1a8o", 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "1a8o");
    ASSERT_EQ(file->modelCount(), 1);
    EXPECT_EQ(file->models[0]->chains[0]->displayName, "1a8o:A");
}

// ---- Broken input.

void expectConsistent(const PdbFile& file) {
    // checkLoaded returns an empty string when the structure keeps its rules, and otherwise its
    // message appears in the failure.
    EXPECT_EQ(checkLoaded(file), "");
}

// Loads the text with and without sequences; both must keep the model's rules.
void expectSound(const std::string& text, const std::string& what) {
    // Broken text must still give a PdbFile, possibly without models, and not a null pointer. The
    // ASSERT checks end this helper at the first failure, while the caller's loop goes on with the
    // next text.
    for (int readSeqres = 0; readSeqres <= 1; ++readSeqres) {
        const auto file = parseCifText(text, readSeqres);
        ASSERT_TRUE(file) << what;
        ASSERT_EQ(checkLoaded(*file), "") << what << " -s" << readSeqres;
    }
}

// The small entry with one atom_site column left out, its tag and its values.
std::string smallEntryWithout(const std::string& item) {
    std::istringstream header(ATOM_SITE_HEADER);
    std::vector<std::string> tags;
    std::string line;
    // The loop_ line is read and thrown away so that the index of a tag equals the index of its
    // value in the rows.
    std::getline(header, line);  // loop_
    while (std::getline(header, line)) tags.push_back(line);
    std::string text = std::string(SMALL_ENTRY) + "loop_\n";
    // One past the last index means that nothing is skipped, which is also the outcome for an item
    // that isn't in the header.
    std::size_t skipped = tags.size();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == "_atom_site." + item) {
            skipped = i;
        } else {
            text += tags[i] + "\n";
        }
    }
    std::istringstream rows(SMALL_ROWS);
    while (std::getline(rows, line)) {
        // Splitting at blanks is enough here because SMALL_ROWS contains no quoted values.
        std::istringstream values(line);
        std::string value;
        for (std::size_t i = 0; values >> value; ++i) {
            if (i != skipped) text += value + " ";
        }
        text += "\n";
    }
    return text;
}

struct MissingCase {
    const char* item;
    int chains;          // chains of the only model; 0: no model at all
    const char* letters; // sequence of the first chain
    char firstChainId;
};

class CifMissingColumn : public testing::TestWithParam<MissingCase> {};

// Sequences are switched off, so the expected letters come from the atoms that could still be
// read; with them on, the entity sequence would add MET and LYS.
TEST_P(CifMissingColumn, ReadsWhatRemains) {
    const MissingCase& c = GetParam();
    const auto file = parseCifText(smallEntryWithout(c.item), 0);
    ASSERT_TRUE(file);
    expectConsistent(*file);
    // Returning here keeps the code below from indexing a model that doesn't exist.
    if (c.chains == 0) {
        EXPECT_EQ(file->modelCount(), 0);
        return;
    }
    ASSERT_EQ(file->modelCount(), 1);
    const PdbModel& model = *file->models[0];
    ASSERT_EQ(model.chainCount(), c.chains);
    EXPECT_EQ(model.chains[0]->chainId, c.firstChainId);
    EXPECT_EQ(sequenceLetters(*model.chains[0]), c.letters);
}

// Without coordinates nothing is stored; the label items stand in for the author's (the water and the
// zinc then have chains of their own); without model numbers there is one model numbered 0; without
// ATOM/HETATM the water and the zinc count as HETATM; without label chains the entities tell where
// the polymer part of chain A ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, CifMissingColumn,
    testing::Values(MissingCase{"Cartn_x", 0, "", ' '}, MissingCase{"Cartn_z", 0, "", ' '},
                    MissingCase{"auth_seq_id", 2, "GAS", 'A'}, MissingCase{"label_seq_id", 2, "GAS", 'A'},
                    MissingCase{"auth_asym_id", 3, "GAS", 'A'}, MissingCase{"label_asym_id", 2, "GAS", 'A'},
                    MissingCase{"group_PDB", 2, "GAS", 'A'}, MissingCase{"type_symbol", 2, "GAS", 'A'},
                    MissingCase{"pdbx_PDB_model_num", 2, "GAS", 'A'}, MissingCase{"label_entity_id", 2, "GAS", 'A'},
                    MissingCase{"id", 2, "GAS", 'A'}, MissingCase{"label_atom_id", 2, "GAS", 'A'}),
    [](const testing::TestParamInfo<MissingCase>& param) { return std::string(param.param.item); });

// The text of a test file, decompressed through the input stream.
std::string fileText(const std::string& relative) {
    // Lines are joined again with plain newlines, whatever the original line ends were. A file
    // that can't be opened gives an empty string, which the size check in TruncatedAnywhere would
    // report.
    std::unique_ptr<InputStream> stream = inputOpen(dataPath(relative));
    std::string text;
    std::string line;
    while (stream && inputReadLine(line, *stream) > 0) text += line + "\n";
    return text;
}

// Real files of both writers, and a small one with entities, sequences, waters and an ion.
std::vector<std::string> brokenSources() {
    return {fileText("cif/1hpv.cif"), fileText("cif/1A8O.cif.gz"), smallEntry()};
}

TEST(CifBroken, TruncatedAnywhere) {
    for (const std::string& source : brokenSources()) {
        ASSERT_GT(source.size(), 500u);
        // Adding one keeps the step above zero and limits each source to at most 150 cuts, each of
        // them parsed twice. The first cut is at 0, so empty text is covered too.
        const std::size_t step = source.size() / 150 + 1;
        for (std::size_t cut = 0; cut < source.size(); cut += step) {
            expectSound(source.substr(0, cut), "cut at " + std::to_string(cut));
        }
    }
    // Cut inside the atom records: the atoms before the cut are there.
    const std::string text = fileText("cif/1hpv.cif");
    const std::size_t middle = text.find("\n400 ");
    ASSERT_NE(middle, std::string::npos);
    // The three extra characters are the line end and "40", so the text stops inside the serial
    // number of atom 400. That incomplete row must be dropped, leaving 399 atoms.
    const auto file = parseCifText(text.substr(0, middle + 3));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->modelCount(), 1);
    EXPECT_EQ(file->models[0]->chains[0]->atomCount(), 399);
}

TEST(CifBroken, MutatedBytesNeverCrash) {
    // Bytes overwritten, inserted and deleted, often with characters that mean something to the
    // syntax, and whole keywords and text-field bounds inserted.
    static const char characters[] = "'\"; #_\n\t?.0123456789-eE()loop_data_save_\0\xff";
    // The length is passed explicitly because the array contains a zero byte, at which the string
    // would otherwise end; subtracting one removes just the terminator.
    const std::string meaningful(characters, sizeof(characters) - 1);
    // A fixed seed makes the same edits on each run, so a round number in a failure message can be
    // reproduced.
    std::mt19937 random(271828);
    int inputs = 0;
    for (const std::string& source : brokenSources()) {
        for (int round = 0; round < 200; ++round) {
            std::string text = source;
            const int edits = 1 + static_cast<int>(random() % 20);
            // The loop ends when deletions have emptied the text, since the remainder by a size of
            // zero would be undefined.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = random() % text.size();
                const char c = random() % 2 ? meaningful[random() % meaningful.size()] : static_cast<char>(random() % 256);
                // Values 3 and 4 both fall to the default, so overwriting is twice as likely as
                // each of the other edits. An erase that runs past the end is cut short by
                // std::string.
                switch (random() % 5) {
                    case 0: text.insert(at, 1, c); break;
                    case 1: text.erase(at, 1 + random() % 40); break;
                    case 2: text.insert(at, random() % 2 ? "\nloop_\n" : "\n;\n"); break;
                    default: text[at] = c; break;
                }
            }
            expectSound(text, "round " + std::to_string(round));
            ++inputs;
        }
    }
    // Three sources with 200 rounds each make 600 inputs; a lost source would show here.
    EXPECT_GE(inputs, 600);
}

TEST(CifBroken, EveryResidueInAChainOfItsOwn) {
    // Values shifted by a lost one can give every residue its own chain: thousands of chains, each
    // listed once, in the order of their atoms, each with the sequence of the one polymer entity.
    const int rows = 6000;
    std::string text = std::string(SMALL_ENTRY) + ATOM_SITE_HEADER;
    for (int i = 0; i < rows; ++i) {
        // Identifiers count down from C6000 to C1, so chains sorted by name would not pass for
        // chains in the order of their atoms.
        const std::string chain = " C" + std::to_string(rows - i) + " 1\n";
        text += "ATOM " + std::to_string(2 * i + 1) + " C CA . GLY A 1 2 ? " + std::to_string(i) + " 2 3 1 1 ? 11" + chain;
        text += "ATOM " + std::to_string(2 * i + 2) + " C CA . ALA A 1 3 ? " + std::to_string(i) + " 5 3 1 1 ? 12" + chain;
    }
    const auto file = parseCifText(text);
    ASSERT_TRUE(file);
    expectConsistent(*file);
    ASSERT_EQ(file->modelCount(), 1);
    const PdbModel& model = *file->models[0];
    ASSERT_EQ(model.chainCount(), rows);
    // A step of 997 samples seven chains from first to almost last. The long identifier is
    // compared because 6000 chains are more than single characters can tell apart.
    for (int i = 0; i < rows; i += 997) {
        const PdbChain& chain = *model.chains[i];
        EXPECT_EQ(chain.longChainId, "C" + std::to_string(rows - i)) << i;
        // Each chain has atoms for GLY and ALA only; the other three of the five residues come
        // from the entity sequence.
        EXPECT_EQ(chain.residueCount(), 5) << i;
        EXPECT_EQ(chain.atomCount(), 2) << i;
    }
}

TEST(CifBroken, GarbageAndUnclosedSyntax) {
    std::string garbage = "data_garbage\n";
    unsigned value = 7;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps around by definition, so these 20000 bytes are the same on
        // each run. Taking bits 16 to 23 avoids the low bits of such a generator, which repeat
        // after short periods.
        value = value * 1103515245u + 12345u;
        garbage += static_cast<char>((value >> 16) & 0xFF);
    }
    // After the random bytes come unclosed quotes and text fields, loops without tags or values,
    // and a save frame. The last four are well-formed rows whose coordinates can't be used: 1e999
    // overflows, nan is no number, and 1e200 and -1000000.5 are out of range, so the atom is
    // skipped.
    const std::string cases[] = {
        garbage,
        "data_q\n_atom_site.id 'never closed\n_atom_site.Cartn_x 1\n",
        "data_t\n_struct.title\n;never closed\nloop_\n_atom_site.id\n",
        "data_l\nloop_\nloop_\n_atom_site.id\nloop_\n",
        "data_v\nloop_\n1 2 3\n_atom_site.id\n",
        "data_s\nsave_frame\n_atom_site.id 1\n",
        "data_n\n" + std::string(ATOM_SITE_HEADER) + "ATOM 1 C CA . GLY A 1 1 ? 1e999 1 1 1 1 ? 99999999999 A 1\n",
        "data_h\n" + std::string(ATOM_SITE_HEADER) + "ATOM 1 C CA . GLY A 1 1 ? nan 1 1 1 1 ? 1 A 1\n",
        "data_b\n" + std::string(ATOM_SITE_HEADER) + "ATOM 1 C CA . GLY A 1 1 ? 1 1e200 1 1 1 ? 1 A 1\n",
        "data_m\n" + std::string(ATOM_SITE_HEADER) + "ATOM 1 C CA . GLY A 1 1 ? 1 1 -1000000.5 1 1 ? 1 A 1\n",
    };
    for (const std::string& text : cases) {
        const auto file = parseCifText(text);
        ASSERT_TRUE(file);
        expectConsistent(*file);
        // A model or chain may or may not exist for these texts; what has to hold is that none of
        // them contains an atom.
        for (const auto& model : file->models) {
            for (const auto& chain : model->chains) EXPECT_EQ(chain->atomCount(), 0);
        }
    }
    // A null stream gives a null result, so a failed open can be passed straight on to the parser,
    // as parseCifText does.
    EXPECT_EQ(cifParse("x", nullptr, 1), nullptr);
}

}  // namespace
}  // namespace vorn
