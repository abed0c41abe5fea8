// Writes every requested result file but the PDB file, named from one base name, in a fixed order.
#pragma once

#include <string>

#include "align/alignment.hpp"
#include "base/console_log.hpp"

namespace vorn {

// One warning for each selected format that cannot be used as asked (the HTML report in a build
// without the 3D viewer library; the PyMOL script without the PDB file it loads); called once per job.
void warnAboutFormatNeeds(int formats, const LogTarget& log);

// False when html is among the formats but this build cannot make the page.
bool htmlFormatUsable(int formats);

// spt, spdbv, txt, fasta, msf, pir, html, pml, nwk, for the bits set in formats; "Can't open %s for
// writing." for each file that cannot be written. False when some file could not be written.
// Members must be in input order. The page shows `structureText` (the PDB text of the bent result)
// when given, else the members' chains as they are.
bool writeOutputSet(const MultipleAlignment& alignment, int formats, const LogTarget& log, int referenceIndex,
                    const std::string& baseName, const std::string* structureText = nullptr);

}  // namespace vorn
