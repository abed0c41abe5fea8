// The superimposed PDB result of an alignment and its bent variant, in which every part of a chain
// is moved with the transform of its own block.
#include "output/structure_files.hpp"

#include "align/bent_coordinates.hpp"
#include "output/result_file.hpp"
#include "pdb/pdb_writer.hpp"

namespace vorn {

int writeSuperimposedPdb(const std::vector<int>& order, const MultipleAlignment& alignment,
                         const std::string& fileName) {
    const int memberCount = alignment.memberCount();
    if (order.empty() || static_cast<int>(order.size()) < memberCount) return 0;
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::vector<const PdbChain*> chains;
    chains.reserve(memberCount);
    for (int i = 0; i < memberCount; ++i) {
        for (const AlignedStructure* member : alignment.members) {
            if (member && member->inputIndex == order[i]) {
                if (member->chain) chains.push_back(member->chain);
                break;
            }
        }
    }
    pdbWriteChains(chains, file.get());
    return closeResultFile(file) ? 1 : 0;
}

int writeBentPdb(const std::string& fileName, const std::vector<int>& order, MultipleAlignment& alignment) {
    std::vector<std::vector<PdbAtom>> saved;
    saved.reserve(alignment.members.size());
    for (const AlignedStructure* member : alignment.members) {
        saved.push_back(member && member->chain ? member->chain->atoms : std::vector<PdbAtom>());
    }
    // Moving atoms block by block needs at least one block; without one the chains stay as they are.
    if (alignment.blockCount() > 0) applyBentTransforms(alignment);
    const int result = writeSuperimposedPdb(order, alignment, fileName);
    for (std::size_t k = 0; k < alignment.members.size(); ++k) {
        AlignedStructure* member = alignment.members[k];
        if (member && member->chain) member->chain->atoms = std::move(saved[k]);
    }
    return result;
}

}  // namespace vorn
