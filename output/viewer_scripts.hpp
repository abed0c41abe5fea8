// Command scripts for the molecular viewers RasMol (".spt") and Swiss-PdbViewer (".spdbv") that
// colour every member's fully aligned blocks in the member's own colour.
#pragma once

#include <string>

#include "align/alignment.hpp"

namespace vorn {

// Ranges of ten blocks per "select" line, one colour per member; 0 when the file cannot be created.
int writeRasmolScript(const std::string& fileName, const MultipleAlignment& alignment);

// Residue numbers of up to 30 blocks per "color" line; 0 when the file cannot be created.
int writeSpdbvScript(const std::string& fileName, const MultipleAlignment& alignment);

}  // namespace vorn
