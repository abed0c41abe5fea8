// The ".msf" result: the alignment in the multiple sequence format, with the date, one "Name:" line
// per member with the row's checksum, and the rows in blocks of 50 columns.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "align/alignment.hpp"

namespace vorn {

// Writes the file with the current local time; 0 when it cannot be created, else 1.
int writeMsf(const std::string& fileName, const MultipleAlignment& alignment);

// The same with the given local time in the header.
int writeMsf(const std::string& fileName, const MultipleAlignment& alignment, const std::tm& localTime);

// The MSF name of every member, without padding: the display name cut to 12 characters when it is
// longer, made unique with ":chain" or ":chain count" suffixes. At most 12 characters each, so a blank
// always follows a name in its 13-character field.
std::vector<std::string> msfNames(const MultipleAlignment& alignment);

// Sum of ((i mod 57) + 1) times the upper-cased character code over all columns i, modulo 10000.
int msfChecksum(const std::string& row);

// "%d-%b-%y %X" in the "C" locale, e.g. 21-Dec-26 02:50:57, whatever the machine's locale.
std::string msfDate(const std::tm& localTime);

}  // namespace vorn
