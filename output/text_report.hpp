// The ".txt" result: the merge order as a bracketed tree, the statistics, the reference structure
// and the alignment in lines of 60 columns, each ending with the number of the last residue shown.
#pragma once

#include <cstdio>
#include <string>

#include "align/alignment.hpp"

namespace vorn {

// Writes the report of an alignment whose members are in input order; 0 when the file cannot be
// created, else 1.
int writeReport(const std::string& fileName, const MultipleAlignment& alignment, int referenceIndex);

// The core size: the number of positions at which every member has a residue.
int reportCoreSize(const MultipleAlignment& alignment);

// Writes the subtree of `node` (a node of alignment.guideTree): a leaf as its member's display name,
// a merge node as "(first, second)".
void writeGuideTree(std::FILE* out, const MultipleAlignment& alignment, const GuideTreeNode& node);

}  // namespace vorn
