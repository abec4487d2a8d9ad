// The PNG reader, which collects texts, time and XMP from the chunks without reading the picture.
#pragma once

#include "base/FourCc.h"
#include "images/headers/ImageProperties.h"

namespace KvMetaData {

class CPNGHeader final : public ImageHeader<CPNGHeader, ImageType::Png> {
public:
    CPNGHeader(IStream* stream, bool* ok);
    const char16_t* GetMimeType() const override { return u"image/png"; }

    /// The whole chunk that the packet came from; without one, the empty place where it belongs.
    ByteExtent XmpChunk() const { return m_xmpChunk; }
    /// iTXt, or tEXt where the packet stands in one.
    FourCC XmpChunkType() const { return m_xmpChunkType; }
    /// False when a read failed or the file ends within a chunk that matters, so that a packet may have been missed.
    bool IsComplete() const { return m_complete; }

private:
    struct Chunk;

    bool ReadChunks(CStream& stream, ImageRecord& image);
    bool ReadTime(CStream& stream, const Chunk& chunk);
    bool ReadText(CStream& stream, const Chunk& chunk);
    bool ReadXmp(CStream& stream, const Chunk& chunk);

    ByteExtent m_xmpChunk;
    FourCC m_xmpChunkType = "iTXt"_4cc;
    bool m_complete = false;
    size_t m_inflationLeft = 8 * MiB;  // for all texts together
};

/// A chunk of that type, iTXt or tEXt, with length and CRC, that holds the packet.
ByteVector MakePngXmpChunk(Bytes packet, FourCC type);

}  // namespace KvMetaData
