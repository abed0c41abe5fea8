// Result files: created for writing in binary mode (every line ends in a single line feed, an
// existing file is replaced) and closed when their owner goes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace vorn {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};

using ResultFile = std::unique_ptr<std::FILE, FileCloser>;

// The file created for writing; empty when it cannot be created.
inline ResultFile createResultFile(const std::string& fileName) {
    return ResultFile(std::fopen(fileName.c_str(), "wb"));
}

}  // namespace vorn
