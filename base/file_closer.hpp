// Owned C files: std::unique_ptr<std::FILE, FileCloser> closes its file when its owner goes.
#pragma once

#include <cstdio>

namespace vorn {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};

}  // namespace vorn
