// Finds the file for a structure argument: the name itself or a PDB identifier, in the current
// directory, on VORN_SEARCH_PATH and in a local mirror of the PDB archive rooted at VORN_PDB_PATH.
#include "pdb/file_location.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "pdb/cif_reader.hpp"
#include "pdb/pdb_reader.hpp"

namespace vorn {

namespace {

constexpr char SEPARATOR = '/';

// The two search variables, read the first time a search needs them and kept for the process.
struct SearchPathCache {
    bool read = false;
    std::optional<std::string> searchPath;  // VORN_SEARCH_PATH
    std::optional<std::string> pdbPath;     // VORN_PDB_PATH
};

SearchPathCache searchPathCache;

const SearchPathCache& searchPaths() {
    if (!searchPathCache.read) {
        searchPathCache.read = true;
        const char* search = std::getenv("VORN_SEARCH_PATH");
        const char* mirror = std::getenv("VORN_PDB_PATH");
        searchPathCache.searchPath = search ? std::optional<std::string>(search) : std::nullopt;
        searchPathCache.pdbPath = mirror ? std::optional<std::string>(mirror) : std::nullopt;
    }
    return searchPathCache;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    std::string joined = directory;
    joined += SEPARATOR;
    joined += name;
    return joined;
}

// The mirror's two-character subdirectory for a name: characters 5 and 6 of pdb1abc or
// pdb1abc.ent, characters 2 and 3 of 1abc or 1abc.pdb; none for shorter names.
std::optional<std::string> mirrorSubdirectory(const std::string& name) {
    const std::size_t firstDot = name.find('.');
    if (name.size() == 7 || firstDot == 7) return name.substr(4, 2);
    if (name.size() >= 3) return name.substr(1, 2);
    return std::nullopt;
}

bool endsWithIgnoringCase(const std::string& text, const char* ending) {
    const std::string tail(ending);
    if (text.size() < tail.size()) return false;
    const std::size_t offset = text.size() - tail.size();
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const int a = std::tolower(static_cast<unsigned char>(text[offset + i]));
        const int b = std::tolower(static_cast<unsigned char>(tail[i]));
        if (a != b) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<InputStream> findInDirectory(const char* directory, const std::string& name) {
    const std::string base = directory ? joinPath(directory, "") : std::string();
    const std::string candidates[5] = {
        base + name,
        base + name + ".pdb",
        base + name + ".ent",
        base + "pdb" + name + ".ent",
        base + name + ".cif",
    };
    for (const std::string& candidate : candidates) {
        // inputOpen also tries the compressed forms and passes over directories.
        std::unique_ptr<InputStream> stream = inputOpen(candidate);
        if (stream) return stream;
    }
    return nullptr;
}

std::unique_ptr<PdbFile> pdbLoad(const std::string& path, int readSeqres) {
    // The directory ends at the last separator, unless nothing follows it.
    std::optional<std::string> directory;
    std::string name = path;
    const std::size_t lastSeparator = path.rfind(SEPARATOR);
    if (lastSeparator != std::string::npos && lastSeparator + 1 < path.size()) {
        directory = path.substr(0, lastSeparator);
        name = path.substr(lastSeparator + 1);
    }

    std::unique_ptr<InputStream> stream = findInDirectory(directory ? directory->c_str() : nullptr, name);

    const bool relative = !(path.size() >= 1 && path[0] == SEPARATOR) && !(path.size() >= 2 && path[1] == ':');
    if (!stream && relative) {
        const SearchPathCache& paths = searchPaths();
        if (paths.searchPath) {
            const std::string& list = *paths.searchPath;
            std::size_t start = 0;
            while (!stream && start <= list.size()) {
                std::size_t stop = list.find(';', start);
                if (stop == std::string::npos) stop = list.size();
                const std::string entry = list.substr(start, stop - start);
                if (!entry.empty()) {
                    const std::string where = directory ? joinPath(entry, *directory) : entry;
                    stream = findInDirectory(where.c_str(), name);
                }
                start = stop + 1;
            }
        }
        if (!stream && paths.pdbPath) {
            const std::string& root = *paths.pdbPath;
            const std::string where = directory ? joinPath(root, *directory) : root;
            stream = findInDirectory(where.c_str(), name);
            if (!stream) {
                // The mirror's subdirectory comes from the name alone, whatever directory the path had.
                if (const std::optional<std::string> sub = mirrorSubdirectory(name)) {
                    stream = findInDirectory(joinPath(root, *sub).c_str(), name);
                }
            }
        }
    }

    if (name.size() > 5 && (endsWithIgnoringCase(name, ".pdb") || endsWithIgnoringCase(name, ".ent") ||
                            endsWithIgnoringCase(name, ".cif"))) {
        name.resize(name.size() - 4);
    }
    return pdbParseStream(name.c_str(), std::move(stream), readSeqres);
}

std::unique_ptr<PdbFile> pdbParseStream(const char* name, std::unique_ptr<InputStream> stream, int readSeqres) {
    if (!stream) return nullptr;
    // mmCIF is told by its content, whatever the file is called.
    if (cifLooksLikeCif(*stream)) return cifParse(name, std::move(stream), readSeqres);
    return pdbParse(name, std::move(stream), readSeqres);
}

void resetSearchPathCache() {
    searchPathCache = SearchPathCache{};
}

}  // namespace vorn
