// Test data made from the committed mmCIF files.
#pragma once

#include <sstream>
#include <string>

#include "tests/test_support.hpp"

namespace vorn::test {

// tests/data/cif/1hpv.cif with the chain called `from` in its atom records called `to` instead
// (auth_asym_id is the second-last item of the rows gemmi writes).
inline std::string hpvCifWithChainRenamed(const std::string& from, const std::string& to) {
    std::istringstream in(readFile(dataPath("cif/1hpv.cif")));
    std::string text;
    std::string line;
    bool inAtoms = false;
    while (std::getline(in, line)) {
        if (line.starts_with("_atom_site.")) inAtoms = true;
        if (inAtoms && !line.empty() && line[0] != '_' && line[0] != '#') {
            const std::size_t last = line.rfind(' ');
            const std::size_t chain = last == std::string::npos || last == 0 ? std::string::npos : line.rfind(' ', last - 1);
            if (chain != std::string::npos && line.substr(chain + 1, last - chain - 1) == from) {
                line = line.substr(0, chain + 1) + to + line.substr(last);
            }
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace vorn::test
