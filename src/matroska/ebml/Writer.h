// Serialises EBML elements into memory.
#pragma once

#include <cstdint>

#include "base/Bytes.h"
#include "matroska/ebml/Element.h"

namespace KvMetaData::Matroska {

class EbmlWriteBuffer {
public:
    void Append(Bytes data) { m_bytes.insert(m_bytes.end(), data.begin(), data.end()); }
    void AppendZeros(uint64_t count) { m_bytes.resize(m_bytes.size() + count); }

    Bytes Data() const { return m_bytes; }
    uint64_t Length() const { return m_bytes.size(); }

private:
    ByteVector m_bytes;
};

void EbmlWriteId(EbmlWriteBuffer& out, uint32_t id);
/// A value too large for `length` bytes is written as the unknown size.
void EbmlWriteSize(EbmlWriteBuffer& out, uint64_t value, unsigned length);
void EbmlWriteUIntBE(EbmlWriteBuffer& out, uint64_t value, unsigned length);
void EbmlWriteBE32(EbmlWriteBuffer& out, uint32_t value);
void EbmlWriteBE64(EbmlWriteBuffer& out, uint64_t value);

/// Whole elements in their shortest form.
void EbmlWriteBinaryElement(EbmlWriteBuffer& out, uint32_t id, Bytes data);
void EbmlWriteUIntElement(EbmlWriteBuffer& out, uint32_t id, uint64_t value);

constexpr uint64_t kSmallestVoid = 2;

/// The data size of a Void of exactly `total` bytes whose size is in its shortest form; 0 when there is no such Void.
uint64_t EbmlVoidPayloadFor(uint64_t total);
/// A Void of exactly `total` bytes, at least kSmallestVoid. Its header alone voids the bytes that follow it.
void EbmlWriteVoidHeader(EbmlWriteBuffer& out, uint64_t total);
void EbmlWriteVoid(EbmlWriteBuffer& out, uint64_t total);

/// Records, in the sizes that their heads state. Nothing is written for one that is not present.
void EbmlWriteElementHeader(EbmlWriteBuffer& out, const EbmlElementHead& head);
void EbmlWriteUInt(EbmlWriteBuffer& out, const EbmlUIntElement& element);
void EbmlWriteString(EbmlWriteBuffer& out, const EbmlStringElement& element);
void EbmlWriteBinary(EbmlWriteBuffer& out, const EbmlBinaryElement& element);
/// Fails for a data size that no float has.
bool EbmlWriteFloat(EbmlWriteBuffer& out, const EbmlFloatElement& element);

}  // namespace KvMetaData::Matroska
