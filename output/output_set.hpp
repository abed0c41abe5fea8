// Writes every requested result file but the PDB file, named from one base name, in a fixed order.
#pragma once

#include <string>

#include "align/alignment.hpp"
#include "base/console_log.hpp"

namespace vorn {

// spt, spdbv, txt, fasta, msf, pir, for the bits set in formats; "Can't open %s for writing." for
// each file that cannot be written. False when some file could not be written. Members must be in
// input order.
bool writeOutputSet(const MultipleAlignment& alignment, int formats, const LogTarget& log, int referenceIndex,
                    const std::string& baseName);

}  // namespace vorn
