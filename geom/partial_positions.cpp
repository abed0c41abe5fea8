#include "geom/partial_positions.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geom/parallel_tasks.hpp"

namespace vorn {

void gapBounds(const MultipleAlignment& alignment, int i, std::vector<int>& gapFirst, std::vector<int>& gapLast) {
    const int members = alignment.memberCount();
    gapFirst.assign(members, 0);
    gapLast.assign(members, 0);
    for (int j = 0; j < members; ++j) {
        const std::vector<AlignedResidue>& cells = alignment.rows[j].cells;
        gapFirst[j] = i == 0 ? 0 : cells[alignment.blocks[i - 1].last].residueIndex + 1;
        gapLast[j] = i < alignment.blockCount() ? cells[alignment.blocks[i].first].residueIndex - 1
                                                : alignment.members[j]->residueCount - 1;
    }
}

ColumnDistance columnDistance(const MultipleAlignment& alignment, const GapColumn& a, const GapColumn& b) {
    double sum = 0;
    int pairs = 0;
    const int members = static_cast<int>(a.size());
    for (int i = 0; i < members; ++i) {
        if (a[i] < 0) continue;
        const Vec3& p = alignment.members[i]->residues[a[i]].ca;
        for (int j = 0; j < members; ++j) {
            if (b[j] < 0) continue;
            sum += distance(p, alignment.members[j]->residues[b[j]].ca);
            ++pairs;
        }
    }
    return {pairs > 0 ? sum / pairs : 0.0, pairs};
}

namespace {

constexpr int FROM_ABOVE = -1;

struct MergeCell {
    double score = 0;
    int mark = 0;  // FROM_ABOVE, or the column of B matched here
    int count = 0;
};

int membersWithResidues(const GapColumnList& list, int members) {
    int count = 0;
    for (int m = 0; m < members; ++m) {
        for (const GapColumn& column : list) {
            if (column[m] >= 0) {
                ++count;
                break;
            }
        }
    }
    return count;
}

}  // namespace

GapColumnList mergeColumnLists(const MultipleAlignment& alignment, GapColumnList listA, GapColumnList listB,
                               double x) {
    const int p = static_cast<int>(listA.size());
    const int q = static_cast<int>(listB.size());
    std::vector<MergeCell> table(static_cast<size_t>(p) * q);
    auto at = [&](int i, int j) -> MergeCell& { return table[static_cast<size_t>(i) * q + j]; };
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j < q; ++j) {
            const ColumnDistance e = columnDistance(alignment, listA[i], listB[j]);
            MergeCell cell;
            if (i > 0) {
                cell = at(i - 1, j);
                cell.mark = FROM_ABOVE;
            }
            if (j > 0 && at(i, j - 1).score > cell.score) cell = at(i, j - 1);
            if (e.mean < x) {
                double g = (x - e.mean) * e.pairCount;
                if (i > 0 && j > 0) g += at(i - 1, j - 1).score;
                if (g > cell.score) {
                    cell.score = g;
                    cell.mark = j;
                    cell.count = (i > 0 && j > 0 ? at(i - 1, j - 1).count : 0) + 1;
                }
            }
            at(i, j) = cell;
        }
    }

    // The traced path alone decides the number of columns: the forward pass prefers the cell above on
    // equal scores and the traceback the cell to the left, so the matched count of the last cell may
    // differ from the number of matches on the traced path.
    GapColumnList result;
    result.reserve(static_cast<size_t>(p) + q);
    int i = p - 1;
    int j = q - 1;
    while (i >= 0 || j >= 0) {
        if (i < 0) {
            result.push_back(std::move(listB[j--]));
        } else if (j < 0) {
            result.push_back(std::move(listA[i--]));
        } else {
            const MergeCell& cell = at(i, j);
            if ((j == 0 && cell.score == 0) || (j > 0 && cell.score == at(i, j - 1).score)) {
                result.push_back(std::move(listB[j--]));
            } else if (cell.mark == FROM_ABOVE) {
                result.push_back(std::move(listA[i--]));
            } else {
                GapColumn joined = std::move(listA[i]);
                const GapColumn& other = listB[j];
                for (size_t m = 0; m < joined.size(); ++m) {
                    if (other[m] >= 0) joined[m] = other[m];
                }
                result.push_back(std::move(joined));
                --i;
                --j;
            }
        }
    }
    std::reverse(result.begin(), result.end());
    return result;
}

GapColumnList splitAndRealign(const MultipleAlignment& alignment, const std::vector<char>& mask, GapColumnList list,
                              double x) {
    const int members = alignment.memberCount();
    GapColumnList kept;
    GapColumnList split;
    kept.reserve(list.size());
    for (GapColumn& column : list) {
        bool hasMasked = false;
        bool keepsResidue = false;
        GapColumn moved(members, -1);
        for (int m = 0; m < members; ++m) {
            if (column[m] < 0) continue;
            if (mask[m]) {
                moved[m] = column[m];
                column[m] = -1;
                hasMasked = true;
            } else {
                keepsResidue = true;
            }
        }
        if (hasMasked) split.push_back(std::move(moved));
        if (keepsResidue) kept.push_back(std::move(column));
    }
    return mergeColumnLists(alignment, std::move(kept), std::move(split), x);
}

namespace {

// Every distance of every cell summed, as the procedure is written; the oracle of the pruned search.
GapColumnList alignGapResiduesDirect(const MultipleAlignment& alignment, const std::vector<int>& gapFirst,
                                     const std::vector<int>& gapLast, int node, double x,
                                     GapRefinement refinement) {
    const int members = alignment.memberCount();
    const GuideTreeNode& tree = alignment.guideTree.nodes[node];
    if (tree.structureIndex >= 0) {
        GapColumnList list;
        const int m = tree.structureIndex;
        if (m >= members) return list;
        const AlignedStructure& structure = *alignment.members[m];
        for (int r = std::max(gapFirst[m], 0); r <= gapLast[m] && r < structure.residueCount; ++r) {
            if (!structure.residues[r].present) continue;
            GapColumn column(members, -1);
            column[m] = r;
            list.push_back(std::move(column));
        }
        return list;
    }
    GapColumnList listA, listB;
    if (tree.firstChild >= 0) {
        listA = alignGapResiduesDirect(alignment, gapFirst, gapLast, tree.firstChild, x, refinement);
    }
    if (tree.secondChild >= 0) {
        listB = alignGapResiduesDirect(alignment, gapFirst, gapLast, tree.secondChild, x, refinement);
    }
    GapColumnList list = mergeColumnLists(alignment, std::move(listA), std::move(listB), x);
    if (membersWithResidues(list, members) < 3) return list;

    std::vector<char> mask(members, 0);
    for (int iteration = 0; iteration < REFINE_ITERATION_LIMIT; ++iteration) {
        const size_t startCount = list.size();
        std::fill(mask.begin(), mask.end(), 0);
        std::vector<int> present;
        for (int m = 0; m < members; ++m) {
            for (const GapColumn& column : list) {
                if (column[m] >= 0) {
                    present.push_back(m);
                    break;
                }
            }
        }
        // Every single member and every pair of members is split off and realigned once.
        const bool pairs = refinement == GapRefinement::SinglesAndPairs;
        for (size_t a = 0; a < present.size(); ++a) {
            const int k = present[a];
            mask[k] = 1;
            list = splitAndRealign(alignment, mask, std::move(list), x);
            for (size_t c = a + 1; pairs && c < present.size(); ++c) {
                const int l = present[c];
                mask[l] = 1;
                list = splitAndRealign(alignment, mask, std::move(list), x);
                mask[l] = 0;
            }
            mask[k] = 0;
        }
        // Columns of more than two members are split off as a whole and realigned.
        for (int b = 0; b < static_cast<int>(list.size()); ++b) {
            std::vector<char> set(members, 0);
            int size = 0;
            for (int m = 0; m < members; ++m) {
                if (list[b][m] >= 0) {
                    set[m] = 1;
                    ++size;
                }
            }
            if (size > 2 && set != mask) {
                mask = set;
                const int before = static_cast<int>(list.size());
                list = splitAndRealign(alignment, mask, std::move(list), x);
                const int after = static_cast<int>(list.size());
                if (after < before) b = std::max(b + (after - before), -1);
            }
        }
        if (list.size() == startCount) break;
    }
    return list;
}

// One gap after another, each inserted before the next is aligned.
void extendDirect(MultipleAlignment& alignment, double x, GapRefinement refinement) {
    const int members = alignment.memberCount();
    std::vector<int> gapFirst, gapLast;
    for (int i = 0; i <= alignment.blockCount();) {
        gapBounds(alignment, i, gapFirst, gapLast);
        GapColumnList list =
            alignGapResiduesDirect(alignment, gapFirst, gapLast, alignment.guideTree.root, x, refinement);
        GapColumnList shared;
        for (GapColumn& column : list) {
            int count = 0;
            for (int r : column) count += r >= 0 ? 1 : 0;
            if (count >= 2) shared.push_back(std::move(column));
        }
        const int k = static_cast<int>(shared.size());
        if (k == 0) {
            ++i;
            continue;
        }
        const int blockCount = alignment.blockCount();
        int start = 0;
        if (i < blockCount) {
            start = alignment.blocks[i].first;
        } else if (i > 0) {
            start = alignment.blocks[i - 1].last + 1;
        }
        for (int n = i; n < blockCount; ++n) {
            alignment.blocks[n].first += k;
            alignment.blocks[n].last += k;
        }
        std::vector<AlignedBlock> added(k);
        for (int c = 0; c < k; ++c) added[c] = AlignedBlock{start + c, start + c};
        alignment.blocks.insert(alignment.blocks.begin() + i, added.begin(), added.end());
        for (int j = 0; j < members; ++j) {
            std::vector<AlignedResidue> cells(k);
            for (int c = 0; c < k; ++c) {
                const int r = shared[c][j];
                if (r >= 0) {
                    cells[c] = alignment.members[j]->residues[r];
                } else {
                    cells[c].present = 0;
                }
            }
            std::vector<AlignedResidue>& row = alignment.rows[j].cells;
            row.insert(row.begin() + start, cells.begin(), cells.end());
        }
        alignment.positionCount += k;
        i += k + 1;
    }
}

}  // namespace

namespace {

// One residue of a column: its member, its residue index and a copy of its C-alpha, so that the
// distance sums read the columns alone.
struct ColumnEntry {
    int member = 0;
    int residue = 0;
    Vec3 ca;
};

// A column as its residues in member order, with the mean of their C-alphas.
struct SparseColumn {
    std::vector<ColumnEntry> entries;
    Vec3 centroid;
};

using SparseList = std::vector<SparseColumn>;

// Above this many member pairs the rounding of a distance sum could exceed the margin of the centroid
// test, and the sum is always made.
constexpr double PRUNING_PAIR_LIMIT = 1e7;

// The search of one gap. It reads the members' residues and nothing that the insertion of another
// gap's columns changes, so gaps may be searched at the same time, each with its own state.
//
// Every decision of the procedure is the test mean distance < x of two columns. The mean of the
// distances |a - b| over all pairs is never below the distance of the two columns' centroids, so a
// pair of columns whose centroids lie clearly farther apart than x can never match, and its sum,
// which costs one distance per member pair, need not be made. The sums that are made run in the
// procedure's own order, so every match and score is bit for bit the same.
class PrunedGapSearch {
public:
    PrunedGapSearch(const MultipleAlignment& alignment, const std::vector<int>& gapFirst,
                    const std::vector<int>& gapLast, double x, GapRefinement refinement)
        : alignment_(alignment), gapFirst_(gapFirst), gapLast_(gapLast), x_(x), refinement_(refinement) {
        const int members = alignment.memberCount();
        double scale = 0;
        for (int m = 0; m < members; ++m) {
            const AlignedStructure& structure = *alignment.members[m];
            for (int r = std::max(gapFirst[m], 0); r <= gapLast[m] && r < structure.residueCount; ++r) {
                const Vec3& p = structure.residues[r].ca;
                scale = std::max({scale, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
            }
        }
        // Centroids farther apart than this: generous bounds on the rounding of both the centroids
        // and the distance sums added to x.
        const double apart = (x + 1e-6 + 1e-8 * scale) * (1 + 1e-8);
        apartSquared_ = apart * apart;
        seen_.assign(members, 0);
        mask_.assign(members, 0);
    }

    SparseList alignNode(int node);

private:
    static void setCentroid(SparseColumn& column) {
        Vec3 sum;
        for (const ColumnEntry& entry : column.entries) sum = sum + entry.ca;
        const double n = static_cast<double>(column.entries.size());
        column.centroid = Vec3{sum.x / n, sum.y / n, sum.z / n};
    }

    // True only when the columns' mean distance is certainly not below x: a mean of distances is
    // never negative, so nothing is below an x of 0 or less.
    bool surelyApart(const SparseColumn& a, const SparseColumn& b) const {
        if (x_ <= 0) return true;
        const double pairs = static_cast<double>(a.entries.size()) * static_cast<double>(b.entries.size());
        if (pairs > PRUNING_PAIR_LIMIT) return false;
        const Vec3 d = a.centroid - b.centroid;
        return dot(d, d) > apartSquared_;
    }

    // columnDistance of the two columns, with its sum in the same order.
    ColumnDistance exactDistance(const SparseColumn& a, const SparseColumn& b) const {
        double sum = 0;
        int pairs = 0;
        for (const ColumnEntry& i : a.entries) {
            for (const ColumnEntry& j : b.entries) {
                sum += distance(i.ca, j.ca);
                ++pairs;
            }
        }
        return {pairs > 0 ? sum / pairs : 0.0, pairs};
    }

    SparseList merge(SparseList listA, SparseList listB);
    SparseList split(SparseList list);
    std::vector<int> membersWithResidues(const SparseList& list);

    const MultipleAlignment& alignment_;
    const std::vector<int>& gapFirst_;
    const std::vector<int>& gapLast_;
    const double x_;
    const GapRefinement refinement_;
    double apartSquared_ = 0;
    std::vector<MergeCell> table_;  // reused by every merge of the gap
    std::vector<char> seen_;
    std::vector<char> mask_;
    std::vector<int> maskMembers_;  // the members set in mask_, ascending
};

SparseList PrunedGapSearch::merge(SparseList listA, SparseList listB) {
    const int p = static_cast<int>(listA.size());
    const int q = static_cast<int>(listB.size());
    table_.resize(static_cast<size_t>(p) * q);
    auto at = [&](int i, int j) -> MergeCell& { return table_[static_cast<size_t>(i) * q + j]; };
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j < q; ++j) {
            MergeCell cell;
            if (i > 0) {
                cell = at(i - 1, j);
                cell.mark = FROM_ABOVE;
            }
            if (j > 0 && at(i, j - 1).score > cell.score) cell = at(i, j - 1);
            if (!surelyApart(listA[i], listB[j])) {
                const ColumnDistance e = exactDistance(listA[i], listB[j]);
                if (e.mean < x_) {
                    double g = (x_ - e.mean) * e.pairCount;
                    if (i > 0 && j > 0) g += at(i - 1, j - 1).score;
                    if (g > cell.score) {
                        cell.score = g;
                        cell.mark = j;
                        cell.count = (i > 0 && j > 0 ? at(i - 1, j - 1).count : 0) + 1;
                    }
                }
            }
            at(i, j) = cell;
        }
    }

    SparseList result;
    result.reserve(static_cast<size_t>(p) + q);
    int i = p - 1;
    int j = q - 1;
    while (i >= 0 || j >= 0) {
        if (i < 0) {
            result.push_back(std::move(listB[j--]));
        } else if (j < 0) {
            result.push_back(std::move(listA[i--]));
        } else {
            const MergeCell& cell = at(i, j);
            if ((j == 0 && cell.score == 0) || (j > 0 && cell.score == at(i, j - 1).score)) {
                result.push_back(std::move(listB[j--]));
            } else if (cell.mark == FROM_ABOVE) {
                result.push_back(std::move(listA[i--]));
            } else {
                // The union in member order; B's residue wins where both name a member.
                const std::vector<ColumnEntry>& a = listA[i].entries;
                const std::vector<ColumnEntry>& b = listB[j].entries;
                SparseColumn joined;
                joined.entries.reserve(a.size() + b.size());
                size_t s = 0, t = 0;
                while (s < a.size() || t < b.size()) {
                    if (t == b.size() || (s < a.size() && a[s].member < b[t].member)) {
                        joined.entries.push_back(a[s++]);
                    } else {
                        if (s < a.size() && a[s].member == b[t].member) ++s;
                        joined.entries.push_back(b[t++]);
                    }
                }
                setCentroid(joined);
                result.push_back(std::move(joined));
                --i;
                --j;
            }
        }
    }
    std::reverse(result.begin(), result.end());
    return result;
}

SparseList PrunedGapSearch::split(SparseList list) {
    SparseList kept;
    SparseList moved;
    kept.reserve(list.size());
    for (SparseColumn& column : list) {
        bool hasMasked = false;
        for (const ColumnEntry& entry : column.entries) {
            if (mask_[entry.member]) {
                hasMasked = true;
                break;
            }
        }
        if (!hasMasked) {
            kept.push_back(std::move(column));
            continue;
        }
        SparseColumn taken;
        size_t keep = 0;
        for (const ColumnEntry& entry : column.entries) {
            if (mask_[entry.member]) {
                taken.entries.push_back(entry);
            } else {
                column.entries[keep++] = entry;
            }
        }
        column.entries.resize(keep);
        setCentroid(taken);
        moved.push_back(std::move(taken));
        if (keep > 0) {
            setCentroid(column);
            kept.push_back(std::move(column));
        }
    }
    return merge(std::move(kept), std::move(moved));
}

std::vector<int> PrunedGapSearch::membersWithResidues(const SparseList& list) {
    for (const SparseColumn& column : list) {
        for (const ColumnEntry& entry : column.entries) seen_[entry.member] = 1;
    }
    std::vector<int> present;
    for (int m = 0; m < static_cast<int>(seen_.size()); ++m) {
        if (seen_[m]) present.push_back(m);
        seen_[m] = 0;
    }
    return present;
}

SparseList PrunedGapSearch::alignNode(int node) {
    const int members = alignment_.memberCount();
    const GuideTreeNode& tree = alignment_.guideTree.nodes[node];
    if (tree.structureIndex >= 0) {
        SparseList list;
        const int m = tree.structureIndex;
        if (m >= members) return list;
        const AlignedStructure& structure = *alignment_.members[m];
        for (int r = std::max(gapFirst_[m], 0); r <= gapLast_[m] && r < structure.residueCount; ++r) {
            if (!structure.residues[r].present) continue;
            SparseColumn column;
            column.entries.push_back(ColumnEntry{m, r, structure.residues[r].ca});
            column.centroid = structure.residues[r].ca;
            list.push_back(std::move(column));
        }
        return list;
    }
    SparseList listA, listB;
    if (tree.firstChild >= 0) listA = alignNode(tree.firstChild);
    if (tree.secondChild >= 0) listB = alignNode(tree.secondChild);
    SparseList list = merge(std::move(listA), std::move(listB));
    if (membersWithResidues(list).size() < 3) return list;

    auto setMask = [&](const std::vector<int>& set) {
        for (int m : maskMembers_) mask_[m] = 0;
        maskMembers_ = set;
        for (int m : maskMembers_) mask_[m] = 1;
    };
    std::vector<int> set;
    for (int iteration = 0; iteration < REFINE_ITERATION_LIMIT; ++iteration) {
        const size_t startCount = list.size();
        setMask({});
        const std::vector<int> present = membersWithResidues(list);
        // Every single member and every pair of members is split off and realigned once.
        const bool pairs = refinement_ == GapRefinement::SinglesAndPairs;
        for (size_t a = 0; a < present.size(); ++a) {
            setMask({present[a]});
            list = split(std::move(list));
            for (size_t c = a + 1; pairs && c < present.size(); ++c) {
                setMask({present[a], present[c]});
                list = split(std::move(list));
            }
            setMask({});
        }
        // Columns of more than two members are split off as a whole and realigned.
        for (int b = 0; b < static_cast<int>(list.size()); ++b) {
            const std::vector<ColumnEntry>& entries = list[b].entries;
            if (entries.size() <= 2) continue;
            set.clear();
            for (const ColumnEntry& entry : entries) set.push_back(entry.member);
            if (set == maskMembers_) continue;
            setMask(set);
            const int before = static_cast<int>(list.size());
            list = split(std::move(list));
            const int after = static_cast<int>(list.size());
            if (after < before) b = std::max(b + (after - before), -1);
        }
        if (list.size() == startCount) break;
    }
    return list;
}

GapColumnList denseColumns(const SparseList& list, int members) {
    GapColumnList dense;
    dense.reserve(list.size());
    for (const SparseColumn& column : list) {
        GapColumn full(members, -1);
        for (const ColumnEntry& entry : column.entries) full[entry.member] = entry.residue;
        dense.push_back(std::move(full));
    }
    return dense;
}

// Every gap that exists before the call searched on its own (in parallel), then every gap's shared
// columns inserted in one rebuild of the rows and blocks, in gap order.
void extendPruned(MultipleAlignment& alignment, double x, int threadCount, GapRefinement refinement) {
    const int members = alignment.memberCount();
    const int gapCount = alignment.blockCount() + 1;
    std::vector<SparseList> shared(gapCount);
    runParallelTasks(gapCount, threadCount, [&](int gap) {
        std::vector<int> gapFirst, gapLast;
        gapBounds(alignment, gap, gapFirst, gapLast);
        PrunedGapSearch search(alignment, gapFirst, gapLast, x, refinement);
        SparseList list = search.alignNode(alignment.guideTree.root);
        SparseList& keep = shared[gap];
        for (SparseColumn& column : list) {
            if (column.entries.size() >= 2) keep.push_back(std::move(column));
        }
    });

    // Where each gap's columns go, in positions before the insertion: before the gap's block, or
    // after the last block for the gap after it.
    const int blockCount = alignment.blockCount();
    std::vector<int> insertAt(gapCount, 0);
    int added = 0;
    for (int gap = 0; gap < gapCount; ++gap) {
        if (gap < blockCount) {
            insertAt[gap] = alignment.blocks[gap].first;
        } else if (gap > 0) {
            insertAt[gap] = alignment.blocks[gap - 1].last + 1;
        }
        added += static_cast<int>(shared[gap].size());
    }
    if (added == 0) return;

    std::vector<AlignedBlock> blocks;
    blocks.reserve(static_cast<size_t>(blockCount) + added);
    int shift = 0;
    for (int gap = 0; gap < gapCount; ++gap) {
        for (size_t c = 0; c < shared[gap].size(); ++c) {
            const int p = insertAt[gap] + shift + static_cast<int>(c);
            blocks.push_back(AlignedBlock{p, p});
        }
        shift += static_cast<int>(shared[gap].size());
        if (gap < blockCount) {
            blocks.push_back(AlignedBlock{alignment.blocks[gap].first + shift, alignment.blocks[gap].last + shift});
        }
    }

    // Every row gets the new cells as absent ones first; the columns then fill in their residues.
    const int positions = alignment.positionCount;
    for (int j = 0; j < members; ++j) {
        const std::vector<AlignedResidue>& old = alignment.rows[j].cells;
        std::vector<AlignedResidue> cells;
        cells.reserve(static_cast<size_t>(positions) + added);
        int from = 0;
        for (int gap = 0; gap < gapCount; ++gap) {
            if (shared[gap].empty()) continue;
            cells.insert(cells.end(), old.begin() + from, old.begin() + insertAt[gap]);
            from = insertAt[gap];
            AlignedResidue absent;
            absent.present = 0;
            cells.insert(cells.end(), shared[gap].size(), absent);
        }
        cells.insert(cells.end(), old.begin() + from, old.end());
        alignment.rows[j].cells = std::move(cells);
    }
    shift = 0;
    for (int gap = 0; gap < gapCount; ++gap) {
        for (size_t c = 0; c < shared[gap].size(); ++c) {
            const int p = insertAt[gap] + shift + static_cast<int>(c);
            for (const ColumnEntry& entry : shared[gap][c].entries) {
                alignment.rows[entry.member].cells[p] = alignment.members[entry.member]->residues[entry.residue];
            }
        }
        shift += static_cast<int>(shared[gap].size());
    }
    alignment.blocks = std::move(blocks);
    alignment.positionCount = positions + added;
}

}  // namespace

GapColumnList alignGapResidues(const MultipleAlignment& alignment, const std::vector<int>& gapFirst,
                               const std::vector<int>& gapLast, int node, double x, GapSearch search,
                               GapRefinement refinement) {
    if (search == GapSearch::Direct) {
        return alignGapResiduesDirect(alignment, gapFirst, gapLast, node, x, refinement);
    }
    PrunedGapSearch pruned(alignment, gapFirst, gapLast, x, refinement);
    return denseColumns(pruned.alignNode(node), alignment.memberCount());
}

void extendWithPartialPositions(MultipleAlignment& alignment, double cutoff, int threadCount, GapSearch search,
                                GapRefinement refinement) {
    if (alignment.memberCount() == 0 || alignment.guideTree.nodes.empty()) return;
    const double x = cutoff - 0.00001;
    if (search == GapSearch::Direct) {
        extendDirect(alignment, x, refinement);
    } else {
        extendPruned(alignment, x, threadCount, refinement);
    }
}

}  // namespace vorn
