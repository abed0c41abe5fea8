#include "pdb/unlzw.hpp"

namespace vorn {

struct CompressDecoder {
    std::unique_ptr<InputStream> source;
};

void CompressDecoderDeleter::operator()(CompressDecoder* decoder) const {
    std::default_delete<CompressDecoder>()(decoder);
}

bool compressHeaderAt(const unsigned char*, int) { return false; }

std::unique_ptr<CompressDecoder, CompressDecoderDeleter> compressDecoderCreate(
    std::unique_ptr<InputStream>) {
    return nullptr;
}

int compressDecoderFill(CompressDecoder&, InputStream&) { return 0; }

}  // namespace vorn
