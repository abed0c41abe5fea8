// Result files: created for writing in binary mode (every line ends in a single line feed, an
// existing file is replaced) and closed by closeResultFile, or when their owner goes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "base/file_closer.hpp"

namespace vorn {

using ResultFile = std::unique_ptr<std::FILE, FileCloser>;

// The file created for writing; empty when it cannot be created.
inline ResultFile createResultFile(const std::string& fileName) {
    return ResultFile(std::fopen(fileName.c_str(), "wb"));
}

// Closes the file; false when some of what was written to it did not reach it (a full disk).
inline bool closeResultFile(ResultFile& file) {
    std::FILE* open = file.release();
    if (!open) return false;
    const bool failed = std::ferror(open) != 0;
    return std::fclose(open) == 0 && !failed;
}

}  // namespace vorn
