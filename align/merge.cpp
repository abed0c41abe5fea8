// Merging two alignments: prepared copies with a chosen reference member, per-block consensus
// fitting of every member, single-residue block extension, and the assembly of the merge result.
#include "align/merge.hpp"

#include <utility>

#include "align/alignment_operations.hpp"
#include "geom/superposition_scoring.hpp"

namespace vorn {

namespace {

// Extensions made in one gap while some member has no residue left between its two blocks.
constexpr int TOUCHING_EXTENSION_LIMIT = 5;
// A candidate position is taken only when its members lie closer than this on average (angstrom).
constexpr double EXTENSION_COST_LIMIT = 5.0;

// The inverse of a rigid transform through the adjugate of its 3x3 part (the inverse of a rotation)
// and the translation -adj(R) t.
Transform rigidInverse(const Transform& t) {
    const double(&r)[3][4] = t.m;
    Transform inverse;
    inverse.m[0][0] = r[1][1] * r[2][2] - r[1][2] * r[2][1];
    inverse.m[0][1] = r[0][2] * r[2][1] - r[0][1] * r[2][2];
    inverse.m[0][2] = r[0][1] * r[1][2] - r[0][2] * r[1][1];
    inverse.m[1][0] = r[1][2] * r[2][0] - r[1][0] * r[2][2];
    inverse.m[1][1] = r[0][0] * r[2][2] - r[0][2] * r[2][0];
    inverse.m[1][2] = r[0][2] * r[1][0] - r[0][0] * r[1][2];
    inverse.m[2][0] = r[1][0] * r[2][1] - r[1][1] * r[2][0];
    inverse.m[2][1] = r[0][1] * r[2][0] - r[0][0] * r[2][1];
    inverse.m[2][2] = r[0][0] * r[1][1] - r[0][1] * r[1][0];
    // From y = R x + t follows x = inv(R) y - inv(R) t, so the 3x3 part must be filled in first. A
    // pure shift by (1, 2, 3) gives (-1, -2, -3).
    for (int i = 0; i < 3; ++i) {
        inverse.m[i][3] = -(inverse.m[i][0] * r[0][3] + inverse.m[i][1] * r[1][3] + inverse.m[i][2] * r[2][3]);
    }
    return inverse;
}

// One possible single-residue extension: block `block` grows by the residue at `step` (-1 or +1)
// from each member's cell at `position`.
struct Extension {
    int block = 0;
    int position = 0;
    int step = 0;
};

// True when every member's cell at the position holds a residue whose neighbour at `step` exists in
// its chain and has C-alpha coordinates.
bool extensionPossible(const MultipleAlignment& alignment, const Extension& extension) {
    for (int k = 0; k < alignment.memberCount(); ++k) {
        const AlignedResidue& cell = alignment.rows[k].cells[extension.position];
        if (!cell.present) return false;
        const AlignedStructure& structure = *alignment.members[k];
        // residueIndex serves as a subscript into structure.residues, so both chain ends must be
        // checked before the lookup.
        const int candidate = cell.residueIndex + extension.step;
        if (candidate < 0 || candidate >= structure.residueCount) return false;
        if (!structure.residues[candidate].present) return false;
    }
    return true;
}

// The weighted mean distance between the members' placed candidates over all pairs of members,
// each pair weighted by the product of the two row weights.
double extensionCost(const MultipleAlignment& alignment, const std::vector<Transform>& transforms,
                     const Extension& extension, std::vector<Vec3>& placed) {
    const int members = alignment.memberCount();
    const int blocks = alignment.blockCount();
    // Candidates are placed with the transform of the block that would grow, exactly where
    // applyExtension would put them.
    for (int k = 0; k < members; ++k) {
        const AlignedStructure& structure = *alignment.members[k];
        const int candidate = alignment.rows[k].cells[extension.position].residueIndex + extension.step;
        placed[k] = transformApply(transforms[k * blocks + extension.block], structure.residues[candidate].ca);
    }
    // Dividing by the weight sum keeps the cost in angstrom: three members of weight 1/3 at
    // distances 2, 3 and 4 give (9/9) / (3/9) = 3. Without a positive sum the limit itself is
    // returned, which the caller's strict comparison turns down.
    double weightSum = 0;
    double distanceSum = 0;
    for (int i = 0; i < members; ++i) {
        for (int j = i + 1; j < members; ++j) {
            const double weight = alignment.rows[i].weight * alignment.rows[j].weight;
            weightSum += weight;
            distanceSum += weight * distance(placed[i], placed[j]);
        }
    }
    // Rows without weight give no consensus to extend against.
    if (!(weightSum > 0)) return EXTENSION_COST_LIMIT;
    return distanceSum / weightSum;
}

// Inserts the extension's candidates as a new position next to `position` and grows its block.
void applyExtension(MultipleAlignment& alignment, const std::vector<Transform>& transforms,
                    const Extension& extension) {
    const int blocks = alignment.blockCount();
    const int inserted = extension.step < 0 ? extension.position : extension.position + 1;
    for (int k = 0; k < alignment.memberCount(); ++k) {
        AlignmentRow& row = alignment.rows[k];
        const AlignedStructure& structure = *alignment.members[k];
        const AlignedResidue& source = structure.residues[row.cells[extension.position].residueIndex + extension.step];
        AlignedResidue cell;
        cell.ca = transformApply(transforms[k * blocks + extension.block], source.ca);
        cell.present = 1;
        cell.residueIndex = source.residueIndex;
        cell.letter = source.letter;
        row.cells.insert(row.cells.begin() + inserted, cell);
    }
    // Growing backward pushes the old cells up by one, so in both directions first stays and last
    // rises: block 5..9 becomes 5..10, and a following block 10..14 becomes 11..15.
    alignment.blocks[extension.block].last += 1;
    for (int j = extension.block + 1; j < blocks; ++j) {
        alignment.blocks[j].first += 1;
        alignment.blocks[j].last += 1;
    }
    alignment.positionCount += 1;
}

}  // namespace

// An m beyond the last member also gives equal weights. Of four members with m = 1 the weights are
// 1/3, 0, 1/3, 1/3; a lone member with m = 0 gets 0, without a division by zero.
void setConsensusWeights(MultipleAlignment& alignment, int m) {
    const int members = alignment.memberCount();
    if (m >= 0 && m < members) {
        const double others = members > 1 ? 1.0 / (members - 1) : 0.0;
        for (int k = 0; k < members; ++k) alignment.rows[k].weight = k == m ? 0.0 : others;
        return;
    }
    for (int k = 0; k < members; ++k) alignment.rows[k].weight = 1.0 / members;
}

// Member m's cells go back to structure coordinates first, so each fit is a whole transform from
// the structure and not a correction to the last one. Every cell of the row must name a residue,
// since present is not checked. The changed weights stay in place on return.
void memberBlockFit(MultipleAlignment& alignment, int m, Transform* transforms) {
    setConsensusWeights(alignment, m);
    AlignmentRow& row = alignment.rows[m];
    const AlignedStructure& structure = *alignment.members[m];
    for (AlignedResidue& cell : row.cells) cell.ca = structure.residues[cell.residueIndex].ca;

    std::vector<GroupRow> everyone;
    everyone.reserve(alignment.rows.size());
    for (const AlignmentRow& other : alignment.rows) everyone.push_back(groupRowOf(other));
    // The fitted member alone, at full weight, read from its own cells (structure coordinates now).
    const GroupRow single{row.cells.data(), 1.0};

    for (int b = 0; b < alignment.blockCount(); ++b) {
        const AlignedBlock& block = alignment.blocks[b];
        Transform fit = identityTransform;
        superposeGroups(block.first, block.first, alignment.memberCount(), 1, everyone.data(), &single,
                        block.last - block.first + 1, fit, -1);
        // Only this block's cells move; later blocks still hold the structure coordinates that
        // their own fits start from.
        transforms[b] = fit;
        for (int p = block.first; p <= block.last; ++p) {
            row.cells[p].ca = transformApply(fit, structure.residues[row.cells[p].residueIndex].ca);
        }
    }
}

// Each memberBlockFit call writes a member's cells and transforms together, so the returned
// transforms lead into the same frame as the cells; alignmentExtendBlocks relies on that. With 3
// blocks, member 2's block 1 is entry 2 * 3 + 1 = 7.
std::vector<Transform> blockConsensusTransforms(MultipleAlignment& alignment) {
    const int members = alignment.memberCount();
    const int blocks = alignment.blockCount();
    std::vector<Transform> transforms(static_cast<size_t>(members) * blocks, identityTransform);
    if (members == 1) {
        alignment.rows[0].weight = 1.0;
        return transforms;
    }
    if (members == 0) return transforms;

    // Member 0 onto the others, then everything back into member 0's own frame block by block.
    memberBlockFit(alignment, 0, transforms.data());
    // Undoing member 0's fit on all rows alike keeps their places relative to each other within a
    // block. The transforms stored for member 0 are then out of date, but the sweeps below rewrite
    // every entry.
    for (int b = 0; b < blocks; ++b) {
        const Transform inverse = rigidInverse(transforms[b]);
        const AlignedBlock& block = alignment.blocks[b];
        for (AlignmentRow& row : alignment.rows) {
            for (int p = block.first; p <= block.last; ++p) row.cells[p].ca = transformApply(inverse, row.cells[p].ca);
        }
    }
    // Each fit sees the new places of the members fitted before it, so the order affects the
    // result; the second sweep refits the early ones against the moved rest.
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (int m = members - 1; m >= 0; --m) memberBlockFit(alignment, m, transforms.data() + m * blocks);
    }
    // The last fit left member 0 at weight 0, which would drop its pairs from extensionCost.
    setConsensusWeights(alignment, -1);
    return transforms;
}

// Takes the gaps from first to last and adds one residue per member at a time: each round compares
// growing the following block backward with growing the preceding one forward and applies the
// cheaper. The number of blocks does not change, so the indexing of the transforms holds
// throughout. Without blocks, the single gap has no side to grow and ends at once.
void alignmentExtendBlocks(MultipleAlignment& alignment, const std::vector<Transform>& transforms) {
    const int members = alignment.memberCount();
    if (members <= 1) return;
    const int blocks = alignment.blockCount();
    std::vector<Vec3> placed(members);
    // Gap b lies before block b; gap blocks lies after the last block.
    for (int b = 0; b <= blocks; ++b) {
        int touchingExtensions = 0;
        for (;;) {
            const bool hasAfter = b < blocks;
            const bool hasBefore = b > 0;
            // Rebuilt each round, as an extension shifts the block edges. The stand-by position 0
            // is not read, because hasAfter and hasBefore are tested first.
            const Extension backward{b, hasAfter ? alignment.blocks[b].first : 0, -1};
            const Extension forward{b - 1, hasBefore ? alignment.blocks[b - 1].last : 0, +1};
            bool touching = false;
            if (hasBefore && hasAfter) {
                if (touchingExtensions >= TOUCHING_EXTENSION_LIMIT) break;
                for (int k = 0; k < members; ++k) {
                    const std::vector<AlignedResidue>& cells = alignment.rows[k].cells;
                    // With the preceding block ending at residue 20, a following block starting at
                    // 22 leaves 21 free, while one starting at 21 touches. One such member is
                    // enough.
                    if (cells[forward.position].residueIndex + 1 >= cells[backward.position].residueIndex) {
                        touching = true;
                    }
                }
            }
            const bool canBackward = hasAfter && extensionPossible(alignment, backward);
            const bool canForward = hasBefore && extensionPossible(alignment, forward);
            if (!canBackward && !canForward) break;

            const Extension* best = nullptr;
            // Starting at the limit with a strict comparison also rejects a cost of exactly 5.0.
            double bestCost = EXTENSION_COST_LIMIT;
            if (canBackward) {
                const double cost = extensionCost(alignment, transforms, backward, placed);
                if (cost < bestCost) {
                    bestCost = cost;
                    best = &backward;
                }
            }
            // Backward stays chosen on equal cost.
            if (canForward) {
                const double cost = extensionCost(alignment, transforms, forward, placed);
                if (cost < bestCost) {
                    bestCost = cost;
                    best = &forward;
                }
            }
            if (!best) break;
            // Touching was judged before this step, so the extension that uses up the last free
            // residue is not counted.
            if (touching) ++touchingExtensions;
            applyExtension(alignment, transforms, *best);
        }
    }
}

// The extension inserts positions, so the order table and centroids must be built after it.
void alignmentPrepare(MultipleAlignment& alignment) {
    const std::vector<Transform> transforms = blockConsensusTransforms(alignment);
    alignmentExtendBlocks(alignment, transforms);
    alignmentBuildOrderTable(alignment);
    alignmentBuildCentroids(alignment);
}

MultipleAlignment alignmentCopyWithReference(const MultipleAlignment& alignment, int k) {
    MultipleAlignment copy = alignmentCopy(alignment);
    if (k > 0 && k < copy.memberCount()) {
        // Row k belongs to member k, so both are exchanged together, and before the preparation,
        // which uses member 0's frame. A k of 0 or out of range keeps the order.
        std::swap(copy.members[0], copy.members[k]);
        std::swap(copy.rows[0], copy.rows[k]);
    }
    alignmentPrepare(copy);
    return copy;
}

MultipleAlignment alignmentAssembleMerge(const MultipleAlignment& a, const MultipleAlignment& b,
                                         const std::vector<FragmentPair>& blocks) {
    MultipleAlignment result;
    result.guideTree = guideTreeJoin(a.guideTree, b.guideTree);
    result.members.reserve(a.members.size() + b.members.size());
    result.members.insert(result.members.end(), a.members.begin(), a.members.end());
    result.members.insert(result.members.end(), b.members.begin(), b.members.end());
    result.rows.resize(result.members.size());
    // The early return also protects blocks.back() below; all members remain, with empty rows.
    if (blocks.empty()) {
        result.score = NO_ALIGNMENT_SCORE;
        result.positionCount = 0;
        return result;
    }

    int total = 0;
    for (const FragmentPair& block : blocks) total += block.length;
    result.positionCount = total;
    result.score = static_cast<double>(blocks.back().cumulativeScore);
    for (AlignmentRow& row : result.rows) row.cells.reserve(total);
    result.blocks.reserve(blocks.size());

    const int membersA = a.memberCount();
    int u = 0;
    for (const FragmentPair& block : blocks) {
        // Blocks are packed without gaps: lengths 8 and 12 give 0..7 and 8..19. Positions of a and
        // b outside the blocks are left out.
        result.blocks.push_back(AlignedBlock{u, u + block.length - 1});
        for (int j = 0; j < block.length; ++j) {
            for (int k = 0; k < membersA; ++k) result.rows[k].cells.push_back(a.rows[k].cells[block.startA + j]);
            for (int k = 0; k < b.memberCount(); ++k) {
                AlignedResidue cell = b.rows[k].cells[block.startB + j];
                // Each block brings its own transform, so b's chains may bend from one block to
                // the next.
                cell.ca = transformApply(block.transform, cell.ca);
                result.rows[membersA + k].cells.push_back(cell);
            }
        }
        u += block.length;
    }
    return result;
}

// Block starts count along the prepared copies, whose extension may have added positions, so the
// assembly must read these copies and not a and b. In the result each side's reference member
// comes first among its own.
MultipleAlignment alignmentMerge(const MultipleAlignment& a, const MultipleAlignment& b, int referenceA,
                                 int referenceB) {
    const MultipleAlignment preparedA = alignmentCopyWithReference(a, referenceA);
    const MultipleAlignment preparedB = alignmentCopyWithReference(b, referenceB);
    const std::vector<FragmentPair> blocks = runBlockPasses(preparedA, preparedB);
    return alignmentAssembleMerge(preparedA, preparedB, blocks);
}

}  // namespace vorn
