// The guide tree in Newick: merges as nested pairs, leaves as the members' display names.
#include "output/newick_tree.hpp"

#include <cstring>

#include "output/result_file.hpp"
#include "output/text_encoding.hpp"
#include "pdb/structure.hpp"

namespace vorn {

namespace {

bool needsQuotes(std::string_view name) {
    if (name.empty()) return true;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || std::strchr("()[]':;,_", c)) return true;
    }
    return false;
}

// Written into a string, which keeps the recursion free of file calls; trees are at most a few
// thousand leaves.
void appendSubtree(std::string& out, const MultipleAlignment& alignment, int nodeIndex, int depth) {
    const std::vector<GuideTreeNode>& nodes = alignment.guideTree.nodes;
    if (nodeIndex < 0 || nodeIndex >= static_cast<int>(nodes.size()) || depth > static_cast<int>(nodes.size())) {
        return;
    }
    const GuideTreeNode& node = nodes[nodeIndex];
    if (node.structureIndex >= 0) {
        for (const AlignedStructure* member : alignment.members) {
            if (member && member->inputIndex == node.structureIndex && member->chain) {
                out += newickLabel(member->chain->displayName);
                return;
            }
        }
        return;
    }
    out += '(';
    appendSubtree(out, alignment, node.firstChild, depth + 1);
    out += ',';
    appendSubtree(out, alignment, node.secondChild, depth + 1);
    out += ')';
}

}  // namespace

std::string newickLabel(std::string_view name) {
    const std::string text = latin1ToUtf8(name);
    if (!needsQuotes(name)) return text;
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += '\'';
        // A line break inside a label would split the tree for line-based tools.
        const unsigned char byte = static_cast<unsigned char>(c);
        quoted += byte < ' ' || byte == 0x7F ? ' ' : c;
    }
    return quoted + "'";
}

int writeNewickTree(const std::string& fileName, const MultipleAlignment& alignment) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::string text;
    appendSubtree(text, alignment, alignment.guideTree.root, 0);
    text += ";\n";
    std::fwrite(text.data(), 1, text.size(), file.get());
    return closeResultFile(file) ? 1 : 0;
}

}  // namespace vorn
