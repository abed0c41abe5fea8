#include "pdb/pdb_reader.hpp"

namespace vorn {

// Placeholder until the reader lands.
std::unique_ptr<PdbFile> pdbParse(const char* name, std::unique_ptr<InputStream> stream, int) {
    if (!stream) return nullptr;
    auto file = std::make_unique<PdbFile>();
    file->name = name ? name : "none";
    return file;
}

}  // namespace vorn
