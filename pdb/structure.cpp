/*
 * Creates models and chains and finds chains and residues by a scan from the front; owners hold
 * models and chains by pointer, so returned references survive later appends.
 */
#include "pdb/structure.hpp"

namespace vorn {

PdbModel& pdbAddModel(PdbFile& file, int number) {
    auto model = std::make_unique<PdbModel>();
    model->name = file.name;
    model->number = number;
    file.models.push_back(std::move(model));
    return *file.models.back();
}

PdbChain& pdbGetChain(PdbModel& model, char chainId) {
    // Chains store a blank, not NUL, so an unconverted NUL would append another chain at each
    // call.
    if (chainId == 0) chainId = ' ';
    // longChainId is not compared: of several chains sharing one character, the first is returned.
    for (auto& chain : model.chains) {
        if (chain->chainId == chainId) return *chain;
    }
    model.chains.push_back(pdbNewChain(model.name.c_str(), chainId));
    return *model.chains.back();
}

std::unique_ptr<PdbChain> pdbNewChain(const char* name, char chainId) {
    auto chain = std::make_unique<PdbChain>();
    const std::string base = name ? name : "Unnamed";
    if (chainId != ' ' && chainId != 0) {
        chain->displayName = base + ':' + chainId;
    } else {
        chain->displayName = base;
    }
    chain->chainId = chainId == 0 ? ' ' : chainId;
    chain->sequence.name = chain->displayName;
    return chain;
}

std::unique_ptr<PdbChain> pdbCopyChain(const PdbChain& chain) {
    auto copy = std::make_unique<PdbChain>();
    copy->sequence = chain.sequence;
    // Residues and atoms refer to each other by index, so these links hold in the copy.
    copy->residues = chain.residues;
    copy->atoms = chain.atoms;
    copy->chainId = chain.chainId;
    copy->longChainId = chain.longChainId;
    copy->displayName = chain.displayName;
    return copy;
}

bool pdbFindResidue(const PdbChain& chain, int number, char insertionCode, int& index) {
    if (insertionCode == 0) insertionCode = ' ';
    for (int i = 0; i < chain.residueCount(); ++i) {
        const PdbResidue& residue = chain.residues[i];
        // Where char is signed, 0xFF reads as -1 and would not equal 255 without the cast.
        if (residue.number == number &&
            (static_cast<unsigned char>(insertionCode) == 0xFF || residue.insertionCode == insertionCode)) {
            index = i;
            return true;
        }
    }
    // `index` keeps the caller's value here.
    return false;
}

}  // namespace vorn
