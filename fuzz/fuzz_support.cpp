#include "fuzz/fuzz_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "pdb/file_location.hpp"
#include "pdb/input_stream.hpp"
#include "tests/test_support.hpp"

namespace vorn::fuzz {

std::FILE* memoryFile(const std::uint8_t* data, std::size_t size) {
    // fmemopen refuses a buffer of no bytes; a stream over one byte, already consumed, is empty.
    static char empty[1];
    if (size == 0) {
        std::FILE* file = fmemopen(empty, 1, "rb");
        if (file) std::fgetc(file);
        return file;
    }
    // Opened for reading only: the buffer is never written.
    return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

std::unique_ptr<PdbFile> loadStructure(const std::uint8_t* data, std::size_t size, const char* name, int readSeqres) {
    return pdbParseStream(name, inputOpenFile(memoryFile(data, size), 0), readSeqres);
}

const std::string& scratchDirectory() {
    static const test::TempDir directory;
    if (directory.path().empty()) fail("cannot create a temporary directory");
    return directory.path();
}

void silenceStandardOutput() {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    dup2(null, 1);
    close(null);
}

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz property broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace vorn::fuzz
