/*
 * Decodes EBML element headers and values from an EbmlReader, and sets values for elements that
 * are to be written. A header comes first: it fills in the data size and leaves the reader at the
 * data, which is where the value readers and the skip start. The integer, float and UID readers
 * check that size before they take a byte, so a rejected element reads as zero and the reader
 * stays at its data. The setters keep value and data size in step.
 */
#include "matroska/ebml/Element.h"

#include <bit>

namespace KvMetaData::Matroska {
namespace {

constexpr uint64_t kSegmentUidSize = 16;

// The first byte tells the length of the whole vint, so it is read alone and checked against the
// array before the rest is stored.
template <size_t MaxLength>
bool ReadRawVint(std::array<uint8_t, MaxLength>& raw, EbmlReader& reader) {
    if (reader.BytesLeft() == 0) return false;
    // Also zeroes the bytes behind the first, so a short vint leaves nothing old in the array.
    raw = {reader.ReadByte()};
    const unsigned length = EbmlVintLength(raw[0]);
    if (length > MaxLength) return false;
    for (unsigned i = 1; i < length; ++i) raw[i] = reader.ReadByte();
    return true;
}

uint64_t ReadBigEndian(EbmlReader& reader, uint64_t size) {
    uint64_t value = 0;
    while (size-- > 0) value = value << 8 | reader.ReadByte();
    return value;
}

bool HasIntegerSize(const EbmlElementHead& head) {
    return head.dataSize >= 1 && head.dataSize <= sizeof(uint64_t);
}

}  // namespace

bool EbmlReadRawId(EbmlRawId& raw, EbmlReader& reader) {
    return ReadRawVint(raw, reader);
}

bool EbmlReadRawSize(EbmlRawSize& raw, EbmlReader& reader) {
    return ReadRawVint(raw, reader);
}

// The head changes only when both ID and size could be read; the reader has moved even on failure.
bool EbmlReadElementHeader(EbmlElementHead& head, EbmlReader& reader) {
    const uint64_t position = reader.GetPosition();
    EbmlRawId rawId;
    EbmlRawSize rawSize;
    if (!ReadRawVint(rawId, reader) || !ReadRawVint(rawSize, reader)) return false;
    head.position = position;
    head.id = EbmlReadId(rawId);
    head.idLength = uint8_t(EbmlVintLength(rawId[0]));
    head.dataSize = EbmlReadSize(rawSize);
    head.sizeLength = uint8_t(EbmlVintLength(rawSize[0]));
    return true;
}

bool EbmlSkipElement(const EbmlElementHead& head, EbmlReader& reader) {
    reader.SetPosition(reader.GetPosition() + head.dataSize);
    return true;
}

bool EbmlReadUInt(EbmlUIntElement& element, EbmlReader& reader) {
    element.value = 0;
    if (!HasIntegerSize(element)) return false;
    element.value = ReadBigEndian(reader, element.dataSize);
    return true;
}

bool EbmlReadInt(EbmlIntElement& element, EbmlReader& reader) {
    element.value = 0;
    if (!HasIntegerSize(element)) return false;
    // Shifting up and back down copies the sign bit: the single byte 0xFE moves up by 56 bits and
    // returns as -2. A size of 0 would shift by 64, which is undefined, hence the check above.
    const uint64_t unusedBits = 64 - 8 * element.dataSize;
    element.value = int64_t(ReadBigEndian(reader, element.dataSize) << unusedBits) >> unusedBits;
    return true;
}

bool EbmlReadFloat(EbmlFloatElement& element, EbmlReader& reader) {
    switch (element.dataSize) {
        case sizeof(float):
            element.value = std::bit_cast<float>(uint32_t(ReadBigEndian(reader, sizeof(float))));
            return true;
        case sizeof(double): element.value = std::bit_cast<double>(ReadBigEndian(reader, sizeof(double))); return true;
        default: element.value = 0; return false;
    }
}

bool EbmlReadString(EbmlStringElement& element, EbmlReader& reader) {
    const ByteVector bytes = reader.ReadBytes(element.dataSize);
    element.value.assign(bytes.begin(), bytes.end());
    return true;
}

bool EbmlReadBinary(EbmlBinaryElement& element, EbmlReader& reader) {
    element.value = reader.ReadBytes(element.dataSize);
    return true;
}

bool EbmlReadSegmentUid(EbmlSegmentUidElement& element, EbmlReader& reader) {
    const bool valid = element.dataSize == kSegmentUidSize;
    // With a wrong size each field becomes 0 without a read.
    const auto field = [&](size_t size) { return valid ? ReadBigEndian(reader, size) : 0; };
    element.value.Data1 = uint32_t(field(4));
    element.value.Data2 = uint16_t(field(2));
    element.value.Data3 = uint16_t(field(2));
    for (uint8_t& byte : element.value.Data4) byte = uint8_t(field(1));
    return valid;
}

void EbmlSetUInt(EbmlUIntElement& element, uint64_t value) {
    element.value = value;
    element.SetDataSize(EbmlByteCount(value));
}

void EbmlSetString(EbmlStringElement& element, std::string_view text) {
    // Text ends at its first NUL, and the size is counted after that cut.
    element.value = text.substr(0, text.find('\0'));
    element.SetDataSize(element.value.size());
}

void EbmlSetFloat(EbmlFloatElement& element, double value) {
    element.value = value;
    // Takes four bytes when the value survives the round trip through float, as 0.5 does; 0.1
    // needs eight.
    element.SetDataSize(double(float(value)) == value ? sizeof(float) : sizeof(double));
}

}  // namespace KvMetaData::Matroska
