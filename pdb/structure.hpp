// The in-memory model of a parsed structure file: files, models, chains, residues, atoms and the
// residue codes of each chain.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vorn {

using ResidueCode = unsigned char;

// `number` of a residue that is not numbered yet.
constexpr int UNNUMBERED_RESIDUE = -10000000;

// The residue codes of a chain, one per residue.
struct PdbSequence {
    std::string name;  // copy of the chain's displayName when the chain was created
    std::vector<ResidueCode> codes;
    int length() const { return static_cast<int>(codes.size()); }
};

struct PdbResidue {
    char name[4] = {0, 0, 0, 0};  // three columns exactly as in the file, NUL-terminated
    int firstAtom = -1;           // -1 when the residue has no coordinates
    int lastAtom = -1;
    int number = UNNUMBERED_RESIDUE;
    char insertionCode = 0;  // blank when none (NUL only while the chain is being finished)
};

struct PdbAtom {
    double x = 0, y = 0, z = 0;
    float occupancy = 0;
    float tempFactor = 0;
    int serial = 0;
    int residueNumber = 0;
    int residueIndex = 0;              // index in the chain's residues
    char name[5] = {0, 0, 0, 0, 0};    // four columns as in the file; the C-alpha is " CA "
    char element[3] = {0, 0, 0};
    char residueName[4] = {0, 0, 0, 0};
    char insertionCode = ' ';
    signed char charge = 0;
    char altLoc = ' ';
};

// Reader state: a residue seen in coordinate records.
struct ObservedResidue {
    int seqresIndex = -1;
    int number = 0;
    char insertionCode = ' ';
    bool hetero = false;  // first seen in a HETATM record and not claimed by an ATOM record since
    bool hasCa = false;
    char name[5] = {0, 0, 0, 0, 0};
};

struct PdbChain {
    PdbSequence sequence;
    std::vector<PdbResidue> residues;
    std::vector<PdbAtom> atoms;
    char chainId = ' ';  // never NUL
    std::string longChainId;  // the file's identifier when it has several characters (mmCIF); else empty
    std::string displayName;
    bool closed = false;
    std::vector<ObservedResidue> observed;  // empty once loading is done
    bool hasStandardAtoms = false;

    int residueCount() const { return static_cast<int>(residues.size()); }
    int atomCount() const { return static_cast<int>(atoms.size()); }
};

struct PdbModel {
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::string name;  // copy of the file's name
    int number = 0;    // 0 for a model that no MODEL record opened

    int chainCount() const { return static_cast<int>(chains.size()); }
};

struct PdbFile {
    std::vector<std::unique_ptr<PdbModel>> models;
    std::string name = "none";

    int modelCount() const { return static_cast<int>(models.size()); }
};

// Appends a new empty model with the file's name and the given number.
PdbModel& pdbAddModel(PdbFile& file, int number);

// The model's first chain with that identifier (NUL means blank), created and appended when absent.
PdbChain& pdbGetChain(PdbModel& model, char chainId);

// An empty chain; a null name becomes "Unnamed"; displayName is "name:id" unless the id is blank/NUL.
std::unique_ptr<PdbChain> pdbNewChain(const char* name, char chainId);

// A deep copy of sequence, residues, atoms, displayName, chainId and longChainId; closed, observed and
// hasStandardAtoms are cleared.
std::unique_ptr<PdbChain> pdbCopyChain(const PdbChain& chain);

// Index of the first residue with that number and insertion code (0xFF: any code; NUL: blank);
// false when there is none.
bool pdbFindResidue(const PdbChain& chain, int number, char insertionCode, int& index);

}  // namespace vorn
