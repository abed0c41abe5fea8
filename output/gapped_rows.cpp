// Gapped alignment rows: every residue of every member placed once, in residue order, with the
// unaligned residues before each block given columns of their own, then moved into canonical order.
#include "output/gapped_rows.hpp"

#include <algorithm>
#include <cstddef>

#include "pdb/structure.hpp"

namespace vorn {

namespace {

bool isGap(char c) { return c == '-' || c == '.' || c == ' '; }

// Builds the rows column by column; cursor[m] is member m's next residue still to be placed.
class RowBuilder {
public:
    explicit RowBuilder(const MultipleAlignment& alignment)
        : alignment_(alignment), cursor_(alignment.members.size(), 0) {}

    GappedRows build() {
        const int memberCount = alignment_.memberCount();
        GappedRows result;
        result.rows.resize(memberCount);
        // Every column shows at least one residue, so the residue total bounds the row length.
        std::size_t capacity = 0;
        for (int m = 0; m < memberCount; ++m) capacity += residuesOf(m).size();
        capacity = (capacity + 15) / 16 * 16;
        for (int m = 0; m < memberCount; ++m) {
            const AlignedStructure* member = alignment_.members[m];
            if (member && member->chain) result.rows[m].name = member->chain->displayName;
            result.rows[m].text.reserve(capacity);
        }
        rows_ = &result.rows;

        for (const AlignedBlock& block : alignment_.blocks) {
            const int first = std::max(block.first, 0);
            const int last = std::min(block.last, alignment_.positionCount - 1);
            if (first > last) continue;
            for (int k = 0; k < memberCount; ++k) {
                const AlignedResidue* cell = firstPresentCell(k, first, last);
                if (!cell) continue;
                while (cursor_[k] < cell->residueIndex && cursor_[k] < residueTotal(k)) appendResidueColumn(k);
            }
            for (int p = first; p <= last; ++p) appendBlockColumn(p);
        }
        for (int d = 0; d < memberCount; ++d) {
            while (cursor_[d] < residueTotal(d)) appendResidueColumn(d);
        }
        rows_ = nullptr;
        compactGappedRows(result);
        return result;
    }

private:
    const std::vector<AlignedResidue>& residuesOf(int m) const {
        static const std::vector<AlignedResidue> none;
        const AlignedStructure* member = alignment_.members[m];
        return member ? member->residues : none;
    }
    int residueTotal(int m) const { return static_cast<int>(residuesOf(m).size()); }

    const AlignedResidue* cellAt(int m, int position) const {
        if (m >= static_cast<int>(alignment_.rows.size())) return nullptr;
        const std::vector<AlignedResidue>& cells = alignment_.rows[m].cells;
        return position < static_cast<int>(cells.size()) ? &cells[position] : nullptr;
    }

    const AlignedResidue* firstPresentCell(int m, int first, int last) const {
        for (int p = first; p <= last; ++p) {
            const AlignedResidue* cell = cellAt(m, p);
            if (cell && cell->present) return cell;
        }
        return nullptr;
    }

    // A column in which only member k shows a residue: its next one.
    void appendResidueColumn(int k) {
        const int memberCount = static_cast<int>(rows_->size());
        for (int m = 0; m < memberCount; ++m) {
            (*rows_)[m].text.push_back(m == k ? residuesOf(k)[cursor_[k]].letter : '-');
        }
        ++cursor_[k];
    }

    void appendBlockColumn(int position) {
        const int memberCount = static_cast<int>(rows_->size());
        for (int m = 0; m < memberCount; ++m) {
            const AlignedResidue* cell = cellAt(m, position);
            char c = '-';
            if (cell && cell->present) {
                // A malformed alignment may claim more residues than the member has; the cell's
                // own letter then stands in rather than reading past the residue list.
                c = cursor_[m] < residueTotal(m) ? residuesOf(m)[cursor_[m]++].letter : cell->letter;
            }
            (*rows_)[m].text.push_back(c);
        }
    }

    const MultipleAlignment& alignment_;
    std::vector<int> cursor_;
    std::vector<GappedRow>* rows_ = nullptr;
};

}  // namespace

GappedRows buildGappedRows(const MultipleAlignment& alignment) {
    return RowBuilder(alignment).build();
}

// Column i moves left while the first row that shows something in columns j-1 and j has its gap
// at j-1 and no row has letters in both; the order of residues within a row never changes.
void compactGappedRows(GappedRows& rows) {
    int length = rows.length();
    for (const GappedRow& row : rows.rows) length = std::min(length, row.length());
    for (int i = 1; i < length; ++i) {
        for (int j = i; j > 0; --j) {
            const GappedRow* leading = nullptr;
            bool clash = false;
            for (const GappedRow& row : rows.rows) {
                const bool leftGap = isGap(row.text[j - 1]);
                const bool rightGap = isGap(row.text[j]);
                if (!leading && !(leftGap && rightGap)) leading = &row;
                if (!leftGap && !rightGap) {
                    clash = true;
                    break;
                }
            }
            if (clash || !leading || !isGap(leading->text[j - 1])) break;
            for (GappedRow& row : rows.rows) std::swap(row.text[j - 1], row.text[j]);
        }
    }
}

}  // namespace vorn
