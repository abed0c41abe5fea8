// The text report of one alignment.
#include "output/text_report.hpp"

#include <algorithm>

#include "output/gapped_rows.hpp"
#include "output/result_file.hpp"
#include "pdb/structure.hpp"

namespace vorn {

namespace {

constexpr int REPORT_LINE_COLUMNS = 60;

const std::string& memberName(const AlignedStructure* member) {
    // The function returns a reference, so the empty name needs static storage to outlive the
    // call.
    static const std::string none;
    return member && member->chain ? member->chain->displayName : none;
}


void writeAlignmentLines(std::FILE* out, const MultipleAlignment& alignment) {
    const GappedRows rows = buildGappedRows(alignment);
    int nameWidth = 0;
    // The longest name sets the width of the name column, so that all rows start their residues in
    // the same column. The width is counted in bytes.
    for (const AlignedStructure* member : alignment.members) {
        nameWidth = std::max(nameWidth, static_cast<int>(memberName(member).size()));
    }
    const int length = rows.length();
    // Residues each row has shown so far, counted from the start of the alignment.
    std::vector<int> shown(rows.count(), 0);
    // Every pass writes one group of rows and a blank line. With 130 columns the groups cover 0 to
    // 59, 60 to 119 and 120 to 129.
    for (int start = 0; start < length; start += REPORT_LINE_COLUMNS) {
        const int end = std::min(start + REPORT_LINE_COLUMNS, length);
        for (int m = 0; m < rows.count(); ++m) {
            // Row m and member m are paired by index alone, so rows and members must be in the
            // same order.
            const std::string& text = rows.rows[m].text;
            std::fprintf(out, "%-*s   ", nameWidth, memberName(alignment.members[m]).c_str());
            // The slice has no terminating null of its own, so it is written by length.
            std::fwrite(text.data() + start, 1, end - start, out);
            shown[m] += static_cast<int>(std::count_if(text.begin() + start, text.begin() + end,
                                                        [](char c) { return c != '-'; }));
            // The count of residues shown becomes the index of the last one, which holds as long
            // as the row leaves out no residue of the chain. If the first 60 columns hold 12 gaps,
            // 48 residues are shown and residues[47] is named. A row with only gaps so far names
            // the chain's first residue.
            const int k = shown[m] > 0 ? shown[m] - 1 : 0;
            const PdbChain* chain = alignment.members[m] ? alignment.members[m]->chain : nullptr;
            if (chain && k < chain->residueCount()) {
                const PdbResidue& residue = chain->residues[k];
                // A null insertion code is printed as a blank, which keeps the columns aligned and
                // null bytes out of the text.
                const char insertion = residue.insertionCode ? residue.insertionCode : ' ';
                // blank, number in 5 columns, insertion code, blank, "(chain id)"
                std::fprintf(out, " %5i%c (%c)\n", residue.number, insertion, chain->chainId);
            } else {
                std::fputc('\n', out);
            }
        }
        std::fputc('\n', out);
    }
}

}  // namespace

void writeGuideTree(std::FILE* out, const MultipleAlignment& alignment, const GuideTreeNode& node) {
    // A node with a structure index is a leaf. If no member has that index nothing is written, but
    // the parent still writes its brackets and comma.
    if (node.structureIndex >= 0) {
        for (const AlignedStructure* member : alignment.members) {
            if (member && member->inputIndex == node.structureIndex) {
                std::fprintf(out, "%s", memberName(member).c_str());
                return;
            }
        }
        return;
    }
    const std::vector<GuideTreeNode>& nodes = alignment.guideTree.nodes;
    // A child index outside the node list is skipped, so a merge node lacking its second child
    // reads "(A, )". The recursion ends only if no node is its own descendant.
    const auto writeChild = [&](int child) {
        if (child >= 0 && child < static_cast<int>(nodes.size())) writeGuideTree(out, alignment, nodes[child]);
    };
    std::fputs("(", out);
    writeChild(node.firstChild);
    std::fputs(", ", out);
    writeChild(node.secondChild);
    std::fputs(")", out);
}

int writeReport(const std::string& fileName, const MultipleAlignment& alignment, int referenceIndex) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::FILE* out = file.get();

    const GuideTree& tree = alignment.guideTree;
    // Without a valid root the tree is left out but its line feed is still written, so the
    // statistics start on the second line either way.
    if (tree.root >= 0 && tree.root < tree.nodeCount()) writeGuideTree(out, alignment, tree.nodes[tree.root]);
    std::fputs("\n", out);

    std::fprintf(out, "Core Residues: %i\n", reportCoreSize(alignment));
    std::fprintf(out, "Core RMSD: %0.3lf\n", alignment.coreRmsd);
    std::fprintf(out, "Raw Score: %0.3lf\n", alignment.score);
    // The P-value is reported for pairs only, and a negative value leaves the line out.
    if (alignment.memberCount() == 2 && alignment.pValue >= 0) {
        // Four decimals would show small values as zero, so those below 0.01 use exponent form:
        // 0.0234 stays 0.0234, while 0.00001234 becomes 1.2340e-05.
        if (alignment.pValue >= 0.01) {
            std::fprintf(out, "P-value: %0.4lf\n", alignment.pValue);
        } else {
            std::fprintf(out, "P-value: %0.4e\n", alignment.pValue);
        }
    }
    // An index out of range is tolerated and gives an empty reference name.
    const AlignedStructure* reference = referenceIndex >= 0 && referenceIndex < alignment.memberCount()
                                            ? alignment.members[referenceIndex]
                                            : nullptr;
    std::fprintf(out, "Reference structure: %s\n\n", memberName(reference).c_str());

    writeAlignmentLines(out, alignment);
    // Output is buffered, so a full disk may show only on closing; the result is 0 then as well.
    return closeResultFile(file) ? 1 : 0;
}

int reportCoreSize(const MultipleAlignment& alignment) {
    int core = 0;
    for (int p = 0; p < alignment.positionCount; ++p) {
        bool everyMember = true;
        for (const AlignmentRow& row : alignment.rows) {
            // A row shorter than positionCount counts as having no residue at the missing
            // positions, which also keeps the cell access in range.
            if (p >= static_cast<int>(row.cells.size()) || !row.cells[p].present) {
                everyMember = false;
                break;
            }
        }
        if (everyMember) ++core;
    }
    return core;
}

}  // namespace vorn
