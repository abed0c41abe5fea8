#include "pdb/inflate.hpp"

namespace vorn {

struct InflateDecoder {
    std::unique_ptr<InputStream> source;
};

void InflateDecoderDeleter::operator()(InflateDecoder* decoder) const {
    std::default_delete<InflateDecoder>()(decoder);
}

bool gzipHeaderAt(const unsigned char*, int) { return false; }

std::unique_ptr<InflateDecoder, InflateDecoderDeleter> inflateDecoderCreate(
    std::unique_ptr<InputStream>) {
    return nullptr;
}

int inflateDecoderFill(InflateDecoder&, InputStream&) { return 0; }

}  // namespace vorn
