/*
 * Turns IDs, sizes and values into bytes at the end of a buffer. An element is written as ID, size
 * and data, and the writers for records take the size and its width from the head, so these must
 * agree with the value beforehand. Void elements are fitted to a given total, header included.
 */
#include "matroska/ebml/Writer.h"

#include <bit>

namespace KvMetaData::Matroska {

void EbmlWriteId(EbmlWriteBuffer& out, uint32_t id) {
    const EbmlRawId raw = EbmlSetId(id);
    out.Append(Bytes(raw).first(EbmlByteCount(id)));
}

void EbmlWriteSize(EbmlWriteBuffer& out, uint64_t value, unsigned length) {
    const EbmlRawSize raw = EbmlEncodeSize(value, length);
    out.Append(Bytes(raw).first(length));
}

// Keeps the low bytes: 0x1234 in three bytes is 00 12 34, in one byte just 34. A length of 0
// writes nothing.
void EbmlWriteUIntBE(EbmlWriteBuffer& out, uint64_t value, unsigned length) {
    std::array<uint8_t, sizeof value> bytes{};
    StoreBe(bytes, value);
    out.Append(Bytes(bytes).last(std::min<size_t>(length, bytes.size())));
}

void EbmlWriteBE32(EbmlWriteBuffer& out, uint32_t value) {
    EbmlWriteUIntBE(out, value, sizeof value);
}

void EbmlWriteBE64(EbmlWriteBuffer& out, uint64_t value) {
    EbmlWriteUIntBE(out, value, sizeof value);
}

void EbmlWriteBinaryElement(EbmlWriteBuffer& out, uint32_t id, Bytes data) {
    EbmlWriteId(out, id);
    EbmlWriteSize(out, data.size(), EbmlSizeVintLength(data.size()));
    out.Append(data);
}

void EbmlWriteUIntElement(EbmlWriteBuffer& out, uint32_t id, uint64_t value) {
    EbmlUIntElement element(id);
    EbmlSetUInt(element, value);
    EbmlWriteUInt(out, element);
}

// The ID takes one byte, so a total of 128 leaves 126 after a one-byte size. For 129 that leaves
// 127, which is the unknown size in one byte, while a two-byte size leaves 126, which needs only
// one; hence 0.
uint64_t EbmlVoidPayloadFor(uint64_t total) {
    for (unsigned length = 1; length <= sizeof(EbmlRawSize) && length + 1 < total; ++length) {
        const uint64_t payload = total - 1 - length;
        if (EbmlSizeVintLength(payload) == length) return payload;
    }
    return 0;
}

void EbmlWriteVoidHeader(EbmlWriteBuffer& out, uint64_t total) {
    // Totals such as 129 fall between two lengths of the size, and take the longer one.
    const uint64_t payload = EbmlVoidPayloadFor(total);
    // With 129 the size takes two bytes and states 126, giving EC 40 7E. A total of 2 also has no
    // payload and gives EC 80.
    const unsigned length = EbmlSizeVintLength(payload != 0 ? payload : total);
    EbmlWriteId(out, EbmlVoidElement::kId);
    EbmlWriteSize(out, std::max(total, kSmallestVoid) - 1 - length, length);
}

void EbmlWriteVoid(EbmlWriteBuffer& out, uint64_t total) {
    // Taken before the header is appended, because the zeros fill whatever the header leaves of
    // the total.
    const uint64_t end = out.Length() + std::max(total, kSmallestVoid);
    EbmlWriteVoidHeader(out, total);
    out.AppendZeros(end - out.Length());
}

void EbmlWriteElementHeader(EbmlWriteBuffer& out, const EbmlElementHead& head) {
    if (!head.IsPresent()) return;
    EbmlWriteId(out, head.id);
    EbmlWriteSize(out, head.dataSize, head.sizeLength);
}

void EbmlWriteUInt(EbmlWriteBuffer& out, const EbmlUIntElement& element) {
    EbmlWriteElementHeader(out, element);
    EbmlWriteUIntBE(out, element.value, unsigned(element.dataSize));
}

// Writes the value with its zero padding, so its length must equal the data size in the head, or
// the next element would be looked for at the wrong place.
void EbmlWriteString(EbmlWriteBuffer& out, const EbmlStringElement& element) {
    EbmlWriteElementHeader(out, element);
    out.Append(AsBytes(element.value));
}

// Goes by the value and not by the head: the size is recomputed in its shortest form, so the
// element can come out shorter than it was read.
void EbmlWriteBinary(EbmlWriteBuffer& out, const EbmlBinaryElement& element) {
    if (!element.value.empty()) EbmlWriteBinaryElement(out, element.id, element.value);
}

bool EbmlWriteFloat(EbmlWriteBuffer& out, const EbmlFloatElement& element) {
    // An absent float succeeds without output; a size such as 10 fails before anything is
    // appended.
    if (element.dataSize != sizeof(float) && element.dataSize != sizeof(double)) return !element.IsPresent();
    EbmlWriteElementHeader(out, element);
    if (element.dataSize == sizeof(float)) {
        EbmlWriteBE32(out, std::bit_cast<uint32_t>(EbmlGetFloat(element)));
    } else {
        EbmlWriteBE64(out, std::bit_cast<uint64_t>(EbmlGetDouble(element)));
    }
    return true;
}

}  // namespace KvMetaData::Matroska
