// EBML's variable-length integers, in which IDs and sizes are stored.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace KvMetaData::Matroska {

/// The bytes as they stand in the file, followed by zeros. An ID keeps its length marker, a size loses it.
using EbmlRawId = std::array<uint8_t, 4>;
using EbmlRawSize = std::array<uint8_t, 8>;

/// A first byte of 0 gives 9, which no reader accepts.
constexpr unsigned EbmlVintLength(uint8_t firstByte) {
    return unsigned(std::countl_zero(firstByte)) + 1;
}

/// All value bits set: the mark of an element whose size is not known.
constexpr uint64_t EbmlUnknownSize(unsigned length) {
    return (uint64_t{1} << (7 * length)) - 1;
}

constexpr int64_t EbmlSignedVintBias(unsigned length) {
    return (int64_t{1} << (7 * length - 1)) - 1;
}

/// The bytes that an unsigned value or an ID takes, at least 1.
constexpr unsigned EbmlByteCount(uint64_t value) {
    return std::max(1u, (unsigned(std::bit_width(value)) + 7) / 8);
}

/// The shortest vint that holds `value` without looking like the unknown size.
constexpr unsigned EbmlSizeVintLength(uint64_t value) {
    unsigned length = 1;
    while (length < sizeof(EbmlRawSize) && value >= EbmlUnknownSize(length)) ++length;
    return length;
}

constexpr uint32_t EbmlReadId(const EbmlRawId& raw) {
    const unsigned length = EbmlVintLength(raw[0]);
    if (length > raw.size()) return 0;
    uint32_t id = 0;
    for (unsigned i = 0; i < length; ++i) id = id << 8 | raw[i];
    return id;
}

constexpr uint64_t EbmlReadSize(const EbmlRawSize& raw) {
    const unsigned length = EbmlVintLength(raw[0]);
    if (length > raw.size()) return 0;
    uint64_t size = 0;
    for (unsigned i = 0; i < length; ++i) size = size << 8 | raw[i];
    return size & EbmlUnknownSize(length);
}

constexpr EbmlRawId EbmlSetId(uint32_t id) {
    EbmlRawId raw{};
    for (unsigned i = EbmlByteCount(id); i-- > 0; id >>= 8) raw[i] = uint8_t(id);
    return raw;
}

/// A value too large for `length` bytes becomes the unknown size.
constexpr EbmlRawSize EbmlEncodeSize(uint64_t value, unsigned length) {
    uint64_t marked = std::min(value, EbmlUnknownSize(length)) | (EbmlUnknownSize(length) + 1);
    EbmlRawSize raw{};
    for (unsigned i = length; i-- > 0; marked >>= 8) raw[i] = uint8_t(marked);
    return raw;
}

constexpr EbmlRawSize EbmlEncodeSize(uint64_t value) {
    return EbmlEncodeSize(value, EbmlSizeVintLength(value));
}

}  // namespace KvMetaData::Matroska
