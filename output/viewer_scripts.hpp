// Command scripts for the molecular viewers RasMol (".spt") and Swiss-PdbViewer (".spdbv") that
// colour every member's fully aligned blocks in the member's own colour.
#pragma once

#include <string>
#include <vector>

#include "align/alignment.hpp"

namespace vorn {

// The colour of member i is entry i modulo 10: its RasMol name and its red, green and blue values.
struct MemberColour {
    const char* rasmolName;
    int red, green, blue;
};
constexpr int MEMBER_COLOUR_COUNT = 10;
constexpr MemberColour MEMBER_COLOURS[MEMBER_COLOUR_COUNT] = {
    {"red", 255, 0, 0},        {"blue", 0, 0, 255},      {"green", 0, 255, 0},        {"purple", 160, 32, 240},
    {"cyan", 0, 255, 255},     {"orange", 255, 165, 0},  {"yellow", 255, 255, 0},     {"greenblue", 46, 139, 87},
    {"magenta", 255, 0, 255},  {"[255,171,187]", 255, 171, 187},
};

// One member's residues in one fully aligned block: chain residue indices, both inclusive.
struct ResidueSpan {
    int first = 0;
    int last = 0;
};

// What every viewer script colours of one member: its chain (borrowed; null when the member has
// none) and its spans of the fully aligned blocks, in block order.
struct ColouredMember {
    const PdbChain* chain = nullptr;
    std::vector<ResidueSpan> spans;
};

// One entry per member that has a row, in member order. A block is fully aligned when every member
// has a present cell at every position of it; a member whose cells there name no residue of its
// chain gets no span for that block.
std::vector<ColouredMember> colouredMembers(const MultipleAlignment& alignment);

// Ranges of ten blocks per "select" line, one colour per member; 0 when the file cannot be created.
int writeRasmolScript(const std::string& fileName, const MultipleAlignment& alignment);

// Residue numbers of up to 30 blocks per "color" line; 0 when the file cannot be created.
int writeSpdbvScript(const std::string& fileName, const MultipleAlignment& alignment);

}  // namespace vorn
