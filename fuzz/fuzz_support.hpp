// Helpers shared by the fuzz targets: bytes as a FILE*, a private temporary directory, silenced
// standard output, and the abort that reports a broken property to the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pdb/structure.hpp"

namespace vorn::fuzz {

// A read-only FILE* over the bytes (which must outlive it); an empty input reads as an empty file.
std::FILE* memoryFile(const std::uint8_t* data, std::size_t size);

// The bytes through the input stream, the recognition of compressed content and the choice of the
// reader by content, as a structure file given on the command line is read; `name` names the file.
std::unique_ptr<PdbFile> loadStructure(const std::uint8_t* data, std::size_t size, const char* name, int readSeqres);

// A directory of this process's own, created on first use and removed with its contents at exit.
const std::string& scratchDirectory();

// Sends standard output to /dev/null: the targets run the program's own code, which logs there.
void silenceStandardOutput();

// Reports a broken property: the message on standard error, then abort(), which the fuzzer records
// as a finding together with the input.
[[noreturn]] void fail(const char* what, const std::string& detail = "");

}  // namespace vorn::fuzz
