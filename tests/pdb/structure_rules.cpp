/*
 * Each check returns the text of the first broken rule, or an empty string when none is broken, so
 * a test can compare against "" and print the reason. The file overload walks the chains of every
 * model and hands them to the chain overload. That one lets a single special shape through and
 * passes other chains to checkFinished, which ends in checkLinked.
 */
#include "tests/pdb/structure_rules.hpp"

#include "pdb/residue_codes.hpp"

namespace vorn::test {

std::string checkLoaded(const PdbChain& chain) {
    // A chain of HETATM records alone keeps its atoms unlinked.
    if (chain.closed && chain.observed.empty() && chain.chainId != 0 && chain.residueCount() == 0 &&
        chain.sequence.length() == 0) {
        return "";
    }
    return checkFinished(chain);
}

std::string checkFinished(const PdbChain& chain) {
    if (!chain.closed) return "not closed";
    return checkLinked(chain);
}

std::string checkLinked(const PdbChain& chain) {
    if (!chain.observed.empty()) return "observed list kept";
    if (chain.chainId == 0) return "NUL identifier";
    // Must precede the loop, which indexes the codes by residue position.
    if (chain.sequence.length() != chain.residueCount()) return "sequence length";
    int nextAtom = 0;
    for (int i = 0; i < chain.residueCount(); ++i) {
        const PdbResidue& r = chain.residues[i];
        if (chain.sequence.codes[i] != residueCode(r.name)) return "code of residue " + std::to_string(i);
        if (r.insertionCode == 0) return "NUL insertion code";
        if ((r.firstAtom < 0) != (r.lastAtom < 0)) return "half an atom range";
        if (r.firstAtom < 0) continue;
        // Ranges follow one another without gap or overlap: after atoms 0 to 4 the next range must
        // start at 5.
        if (r.firstAtom != nextAtom || r.lastAtom < r.firstAtom || r.lastAtom >= chain.atomCount()) {
            return "atom range of residue " + std::to_string(i);
        }
        for (int a = r.firstAtom; a <= r.lastAtom; ++a) {
            if (chain.atoms[a].residueIndex != i) return "atom " + std::to_string(a) + " not linked";
        }
        nextAtom = r.lastAtom + 1;
    }
    if (nextAtom != chain.atomCount()) return "atoms outside every residue";
    return "";
}

std::string checkLoaded(const PdbFile& file) {
    for (const auto& model : file.models) {
        for (const auto& chain : model->chains) {
            const std::string problem = checkLoaded(*chain);
            if (!problem.empty()) return "chain " + chain->displayName + ": " + problem;
        }
    }
    return "";
}

}  // namespace vorn::test
