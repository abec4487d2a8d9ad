// The host's stream as the FLV and WTV readers see it.
#pragma once

#include "base/Numbers.h"
#include "containers/ByteSource.h"
#include "foundation/BufferedStreamReader.h"

namespace KvMetaData {

class StreamSource final : public ByteSource {
public:
    StreamSource(IStream* stream, uint32_t blockSize) : m_reader(stream, blockSize) {}

    bool ReadAt(uint64_t position, MutableBytes buffer) override {
        return m_reader.Seek(Saturate<int64_t>(position)) && m_reader.ReadExact(buffer);
    }
    std::optional<uint64_t> Size() override { return m_reader.GetSize(); }

private:
    CBufferedStreamReader m_reader;
};

}  // namespace KvMetaData
