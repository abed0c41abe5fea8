// Command scripts for the molecular viewers RasMol (".spt") and Swiss-PdbViewer (".spdbv") that
// colour every member's fully aligned blocks in the member's own colour.
#pragma once

#include <string>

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

// True when every member has a present cell at every position of the block.
bool blockFullyAligned(const MultipleAlignment& alignment, const AlignedBlock& block);

// The member's chain residue indices at the block's first and last positions; false when either
// lies outside the chain.
bool blockResidueRange(const MultipleAlignment& alignment, int member, const AlignedBlock& block, int& first,
                       int& last);

// Ranges of ten blocks per "select" line, one colour per member; 0 when the file cannot be created.
int writeRasmolScript(const std::string& fileName, const MultipleAlignment& alignment);

// Residue numbers of up to 30 blocks per "color" line; 0 when the file cannot be created.
int writeSpdbvScript(const std::string& fileName, const MultipleAlignment& alignment);

}  // namespace vorn
