// Writes every requested result file but the PDB file, named from one base name, in a fixed order.
#pragma once

#include <string>

#include "align/alignment.hpp"
#include "base/console_log.hpp"

namespace vorn {

// One warning for each selected format that cannot be used as asked (the PyMOL script without the
// PDB file it loads); called once per job.
void warnAboutFormatNeeds(int formats, const LogTarget& log);

// spt, spdbv, txt, fasta, msf, pir, pml, nwk, for the bits set in formats; "Can't open %s for
// writing." for each file that cannot be written. False when some file could not be written.
// Members must be in input order.
bool writeOutputSet(const MultipleAlignment& alignment, int formats, const LogTarget& log, int referenceIndex,
                    const std::string& baseName);

}  // namespace vorn
