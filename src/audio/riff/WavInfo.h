// What the chunks of a WAV file say, and writing its tags back.
#pragma once

#include "audio/riff/Chunks.h"
#include "audio/riff/InfoList.h"
#include "base/MediaHeaders.h"

namespace KvMetaData::Riff {

class ChunkEditor;

class CWavInfo {
public:
    /// E_FAIL unless there are a sound format chunk and a data chunk.
    HRESULT Parse(CStream& stream);
    /// Stores the source's tags in the stream that was parsed.
    HRESULT Write(CStream& stream, const Properties& source) const;

    /// Its bits per sample are 0 for compressed sound.
    const WaveFormat& GetFormat() const { return m_format; }
    const InfoValues& GetInfoValues() const { return m_info; }
    Bytes GetXmpPacket() const { return m_xmpPacket; }
    double GetBitRate() const { return BitRateAt(m_format.bitsPerSample); }
    /// In seconds; 0 without a bit rate.
    double GetDuration() const;

private:
    bool ParseFormatChunk(CStream& stream, const Chunk& chunk);
    void ParseListChunk(CStream& stream, const Chunk& chunk);
    double BitRateAt(uint32_t bitsPerSample) const;
    bool UpdateInfoLists(CStream& stream, const InfoValues& values, const Properties& source,
                         ChunkEditor& editor) const;
    /// `stored` are the values that the lists now hold.
    void UpdateXmpChunk(const Properties& source, const InfoValues& stored, ChunkEditor& editor) const;

    WaveFormat m_format;
    uint64_t m_dataSize = 0;
    InfoValues m_info;
    std::vector<Chunk> m_infoLists;
    ByteVector m_xmpPacket;
    std::optional<Chunk> m_xmpChunk;
};

}  // namespace KvMetaData::Riff
