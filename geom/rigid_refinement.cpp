#include "geom/rigid_refinement.hpp"

#include <cstring>
#include <utility>

#include "geom/parallel_tasks.hpp"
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

// The working storage of fitSubtree with the row copies' C-alphas stored position by position
// (slot s at position k is ca[k * slots + s]), so that the rows of a subtree lie side by side.
struct PackedSubtreeFit {
    int slots = 0;
    int positions = 0;
    std::vector<Vec3> ca;
    std::vector<double> weights;
    std::vector<int> memberIndices;
    std::vector<Transform> transforms;
    TaskPool* pool = nullptr;

    Vec3& at(int k, int slot) { return ca[static_cast<size_t>(k) * slots + slot]; }
};

// fitSubtree on packed row copies: the same fits in the same order, each by superposePackedGroups.
double fitSubtreePacked(const MultipleAlignment& alignment, int node, PackedSubtreeFit& fit, int offset, int& count) {
    const GuideTreeNode& tree = alignment.guideTree.nodes[node];
    const int members = alignment.memberCount();
    const int positions = fit.positions;
    if (tree.firstChild < 0) {
        int member = members - 1;
        for (int k = 0; k < members - 1; ++k) {
            if (alignment.members[k]->inputIndex == tree.structureIndex) {
                member = k;
                break;
            }
        }
        fit.memberIndices[offset] = member;
        const std::vector<AlignedResidue>& cells = alignment.rows[member].cells;
        for (int k = 0; k < positions; ++k) fit.at(k, offset) = cells[k].ca;
        fit.weights[offset] = 1.0;
        fit.transforms[member] = identityTransform;
        count = 1;
        return 0;
    }

    int firstCount = 0;
    int secondCount = 0;
    fitSubtreePacked(alignment, tree.firstChild, fit, offset, firstCount);
    const int second = alignment.guideTree.nodes[node].secondChild;
    if (second >= 0) fitSubtreePacked(alignment, second, fit, offset + firstCount, secondCount);
    count = firstCount + secondCount;
    if (secondCount == 0) return 0;

    for (int i = 0; i < count; ++i) fit.weights[offset + i] = i < firstCount ? 1.0 / firstCount : 1.0 / secondCount;
    Transform t = identityTransform;
    const PackedGroup firstGroup{fit.ca.data(), fit.slots, offset, firstCount, fit.weights.data() + offset};
    const PackedGroup secondGroup{fit.ca.data(), fit.slots, offset + firstCount, secondCount,
                                  fit.weights.data() + offset + firstCount};
    const double rmsd = superposePackedGroups(firstGroup, secondGroup, positions, t, fit.pool);
    for (int k = 0; k < positions; ++k) {
        for (int i = firstCount; i < count; ++i) fit.at(k, offset + i) = transformApply(t, fit.at(k, offset + i));
    }

    const double one = 1.0;
    const PackedGroup all{fit.ca.data(), fit.slots, offset, count, fit.weights.data() + offset};
    for (int pass = 0; pass < LEAVE_ONE_OUT_PASSES; ++pass) {
        for (int i = count - 1; i >= 0; --i) {
            for (int k = 0; k < count; ++k) fit.weights[offset + k] = 1.0 / (count - 1);
            fit.weights[offset + i] = 0;
            const int member = fit.memberIndices[offset + i];
            const AlignedStructure& structure = *alignment.members[member];
            const std::vector<AlignedResidue>& cells = alignment.rows[member].cells;
            for (int k = 0; k < positions; ++k) fit.at(k, offset + i) = structure.residues[cells[k].residueIndex].ca;
            const PackedGroup alone{fit.ca.data(), fit.slots, offset + i, 1, &one};
            superposePackedGroups(all, alone, positions, t, fit.pool);
            fit.transforms[member] = t;
            for (int k = 0; k < positions; ++k) {
                fit.at(k, offset + i) = transformApply(t, structure.residues[cells[k].residueIndex].ca);
            }
        }
    }
    return rmsd;
}

// The packed fits assume what the invariant promises: every cell present, and the row copies of a
// leaf taken whole from the member's row.
bool everyCellPresent(const MultipleAlignment& alignment) {
    for (const AlignmentRow& row : alignment.rows) {
        if (static_cast<int>(row.cells.size()) != alignment.positionCount) return false;
        for (const AlignedResidue& cell : row.cells) {
            if (!cell.present) return false;
        }
    }
    return true;
}

}  // namespace

void rigidRefine(MultipleAlignment& alignment, int threadCount, RigidFit fitting) {
    const int members = alignment.memberCount();
    if (members == 0 || alignment.positionCount == 0 || alignment.guideTree.nodes.empty()) return;
    refreshCells(alignment);
    std::vector<Transform> transforms;
    int count = 0;
    if (fitting == RigidFit::Packed && everyCellPresent(alignment)) {
        TaskPool pool(threadCount);
        PackedSubtreeFit fit;
        fit.slots = members;
        fit.positions = alignment.positionCount;
        fit.ca.resize(static_cast<size_t>(members) * alignment.positionCount);
        fit.weights.assign(members, 0);
        fit.memberIndices.assign(members, 0);
        fit.transforms.assign(members, identityTransform);
        fit.pool = &pool;
        fitSubtreePacked(alignment, alignment.guideTree.root, fit, 0, count);
        transforms = std::move(fit.transforms);
    } else {
        SubtreeFit fit;
        fit.rowCopies.resize(members);
        fit.memberIndices.assign(members, 0);
        fit.transforms.assign(members, identityTransform);
        fit.views.resize(members);
        fitSubtree(alignment, alignment.guideTree.root, fit, 0, count);
        transforms = std::move(fit.transforms);
    }
    for (int i = 0; i < members; ++i) transformChainAtoms(transforms[i], *alignment.members[i]->chain);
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

// The b-residue fragments of every member at bestStarts become a new block before block i.
void insertFragment(MultipleAlignment& alignment, int i, int b, const std::vector<int>& bestStarts) {
    for (int n = i; n < alignment.blockCount(); ++n) {
        alignment.blocks[n].first += b;
        alignment.blocks[n].last += b;
    }
    AlignedBlock block;
    block.first = i == 0 ? 0 : alignment.blocks[i - 1].last + 1;
    block.last = block.first + b - 1;
    alignment.blocks.insert(alignment.blocks.begin() + i, block);
    for (int j = 0; j < alignment.memberCount(); ++j) {
        std::vector<AlignedResidue>& cells = alignment.rows[j].cells;
        const AlignedResidue* from = alignment.members[j]->residues.data() + bestStarts[j];
        cells.insert(cells.begin() + block.first, from, from + b);
    }
    alignment.positionCount += b;
}

// Mean over all member pairs of the per-residue distance of their fragments at `starts`.
double meanPairDistance(const MultipleAlignment& alignment, const std::vector<int>& starts, int b) {
    const int members = alignment.memberCount();
    const double pairCount = members * (members - 1) / 2.0;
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
    return total / pairCount;
}

// Every start of every anchor against every start of every other member, in order.
void extendCoreDirect(MultipleAlignment& alignment, double cutoff) {
    const int members = alignment.memberCount();
    std::vector<int> gapFirst(members), gapLast(members), starts(members), bestStarts(members);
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
                    const double mean = meanPairDistance(alignment, starts, b);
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
            insertFragment(alignment, i, b, bestStarts);
        }
    }
}

// meanPairDistance, summed in the same order, into `mean`; false, with the sum given up, as soon as
// the sum made so far shows that the mean is not below `below` or is above `cutoff`. Every distance
// adds a non-negative amount, so the sum and its quotient only grow as more pairs are added.
bool meanPairDistanceWithin(const MultipleAlignment& alignment, const std::vector<int>& starts, int b, double below,
                            double cutoff, double& mean) {
    const int members = alignment.memberCount();
    const double pairCount = members * (members - 1) / 2.0;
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
        const double partial = total / pairCount;
        if (!(partial < below) || partial > cutoff) return false;
    }
    mean = total / pairCount;
    return true;
}

// The best start of one anchor member in one gap: the first of least mean pair distance.
struct AnchorBest {
    bool accepted = false;
    double mean = 0;
    std::vector<int> starts;
};

// The search of one anchor, as the direct search makes it, but giving a start up as soon as some
// member offers no fragment of C-alphas or the distances summed so far already fail the first
// test (the sum only grows, and so does its quotient).
void searchAnchor(const MultipleAlignment& alignment, int a, int b, double cutoff, const std::vector<int>& gapFirst,
                  const std::vector<int>& gapLast, AnchorBest& result) {
    const int members = alignment.memberCount();
    const double big = static_cast<double>(members) * b * 100000;
    const double missing = static_cast<double>(members) * b * 1000;
    std::vector<int> starts(members, 0);
    double g = big;
    const AlignedStructure& anchor = *alignment.members[a];
    for (int k = gapFirst[a]; k <= gapLast[a] - b + 1; ++k) {
        starts[a] = k;
        double sum = 0;
        bool usable = true;
        for (int l = 0; l < members && usable; ++l) {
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
            sum = sum + best;
            usable = found && !bestMissing && sum / (members - 1) < 2 * cutoff;
        }
        if (!usable) continue;
        // A start whose mean is not below the anchor's best so far, or is above the cutoff, can win
        // nothing: the anchor's best is taken only when it is the least of all anchors and within the
        // cutoff, and among equal means the first start is kept.
        double mean = 0;
        if (!meanPairDistanceWithin(alignment, starts, b, g, cutoff, mean)) continue;
        if (mean < g) {
            g = mean;
            result.starts = starts;
            result.accepted = true;
            result.mean = mean;
        }
    }
}

// Each anchor's best start found on its own (in parallel), then the anchors taken in order, so that
// the first start of least mean wins as in the direct search.
void extendCorePruned(MultipleAlignment& alignment, double cutoff, int threadCount) {
    const int members = alignment.memberCount();
    std::vector<int> gapFirst(members), gapLast(members);
    std::vector<AnchorBest> anchors(members);
    // One set of threads for every gap and length: most searches are short.
    TaskPool pool(threadCount);
    for (int b = 4; b >= 1; --b) {
        for (int i = 0; i <= alignment.blockCount();) {
            gapBounds(alignment, i, gapFirst, gapLast);
            // A member whose gap holds fewer than b residues offers no fragment to any start.
            bool open = true;
            for (int j = 0; j < members; ++j) open = open && gapLast[j] - gapFirst[j] + 1 >= b;
            if (!open) {
                ++i;
                continue;
            }
            pool.run(members, [&](int a) {
                anchors[a] = AnchorBest{};
                searchAnchor(alignment, a, b, cutoff, gapFirst, gapLast, anchors[a]);
            });
            double g = static_cast<double>(members) * b * 100000;
            const AnchorBest* best = nullptr;
            for (const AnchorBest& anchor : anchors) {
                if (anchor.accepted && anchor.mean < g) {
                    g = anchor.mean;
                    best = &anchor;
                }
            }
            if (!best || !(g <= cutoff)) {
                ++i;
                continue;
            }
            insertFragment(alignment, i, b, best->starts);
        }
    }
}

}  // namespace

void extendCore(MultipleAlignment& alignment, double cutoff, int threadCount, CoreSearch search) {
    if (alignment.memberCount() < 2) return;
    if (search == CoreSearch::Direct) {
        extendCoreDirect(alignment, cutoff);
    } else {
        extendCorePruned(alignment, cutoff, threadCount);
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
