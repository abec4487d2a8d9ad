// Writes down ID3v2 tags for the tests, without the code under test.
#pragma once

#include "support/Builders.h"

namespace KvMetaData::Testing {

// Spreads the size over four bytes of seven bits, highest first, so no byte has its top bit set:
// 300 becomes 00 00 02 2C. Bits from 2^28 up are dropped.
inline ByteVector SyncSafe(size_t size) {
    return ByteWriter().U8(size >> 21 & 0x7F).U8(size >> 14 & 0x7F).U8(size >> 7 & 0x7F).U8(size & 0x7F).Take();
}

// The id must be three characters long, as nothing here pads or checks it.
inline ByteVector Frame22(std::string_view id, std::string_view payload) {
    return ByteWriter().Text(id).U24Be(payload.size()).Text(payload).Take();
}

inline ByteVector Frame23(std::string_view id, std::string_view payload, uint16_t flags = 0) {
    return ByteWriter().Text(id).U32Be(payload.size()).U16Be(flags).Text(payload).Take();
}

// Differs from Frame23 in the size alone, which shows from 128 bytes up: 200 is written as 00 00
// 01 48.
inline ByteVector Frame24(std::string_view id, std::string_view payload, uint16_t flags = 0) {
    return ByteWriter().Text(id).Put(SyncSafe(payload.size())).U16Be(flags).Text(payload).Take();
}

/// With a footer when the flags announce one.
inline ByteVector Id3Tag(uint8_t version, std::initializer_list<Bytes> frames, uint8_t flags = 0) {
    // The size in the header counts the frames, not the header or the footer.
    const ByteVector area = Join(frames);
    const ByteVector fields = ByteWriter().U8(version).U8(0).U8(flags).Put(SyncSafe(area.size())).Take();
    return Join({Raw("ID3"), fields, area, flags & 0x10 ? Join({Raw("3DI"), fields}) : ByteVector()});
}

}  // namespace KvMetaData::Testing
