// The ".html" result: one self-contained page with the superimposed chains in a 3D view, the
// alignment coloured by column, the report's figures, the guide tree, and the PDB and FASTA texts
// to download. Everything it needs is inside the page; it works offline.
#pragma once

#include <string>
#include <string_view>

#include "align/alignment.hpp"

namespace vorn {

// Above this many atoms in all members together, the page holds and shows C-alpha atoms only.
constexpr int HTML_TRACE_ATOM_LIMIT = 60000;

// True when the build embedded the 3D viewer library the page is made with.
bool htmlReportAvailable();

// The page for an alignment whose members are in input order. `structureText` is the PDB text of the
// members as the result's PDB file holds it (rigid or bent); `title` names the result (the base
// name without directory), which also names the downloads; `library` and `licence` are the viewer
// library's script and licence text.
std::string htmlReportPage(const MultipleAlignment& alignment, int referenceIndex, const std::string& title,
                           const std::string& structureText, std::string_view library, std::string_view licence);

// Writes the page with the embedded library; 0 when the file cannot be created or the build has no
// library.
int writeHtmlReport(const std::string& fileName, const MultipleAlignment& alignment, int referenceIndex,
                    const std::string& structureText);

}  // namespace vorn
