// The alignment as one text line per member: residue letters and '-' gaps, every residue of every
// member placed once and in order, all lines of equal length.
#pragma once

#include <string>
#include <vector>

#include "align/alignment.hpp"

namespace vorn {

struct GappedRow {
    std::string name;  // copy of the member chain's displayName; empty when the member has none
    std::string text;  // residue letters and '-'

    int length() const { return static_cast<int>(text.size()); }
};

// One row per member, in the alignment's member order.
struct GappedRows {
    std::vector<GappedRow> rows;

    int count() const { return static_cast<int>(rows.size()); }
    int length() const { return rows.empty() ? 0 : rows[0].length(); }
};

// The rows of the alignment, unaligned residues placed before each block member after member, then
// compacted by compactGappedRows.
GappedRows buildGappedRows(const MultipleAlignment& alignment);

// Moves every column left past columns it does not clash with, in place (see the .cpp for the rule).
void compactGappedRows(GappedRows& rows);

}  // namespace vorn
