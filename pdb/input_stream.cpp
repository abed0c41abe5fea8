// The buffered input stream: refill with a kept window, item reads, the line reader, and the opening
// sequence that recognises and unwraps compressed content.
#include "pdb/input_stream.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstring>

#include "pdb/inflate.hpp"
#include "pdb/unlzw.hpp"

namespace vorn {

namespace {

// gzipHeaderAt needs at least this many bytes. A stream that holds fewer is handed on as plain
// data or refused, without a header test.
constexpr int PEEK_SIZE = 10;
// A gzip file that decodes to itself would otherwise be unwrapped without end.
constexpr int MAX_NESTING = 16;

bool isDirectory(std::FILE* file) {
    // Asks about the open handle rather than the path, so the answer concerns the very file that
    // will be read. A failed fstat counts as "not a directory".
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads the first PEEK_SIZE bytes and steps back over them; false when fewer exist.
bool peek(InputStream& stream, unsigned char* head) {
    // One item of PEEK_SIZE bytes, so a short first read cannot consume part of it.
    if (inputRead(head, PEEK_SIZE, 1, stream) != 1) return false;
    // Stepping back works because a whole item is copied from one contiguous stretch of the
    // buffer, so its bytes still lie just before pos.
    stream.pos -= PEEK_SIZE;
    return true;
}

std::unique_ptr<InputStream> makeStream() {
    return std::make_unique<InputStream>();
}

}  // namespace

InputStream::InputStream() : buffer(std::make_unique<unsigned char[]>(INPUT_BUFFER_SIZE)) {}

InputStream::~InputStream() {
    if (file) std::fclose(file);
}

int inputRefill(InputStream& stream) {
    unsigned char* buffer = stream.buffer.get();
    const int unread = stream.end - stream.pos;
    // The unread bytes alone cover what must be kept, so everything before pos is dropped. With
    // keep 0 and all bytes read, pos and end both become 0 and the whole buffer is free.
    if (stream.keep <= unread) {
        if (unread > 0 && stream.pos > 0) std::memmove(buffer, buffer + stream.pos, unread);
        stream.pos = 0;
        stream.end = unread;
    } else if (stream.end > stream.keep) {
        // Fewer bytes are unread than must be kept, so consumed bytes stay too, as history for the
        // decoder. With keep 32768 and pos and end at 131072, the shift is 98304 and both end up
        // at 32768. If end does not exceed keep, nothing moves.
        const int shift = stream.end - stream.keep;
        std::memmove(buffer, buffer + shift, stream.keep);
        stream.pos -= shift;
        stream.end = stream.keep;
    }
    const int before = stream.end;
    if (stream.file) {
        const std::size_t got =
            std::fread(buffer + stream.end, 1, INPUT_BUFFER_SIZE - stream.end, stream.file);
        stream.end += static_cast<int>(got);
    } else if (stream.inflateDecoder) {
        inflateDecoderFill(*stream.inflateDecoder, stream);
    } else if (stream.compressDecoder) {
        compressDecoderFill(*stream.compressDecoder, stream);
    }
    return stream.end - before;
}

int inputRead(void* dest, std::size_t size, std::size_t count, InputStream& stream) {
    if (size == 0 || count == 0) return 0;
    if (count > static_cast<std::size_t>(INT_MAX)) count = INT_MAX;
    auto* out = static_cast<unsigned char*>(dest);
    std::size_t done = 0;
    while (done < count) {
        const auto unread = static_cast<std::size_t>(stream.end - stream.pos);
        // A refill moves the partial item to the front and appends to it, so an item split between
        // two fills is copied whole. At the end of the data an incomplete item stays unread.
        if (unread < size) {
            // An item larger than the buffer can never be whole in it.
            if (size > static_cast<std::size_t>(INPUT_BUFFER_SIZE) || inputRefill(stream) == 0) break;
            continue;
        }
        std::size_t items = unread / size;
        if (items > count - done) items = count - done;
        std::memcpy(out + done * size, stream.buffer.get() + stream.pos, items * size);
        stream.pos += static_cast<int>(items * size);
        done += items;
    }
    return done > 0 ? static_cast<int>(done) : -1;
}

int inputReadLine(std::string& line, InputStream& stream) {
    line.clear();
    // The flag is never cleared here, so after one overlong line each later call reports the end
    // as well.
    if (stream.lineTooLong) return 0;
    for (;;) {
        if (stream.pos >= stream.end && inputRefill(stream) == 0) break;
        const unsigned char* buffer = stream.buffer.get();
        const unsigned char* p = buffer + stream.pos;
        const unsigned char* const stop = buffer + stream.end;
        // Line ends are skipped only while the line has no text, which drops empty lines and the
        // LF left over from a CR LF pair. Once text has been gathered before a refill, a leading
        // line end must finish that line instead.
        if (line.empty()) {
            while (p < stop && (*p == '\n' || *p == '\r')) ++p;
        }
        const unsigned char* q = p;
        while (q < stop && *q != '\n' && *q != '\r') ++q;
        // Tested before the append, so `line` never grows past the limit; a line of exactly
        // INPUT_LINE_LIMIT bytes still passes.
        if (line.size() + static_cast<std::size_t>(q - p) > static_cast<std::size_t>(INPUT_LINE_LIMIT)) {
            stream.pos = static_cast<int>(q - buffer);
            stream.lineTooLong = true;
            line.clear();
            return 0;
        }
        line.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
        if (q < stop) {
            stream.pos = static_cast<int>(q - buffer) + 1;  // the line end is consumed, not stored
            if (!line.empty()) break;
        } else {
            // The piece gathered so far stays in `line` while the loop refills. If nothing more
            // comes, it is returned as the last line, without needing a line end.
            stream.pos = static_cast<int>(q - buffer);
        }
    }
    return static_cast<int>(line.size());
}

std::unique_ptr<InputStream> inputOpenFile(std::FILE* file, int kind) {
    if (!file) return nullptr;
    std::unique_ptr<InputStream> stream = makeStream();
    // The stream owns the file from here on, so each null return below also closes it.
    stream->file = file;
    unsigned char head[PEEK_SIZE];
    if (!peek(*stream, head)) return kind == 0 ? std::move(stream) : nullptr;
    for (int depth = 0; depth < MAX_NESTING; ++depth) {
        std::unique_ptr<InputStream> decoded;
        if ((kind == 0 || kind == 1) && compressHeaderAt(head, PEEK_SIZE)) {
            // The peek stepped back over the header, so the decoder receives its source from the
            // first byte.
            auto decoder = compressDecoderCreate(std::move(stream));
            if (!decoder) return nullptr;
            decoded = makeStream();
            decoded->compressDecoder = std::move(decoder);
        } else if ((kind == 0 || kind == 2) && gzipHeaderAt(head, PEEK_SIZE)) {
            auto decoder = inflateDecoderCreate(std::move(stream));
            if (!decoder) return nullptr;
            decoded = makeStream();
            decoded->inflateDecoder = std::move(decoder);
        } else {
            return kind == 0 ? std::move(stream) : nullptr;
        }
        // Decoded content shorter than the peek cannot be tested for another layer and is returned
        // as it is, whatever kind was asked for.
        if (!peek(*decoded, head)) return decoded;
        stream = std::move(decoded);
        // The requested kind binds the outermost layer only; what lies inside may be plain or
        // compressed either way.
        kind = 0;
    }
    return stream;
}

std::unique_ptr<InputStream> inputOpen(const std::string& name) {
    struct Attempt {
        const char* suffix;
        int kind;
    };
    for (const Attempt attempt : {Attempt{"", 0}, Attempt{".Z", 1}, Attempt{".gz", 2}}) {
        const std::string path = name + attempt.suffix;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) continue;
        // A directory opens on some systems and would read as an empty file.
        if (isDirectory(file)) {
            std::fclose(file);
            continue;
        }
        // Ownership of the file passes on here, so a refusal needs no fclose and the loop simply
        // tries the next suffix.
        std::unique_ptr<InputStream> stream = inputOpenFile(file, attempt.kind);
        if (stream) return stream;
    }
    return nullptr;
}

}  // namespace vorn
