// Reads the attributes, streams and samples of an ASF file from a stream.
#pragma once

#include "KvMetaData/Ref.h"
#include "platform/asf/HeaderInfo.h"
#include "platform/asf/SampleReader.h"

namespace KvMetaData::Asf {

/// Holds the stream from a successful open until its own end.
class SyncReader {
public:
    HRESULT OpenStream(IStream& stream) {
        m_attributes = {};
        if (const HRESULT result = ReadHeader(stream, m_header); FAILED(result)) return result;
        m_attributes = HeaderInfo(m_header);
        m_stream = Ref(&stream);
        return S_OK;
    }

    const HeaderInfo& Attributes() const { return m_attributes; }
    const std::vector<StreamConfig>& Streams() const { return m_header.streams; }
    bool IsProtected() const { return m_header.IsProtected(); }
    /// For one of `Streams()`.
    SampleReader ReadSamples(const StreamConfig& stream) const { return {*m_stream, m_header, stream}; }

private:
    Ref<IStream> m_stream;
    Header m_header;
    HeaderInfo m_attributes;
};

}  // namespace KvMetaData::Asf
