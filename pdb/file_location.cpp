#include "pdb/file_location.hpp"

namespace vorn {

// Placeholders until file location lands.
std::unique_ptr<PdbFile> pdbLoad(const std::string&, int) { return nullptr; }
std::unique_ptr<InputStream> findInDirectory(const char*, const std::string&) { return nullptr; }
void resetSearchPathCache() {}

}  // namespace vorn
