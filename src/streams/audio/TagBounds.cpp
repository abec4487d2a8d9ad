#include "streams/audio/TagBounds.h"

namespace KvMetaData {

std::optional<uint32_t> Id3v2BytesBehindHeader(Bytes header) {
    constexpr uint8_t kFooterFlag = 0x10;
    if (header.size() < kId3v2HeaderSize || !StartsWith(header, "ID3")) return std::nullopt;
    uint32_t size = 0;
    for (const uint8_t byte : header.subspan(6, 4)) size = size << 7 | (byte & 0x7F);
    return size + (header[5] & kFooterFlag ? kId3v2HeaderSize : 0);
}

}  // namespace KvMetaData
