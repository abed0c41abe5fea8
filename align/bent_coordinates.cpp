// Bent coordinates: every atom of every member chain moves with the consensus transform of the
// block its residue belongs to (the block before a gap, the first block before the first one).
#include "align/bent_coordinates.hpp"

#include <vector>

#include "align/merge.hpp"
#include "pdb/structure.hpp"

namespace vorn {

void applyBentTransforms(MultipleAlignment& alignment) {
    const std::vector<Transform> transforms = blockConsensusTransforms(alignment);
    const int blocks = alignment.blockCount();
    if (blocks == 0) return;
    for (int k = 0; k < alignment.memberCount(); ++k) {
        PdbChain* chain = alignment.members[k]->chain;
        if (!chain) continue;
        const std::vector<AlignedResidue>& cells = alignment.rows[k].cells;
        const Transform* memberTransforms = transforms.data() + static_cast<size_t>(k) * blocks;

        int current = 0;
        // Where the block after `current` starts for this member: the block index reached and the
        // residue of the first present cell from there on; recomputed only when `current` changes.
        int nextBlock = -1;
        int nextResidue = 0;
        bool nextFound = false;
        auto findNext = [&]() {
            nextBlock = current + 1;
            nextFound = false;
            if (nextBlock >= blocks) return;
            int position = alignment.blocks[nextBlock].first;
            while (position < alignment.positionCount && !cells[position].present) ++position;
            if (position >= alignment.positionCount) return;
            nextFound = true;
            while (nextBlock < blocks && alignment.blocks[nextBlock].last < position) ++nextBlock;
            nextResidue = cells[position].residueIndex;
        };
        findNext();

        for (PdbAtom& atom : chain->atoms) {
            if (nextFound && nextBlock < blocks && nextResidue <= atom.residueIndex) {
                current = nextBlock;
                findNext();
            }
            const Vec3 moved = transformApply(memberTransforms[current], Vec3{atom.x, atom.y, atom.z});
            atom.x = moved.x;
            atom.y = moved.y;
            atom.z = moved.z;
        }
    }
}

}  // namespace vorn
