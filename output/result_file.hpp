// Result files: created for writing in binary mode (every line ends in a single line feed, an
// existing file is replaced) and closed by closeResultFile, or when their owner goes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/file_closer.hpp"

namespace vorn {

using ResultFile = std::unique_ptr<std::FILE, FileCloser>;

// The names of the result files created since the list was last cleared. The job driver clears it
// when a job starts, so that a job that cannot finish can take back the files it wrote.
inline std::vector<std::string>& createdResultFiles() {
    static std::vector<std::string> names;
    return names;
}

// The file created for writing, noted in createdResultFiles(); empty when it cannot be created.
inline ResultFile createResultFile(const std::string& fileName) {
    // Noted first: a file is never created without its name in the list.
    createdResultFiles().push_back(fileName);
    ResultFile file(std::fopen(fileName.c_str(), "wb"));
    if (!file) createdResultFiles().pop_back();
    return file;
}

// Closes the file; false when some of what was written to it did not reach it (a full disk).
inline bool closeResultFile(ResultFile& file) {
    std::FILE* open = file.release();
    if (!open) return false;
    const bool failed = std::ferror(open) != 0;
    return std::fclose(open) == 0 && !failed;
}

}  // namespace vorn
