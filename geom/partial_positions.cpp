#include "geom/partial_positions.hpp"

#include <algorithm>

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

GapColumnList alignGapResidues(const MultipleAlignment& alignment, const std::vector<int>& gapFirst,
                               const std::vector<int>& gapLast, int node, double x) {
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
    if (tree.firstChild >= 0) listA = alignGapResidues(alignment, gapFirst, gapLast, tree.firstChild, x);
    if (tree.secondChild >= 0) listB = alignGapResidues(alignment, gapFirst, gapLast, tree.secondChild, x);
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
        for (size_t a = 0; a < present.size(); ++a) {
            const int k = present[a];
            mask[k] = 1;
            list = splitAndRealign(alignment, mask, std::move(list), x);
            for (size_t c = a + 1; c < present.size(); ++c) {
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

void extendWithPartialPositions(MultipleAlignment& alignment, double cutoff) {
    const int members = alignment.memberCount();
    if (members == 0 || alignment.guideTree.nodes.empty()) return;
    const double x = cutoff - 0.00001;
    std::vector<int> gapFirst, gapLast;
    for (int i = 0; i <= alignment.blockCount();) {
        gapBounds(alignment, i, gapFirst, gapLast);
        GapColumnList list = alignGapResidues(alignment, gapFirst, gapLast, alignment.guideTree.root, x);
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

}  // namespace vorn
