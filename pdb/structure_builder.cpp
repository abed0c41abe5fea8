// Stores records into a PdbFile in file order and finishes every chain at the end of the input.
#include "pdb/structure_builder.hpp"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdb/seqres_reconciliation.hpp"

namespace vorn {

namespace {

// What copying one chain's sequence names costs against the copy budget, besides one unit per name.
constexpr long long CHAIN_COPY_COST = 16;

void copyName(char* dest, const char* source, std::size_t count) {
    std::size_t i = 0;
    for (; i < count && source[i]; ++i) dest[i] = source[i];
    for (; i <= count; ++i) dest[i] = 0;
}

// Appends a new chain to the model.
PdbChain& addChain(PdbModel& model, char chainId, std::string_view longId) {
    auto chain = pdbNewChain(model.name.c_str(), chainId);
    if (!longId.empty()) {
        chain->longChainId.assign(longId);
        chain->displayName = model.name + ':' + chain->longChainId;
        chain->sequence.name = chain->displayName;
    }
    model.chains.push_back(std::move(chain));
    return *model.chains.back();
}

std::string chainKey(char chainId, std::string_view longId) {
    std::string key(1, chainId);
    key.append(longId);
    return key;
}

}  // namespace

PdbChain& builderGetChain(PdbModel& model, char chainId, std::string_view longId) {
    if (chainId == 0) chainId = ' ';
    for (auto& chain : model.chains) {
        if (chain->chainId == chainId && chain->longChainId == longId) return *chain;
    }
    return addChain(model, chainId, longId);
}

PdbChain* StructureBuilder::findChain(char chainId, std::string_view longId) {
    if (indexedModel_ != model_) {
        chainIndex_.clear();
        // The first chain of a key wins, as in a search from the front.
        for (auto& chain : model_->chains) chainIndex_.emplace(chainKey(chain->chainId, chain->longChainId), chain.get());
        indexedModel_ = model_;
    }
    const auto found = chainIndex_.find(chainKey(chainId, longId));
    return found == chainIndex_.end() ? nullptr : found->second;
}

PdbChain& StructureBuilder::modelChain(char chainId, std::string_view longId) {
    if (chainId == 0) chainId = ' ';
    if (PdbChain* found = findChain(chainId, longId)) return *found;
    PdbChain& chain = addChain(*model_, chainId, longId);
    chainIndex_.emplace(chainKey(chainId, longId), &chain);
    return chain;
}

PdbModel& StructureBuilder::openModel() {
    if (!model_) model_ = &pdbAddModel(file_, 0);
    return *model_;
}

PdbChain& StructureBuilder::chainFor(char chainId, std::string_view longId) {
    if (!chain_ || chain_->chainId != chainId || chain_->longChainId != longId) {
        chain_ = &modelChain(chainId, longId);
    }
    return *chain_;
}

PdbChain& StructureBuilder::sequenceChain(char chainId, std::string_view longId) {
    sequenceSeen_ = true;
    openModel();
    return chainFor(chainId, longId);
}

PdbChain& StructureBuilder::coordinateChain(char chainId, std::string_view longId) {
    openModel();
    modelInUse_ = true;
    return chainFor(chainId, longId);
}

void StructureBuilder::storeAtom(PdbChain& chain, const PdbAtom& stored, bool hetero) {
    if (!hetero) chain.hasStandardAtoms = true;
    std::vector<PdbAtom>& atoms = chain.atoms;
    std::vector<ObservedResidue>& observed = chain.observed;
    atoms.push_back(stored);
    const int atomIndex = static_cast<int>(atoms.size()) - 1;
    const PdbAtom& atom = atoms[atomIndex];
    // Only " CA " is the C-alpha; "CA  " is a calcium ion.
    const bool isCa = std::strcmp(atom.name, " CA ") == 0;
    const int last = static_cast<int>(observed.size()) - 1;
    int candidate = -1;
    for (int i = last; i >= 0 && observed[i].number == atom.residueNumber; --i) {
        if (observed[i].insertionCode == atom.insertionCode) {
            candidate = i;
            break;
        }
    }
    if (candidate >= 0 && (std::strcmp(observed[candidate].name, atom.residueName) == 0 || candidate == last)) {
        ObservedResidue& joined = observed[candidate];
        if (joined.hetero && !hetero) {
            joined.hetero = false;
            copyName(joined.name, atom.residueName, 3);
        }
        if (isCa) joined.hasCa = true;
        // Files interleave residues (alternate locations listed residue by residue): move the
        // atom back next to the others of its residue.
        for (int at = atomIndex; at > 0 && !(atoms[at - 1].residueNumber == atoms[at].residueNumber &&
                                             atoms[at - 1].insertionCode == atoms[at].insertionCode);
             --at) {
            std::swap(atoms[at - 1], atoms[at]);
        }
        return;
    }
    ObservedResidue fresh;
    fresh.seqresIndex = -1;
    fresh.number = atom.residueNumber;
    fresh.insertionCode = atom.insertionCode;
    fresh.hetero = hetero;
    fresh.hasCa = isCa;
    copyName(fresh.name, atom.residueName, 3);
    observed.push_back(fresh);
}

void StructureBuilder::endChain(char chainId, std::string_view longId) {
    if (!model_) return;
    if (chainId == 0) chainId = ' ';
    PdbChain* named = findChain(chainId, longId);
    if (named && !named->closed && !named->atoms.empty()) chain_ = named;
    if (chain_ && !chain_->closed) finishChain(*chain_);
}

void StructureBuilder::startModel(int number) {
    if (model_ && !modelInUse_) {
        model_->number = number;
    } else {
        model_ = &pdbAddModel(file_, number);
        if (sequenceSeen_ && file_.modelCount() >= 2) copySequencesFrom(*file_.models[file_.models.size() - 2]);
    }
    modelInUse_ = true;
    chain_ = nullptr;
}

// The new model gets every chain of the previous one with its sequence names. Model starts alone
// would otherwise multiply a long sequence section without limit: all copies together may cost no
// more than the input counted so far, which real files never come near (each model brings its own
// coordinate records); past that, the new model starts without them.
void StructureBuilder::copySequencesFrom(const PdbModel& previous) {
    long long cost = 0;
    for (const auto& source : previous.chains) cost += CHAIN_COPY_COST + source->residueCount();
    if (copyCost_ + cost > inputBytes_) return;
    copyCost_ += cost;
    for (const auto& source : previous.chains) {
        PdbChain& chain = modelChain(source->chainId, source->longChainId);
        for (const PdbResidue& residue : source->residues) appendResidueName(chain, residue.name);
    }
}

bool StructureBuilder::spendOnCopy(std::size_t names) {
    const long long cost = CHAIN_COPY_COST + static_cast<long long>(names);
    if (copyCost_ + cost > inputBytes_) return false;
    copyCost_ += cost;
    return true;
}

void StructureBuilder::endModel() {
    model_ = nullptr;
    chain_ = nullptr;
}

void StructureBuilder::finish() {
    for (auto& model : file_.models) {
        for (auto& chain : model->chains) {
            if (chain->residues.empty() && !chain->hasStandardAtoms) {
                chain->closed = true;
            } else if (!chain->closed) {
                finishChain(*chain);
            }
            chain->observed.clear();
            chain->observed.shrink_to_fit();
        }
    }
}

}  // namespace vorn
