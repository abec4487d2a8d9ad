// Streams over bytes in memory.
#pragma once

#include "platform/StreamBase.h"

namespace KvMetaData {

/// Reads bytes that somebody else holds, in place.
class CBytesStream : public CStreamBase {
public:
    explicit CBytesStream(Bytes bytes = {}) : m_view(bytes) {}

protected:
    HRESULT ReadAt(uint64_t position, MutableBytes buffer, size_t& read) override;
    HRESULT Measure(STATSTG& status) override;

    Bytes m_view;
};

/// Owns its bytes, and grows and shrinks.
class CMemoryStream : public CBytesStream {
public:
    explicit CMemoryStream(ByteVector bytes = {}) : m_bytes(std::move(bytes)) { m_view = m_bytes; }

    const ByteVector& Contents() const { return m_bytes; }
    HRESULT SetSize(uint64_t size) override { return Resize(size); }

protected:
    HRESULT WriteAt(uint64_t position, Bytes bytes) override;

private:
    HRESULT Resize(uint64_t size);

    ByteVector m_bytes;
};

}  // namespace KvMetaData
