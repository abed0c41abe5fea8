#include "pdb/input_stream.hpp"

namespace vorn {

// Placeholders until the input stream lands.
void CompressDecoderDeleter::operator()(CompressDecoder*) const {}
void InflateDecoderDeleter::operator()(InflateDecoder*) const {}
InputStream::InputStream() = default;
InputStream::~InputStream() {
    if (file) std::fclose(file);
}
std::unique_ptr<InputStream> inputOpen(const std::string&) { return nullptr; }
std::unique_ptr<InputStream> inputOpenFile(std::FILE* file, int) {
    if (file) std::fclose(file);
    return nullptr;
}
int inputRead(void*, std::size_t, std::size_t, InputStream&) { return -1; }
int inputReadLine(std::string& line, InputStream&) {
    line.clear();
    return 0;
}

}  // namespace vorn
