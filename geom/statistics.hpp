// Core RMSD, the standard normal distribution function and the P-value model.
#pragma once

#include "align/alignment.hpp"

namespace vorn {

// Root mean over positions of the mean squared pairwise distance; stored in coreRmsd and returned.
double alignmentRmsd(MultipleAlignment& alignment);

// P(Z <= z) by adaptive composite Simpson integration; never negative.
double normalCdf(double z);

// normalCdf((coreRmsd - 0.155 positionCount + 1.6018) / 2.13065).
double alignmentPValue(const MultipleAlignment& alignment);

}  // namespace vorn
