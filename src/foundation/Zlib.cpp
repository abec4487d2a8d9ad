/*
 * Wraps zlib for buffers that are wholly in memory.
 */
#include "foundation/Zlib.h"

#define ZLIB_CONST
#include <zlib.h>

#include <memory>

#include "base/Numbers.h"

namespace KvMetaData {

std::optional<ByteVector> Inflate(Bytes compressed, size_t limit) {
    z_stream stream{.next_in = compressed.data(), .avail_in = Saturate<uInt>(compressed.size())};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    // Frees zlib's state on every way out, also when the data are damaged.
    const std::unique_ptr<z_stream, decltype(&inflateEnd)> ending(&stream, inflateEnd);

    ByteVector bytes;
    std::array<uint8_t, 16 * KiB> piece;
    for (int status = Z_OK; status != Z_STREAM_END;) {
        stream.next_out = piece.data();
        stream.avail_out = uInt(piece.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // When the input ends early, inflate reports Z_BUF_ERROR, which ends the loop as a
        // failure. The limit is checked before the piece is appended, so the result never exceeds
        // it.
        if ((status != Z_OK && status != Z_STREAM_END) || stream.total_out > limit) return std::nullopt;
        Append(bytes, Slice(piece, 0, piece.size() - stream.avail_out));
    }
    return bytes;
}

ByteVector Deflate(Bytes bytes) {
    uLongf size = compressBound(bytes.size());
    ByteVector compressed(size);
    if (compress(compressed.data(), &size, bytes.data(), bytes.size()) != Z_OK) throw std::bad_alloc();
    compressed.resize(size);
    return compressed;
}

uint32_t Crc32(Bytes bytes, uint32_t crc) {
    // For a null pointer zlib returns its start value and would lose the earlier result.
    return bytes.empty() ? crc : uint32_t(crc32_z(crc, bytes.data(), bytes.size()));
}

}  // namespace KvMetaData
