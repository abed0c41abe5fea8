// The ".nwk" result: the guide tree of the report in Newick.
#pragma once

#include <string>
#include <string_view>

#include "align/alignment.hpp"

namespace vorn {

// A leaf label: the name as UTF-8, in single quotes (a quote doubled, control characters as
// blanks) when it is empty or holds a blank, a control character or one of ( ) [ ] ' : ; , _ (an
// unquoted '_' reads as a blank).
std::string newickLabel(std::string_view name);

// The tree from its root, leaves named by the members' display names, ending in ";" and a line feed;
// 0 when the file cannot be created.
int writeNewickTree(const std::string& fileName, const MultipleAlignment& alignment);

}  // namespace vorn
