// Stores the records of a structure file, in file order, into a PdbFile: sequence names, coordinate
// records, chain ends and models, and finishes every chain at the end of the input. The PDB and the
// mmCIF readers both build through it, so both files of one entry give the same structure.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdb/structure.hpp"

namespace vorn {

// Coordinates of a larger magnitude (in Å) are unreadable, as those that are not finite: no
// structure reaches them, and the sums of squares of the superpositions would overflow or lose all
// precision on them.
constexpr double COORDINATE_LIMIT = 1.0e6;

inline bool usableCoordinate(double value) { return std::fabs(value) <= COORDINATE_LIMIT; }

class StructureBuilder {
public:
    explicit StructureBuilder(PdbFile& file) : file_(file) {}

    // The chain that receives sequence names, created when absent; opens a model when none is
    // current. `longId` is a chain identifier of more than one character (empty for one).
    PdbChain& sequenceChain(char chainId, std::string_view longId = {});

    // The chain that receives a coordinate record, created when absent; opens a model numbered 0
    // when none is current and marks the model as holding coordinates.
    PdbChain& coordinateChain(char chainId, std::string_view longId = {});

    // Appends the atom to the chain and joins it to its observed residue, keeping the atoms of each
    // residue together. The caller skips closed chains.
    static void storeAtom(PdbChain& chain, const PdbAtom& atom, bool hetero);

    // A chain end (TER): the model's open chain with that identifier that has atoms becomes current,
    // else the current chain stays; the current chain, when open, is finished.
    void endChain(char chainId, std::string_view longId = {});

    // A model start: numbers the current model when it holds only sequence names, else appends a new
    // model that receives the sequence names of the model before it.
    void startModel(int number);

    // A model end: no model and no chain are current.
    void endModel();

    // Counts input read so far; copies of sequence names may cost no more than it.
    void countInput(long long bytes) { inputBytes_ += bytes; }

    // Spends the cost of one more chain's copy of `names` sequence names: true when all copies so
    // far, this one included, cost no more than the input counted; false (nothing spent) when not.
    bool spendOnCopy(std::size_t names);

    // End of input: finishes every chain of every model (chains without sequence names and without
    // ATOM records only close) and empties the observed lists.
    void finish();

    PdbModel* currentModel() const { return model_; }

private:
    PdbModel& openModel();
    PdbChain& chainFor(char chainId, std::string_view longId);
    // The current model's first chain with that identifier and long identifier, through an index of
    // its chains (damaged mmCIF files may give every atom a chain of its own): null when absent, or
    // created when absent.
    PdbChain* findChain(char chainId, std::string_view longId);
    PdbChain& modelChain(char chainId, std::string_view longId);
    void copySequencesFrom(const PdbModel& previous);

    PdbFile& file_;
    PdbModel* model_ = nullptr;
    PdbChain* chain_ = nullptr;
    bool modelInUse_ = false;
    bool sequenceSeen_ = false;
    long long inputBytes_ = 0;  // as counted by the reader
    long long copyCost_ = 0;    // spent on copies of sequence names
    const PdbModel* indexedModel_ = nullptr;  // the model chainIndex_ describes
    std::unordered_map<std::string, PdbChain*> chainIndex_;
};

// The model's first chain with that identifier and that long identifier, created when absent (for a
// one-character identifier, as pdbGetChain does); a new chain with a long identifier shows it in its
// display name ("1abc:AAA").
PdbChain& builderGetChain(PdbModel& model, char chainId, std::string_view longId);

}  // namespace vorn
