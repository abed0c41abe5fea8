#include "geom/rigid_refinement.hpp"

#include <cstring>
#include <utility>

#include "geom/partial_positions.hpp"
#include "geom/superposition_scoring.hpp"
#include "pdb/structure.hpp"

namespace vorn {

namespace {

// Working storage of one refinement: per slot a row copy and the member it belongs to; per member
// its transform.
struct SubtreeFit {
    std::vector<AlignmentRow> rowCopies;
    std::vector<int> memberIndices;
    std::vector<Transform> transforms;
    std::vector<GroupRow> views;
};

// Fits the subtree at `node` into the slots from `offset` on; returns the RMSD of the fit made at
// the node (0 for a leaf) and the number of slots used in `count`.
double fitSubtree(MultipleAlignment& alignment, int node, SubtreeFit& fit, int offset, int& count) {
    const GuideTreeNode& tree = alignment.guideTree.nodes[node];
    const int members = alignment.memberCount();
    if (tree.firstChild < 0) {
        // The leaf names a member by its inputIndex; the last member stands in for any other.
        int member = members - 1;
        for (int k = 0; k < members - 1; ++k) {
            if (alignment.members[k]->inputIndex == tree.structureIndex) {
                member = k;
                break;
            }
        }
        fit.memberIndices[offset] = member;
        fit.rowCopies[offset].cells = alignment.rows[member].cells;
        fit.rowCopies[offset].weight = 1.0;
        fit.transforms[member] = identityTransform;
        count = 1;
        return 0;
    }

    int firstCount = 0;
    int secondCount = 0;
    fitSubtree(alignment, tree.firstChild, fit, offset, firstCount);
    const int second = alignment.guideTree.nodes[node].secondChild;
    if (second >= 0) fitSubtree(alignment, second, fit, offset + firstCount, secondCount);
    count = firstCount + secondCount;
    if (secondCount == 0) return 0;

    const int positions = alignment.positionCount;
    GroupRow* views = fit.views.data();
    for (int i = 0; i < count; ++i) {
        AlignmentRow& row = fit.rowCopies[offset + i];
        row.weight = i < firstCount ? 1.0 / firstCount : 1.0 / secondCount;
        views[i] = groupRowOf(row);
    }
    Transform t = identityTransform;
    const double rmsd =
        superposeGroups(0, 0, firstCount, secondCount, views, views + firstCount, positions, t, -1);
    for (int i = firstCount; i < count; ++i) {
        for (AlignedResidue& cell : fit.rowCopies[offset + i].cells) {
            if (cell.present) cell.ca = transformApply(t, cell.ca);
        }
    }

    // Leave-one-out: each member's unmoved trace is fitted onto the weighted mean of all the others.
    for (int pass = 0; pass < LEAVE_ONE_OUT_PASSES; ++pass) {
        for (int i = count - 1; i >= 0; --i) {
            for (int k = 0; k < count; ++k) fit.rowCopies[offset + k].weight = 1.0 / (count - 1);
            AlignmentRow& left = fit.rowCopies[offset + i];
            left.weight = 0;
            const int member = fit.memberIndices[offset + i];
            const AlignedStructure& structure = *alignment.members[member];
            for (AlignedResidue& cell : left.cells) cell.ca = structure.residues[cell.residueIndex].ca;
            for (int k = 0; k < count; ++k) views[k] = groupRowOf(fit.rowCopies[offset + k]);
            const GroupRow alone{left.cells.data(), 1.0};
            superposeGroups(0, 0, count, 1, views, &alone, positions, t, -1);
            fit.transforms[member] = t;
            for (AlignedResidue& cell : left.cells) {
                cell.ca = transformApply(t, structure.residues[cell.residueIndex].ca);
            }
        }
    }
    return rmsd;
}

}  // namespace

void rigidRefine(MultipleAlignment& alignment) {
    const int members = alignment.memberCount();
    if (members == 0 || alignment.positionCount == 0 || alignment.guideTree.nodes.empty()) return;
    refreshCells(alignment);
    SubtreeFit fit;
    fit.rowCopies.resize(members);
    fit.memberIndices.assign(members, 0);
    fit.transforms.assign(members, identityTransform);
    fit.views.resize(members);
    int count = 0;
    fitSubtree(alignment, alignment.guideTree.root, fit, 0, count);
    for (int i = 0; i < members; ++i) transformChainAtoms(fit.transforms[i], *alignment.members[i]->chain);
    refreshCalphas(alignment);
    refreshCells(alignment);
}

void transformChainAtoms(const Transform& t, PdbChain& chain) {
    for (int i = chain.atomCount() - 1; i >= 0; --i) {
        PdbAtom& atom = chain.atoms[i];
        const Vec3 moved = transformApply(t, Vec3{atom.x, atom.y, atom.z});
        atom.x = moved.x;
        atom.y = moved.y;
        atom.z = moved.z;
    }
}

void refreshCells(MultipleAlignment& alignment) {
    for (int i = 0; i < alignment.memberCount(); ++i) {
        const AlignedStructure& structure = *alignment.members[i];
        for (AlignedResidue& cell : alignment.rows[i].cells) cell = structure.residues[cell.residueIndex];
    }
}

void refreshCalphas(MultipleAlignment& alignment) {
    for (AlignedStructure* structure : alignment.members) {
        const PdbChain& chain = *structure->chain;
        for (int r = 0; r < structure->residueCount && r < chain.residueCount(); ++r) {
            const PdbResidue& residue = chain.residues[r];
            if (residue.firstAtom == -1 || residue.firstAtom > residue.lastAtom) continue;
            for (int a = residue.firstAtom; a <= residue.lastAtom && a < chain.atomCount(); ++a) {
                const PdbAtom& atom = chain.atoms[a];
                if (std::strcmp(atom.name, " CA ") == 0) {
                    structure->residues[r].ca = Vec3{atom.x, atom.y, atom.z};
                    break;
                }
            }
        }
    }
}

namespace {

// Summed C-alpha distance of b residues from start k of member a and from start m of member l;
// `missing` when any of them has no C-alpha.
double fragmentDistance(const AlignedStructure& a, int k, const AlignedStructure& l, int m, int b, double missing,
                        bool& hasMissing) {
    double d = 0;
    for (int t = 0; t < b; ++t) {
        const AlignedResidue& ra = a.residues[k + t];
        const AlignedResidue& rl = l.residues[m + t];
        if (!ra.present || !rl.present) {
            hasMissing = true;
            return missing;
        }
        d += distance(ra.ca, rl.ca);
    }
    hasMissing = false;
    return d;
}

}  // namespace

void extendCore(MultipleAlignment& alignment, double cutoff) {
    const int members = alignment.memberCount();
    if (members < 2) return;
    std::vector<int> gapFirst(members), gapLast(members), starts(members), bestStarts(members);
    const double pairCount = members * (members - 1) / 2.0;
    for (int b = 4; b >= 1; --b) {
        for (int i = 0; i <= alignment.blockCount();) {
            const double big = static_cast<double>(members) * b * 100000;
            const double missing = static_cast<double>(members) * b * 1000;
            double g = big;
            bool accepted = false;  // a huge cutoff must not insert a fragment nobody offered
            gapBounds(alignment, i, gapFirst, gapLast);
            for (int a = 0; a < members; ++a) {
                const AlignedStructure& anchor = *alignment.members[a];
                for (int k = gapFirst[a]; k <= gapLast[a] - b + 1; ++k) {
                    starts[a] = k;
                    double sum = 0;
                    // A start is usable only when every other member offers a fragment of C-alphas.
                    bool usable = true;
                    for (int l = 0; l < members; ++l) {
                        if (l == a) continue;
                        const AlignedStructure& other = *alignment.members[l];
                        double best = big;
                        bool found = false;
                        bool bestMissing = true;
                        for (int m = gapFirst[l]; m <= gapLast[l] - b + 1; ++m) {
                            bool hasMissing = false;
                            const double d = fragmentDistance(anchor, k, other, m, b, missing, hasMissing);
                            if (d < best) {
                                best = d;
                                starts[l] = m;
                                found = true;
                                bestMissing = hasMissing;
                            }
                        }
                        if (!found || bestMissing) usable = false;
                        sum = sum + best;
                    }
                    if (!usable || !(sum / (members - 1) < 2 * cutoff)) continue;
                    double total = 0;
                    for (int v = 0; v < members; ++v) {
                        for (int w = v + 1; w < members; ++w) {
                            double d = 0;
                            for (int t = 0; t < b; ++t) {
                                d += distance(alignment.members[v]->residues[starts[v] + t].ca,
                                              alignment.members[w]->residues[starts[w] + t].ca);
                            }
                            total += d / b;
                        }
                    }
                    const double mean = total / pairCount;
                    if (mean < g) {
                        g = mean;
                        bestStarts = starts;
                        accepted = true;
                    }
                }
            }
            if (!accepted || !(g <= cutoff)) {
                ++i;
                continue;
            }
            for (int n = i; n < alignment.blockCount(); ++n) {
                alignment.blocks[n].first += b;
                alignment.blocks[n].last += b;
            }
            AlignedBlock block;
            block.first = i == 0 ? 0 : alignment.blocks[i - 1].last + 1;
            block.last = block.first + b - 1;
            alignment.blocks.insert(alignment.blocks.begin() + i, block);
            for (int j = 0; j < members; ++j) {
                std::vector<AlignedResidue>& cells = alignment.rows[j].cells;
                const AlignedResidue* from = alignment.members[j]->residues.data() + bestStarts[j];
                cells.insert(cells.begin() + block.first, from, from + b);
            }
            alignment.positionCount += b;
        }
    }
}

void reorderMembers(MultipleAlignment& alignment, const std::vector<int>& order) {
    const int members = alignment.memberCount();
    for (int i = 0; i < members && i < static_cast<int>(order.size()); ++i) {
        for (int j = i; j < members; ++j) {
            if (alignment.members[j]->inputIndex == order[i]) {
                std::swap(alignment.members[i], alignment.members[j]);
                std::swap(alignment.rows[i], alignment.rows[j]);
                break;
            }
        }
    }
}

}  // namespace vorn
