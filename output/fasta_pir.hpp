// The ".fasta" and ".pir" results: one entry per gapped row, gaps written as '-'.
#pragma once

#include <cstdio>

#include "output/gapped_rows.hpp"

namespace vorn {

// ">name" and the row in lines of 60; a row without a name is "Unnamed". 0 when out is null, else 1.
int writeFasta(std::FILE* out, const GappedRows& rows);

// ">P1;name", the name again as description, the row in lines of 60 in groups of 10, "*" and an
// empty line. 0 when out is null, else 1.
int writePir(std::FILE* out, const GappedRows& rows);

}  // namespace vorn
