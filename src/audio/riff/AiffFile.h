// What the chunks of an AIFF file say about its sound, and where its tags are.
#pragma once

#include "audio/riff/Chunks.h"

namespace KvMetaData::Riff {

inline constexpr Form kAiff{"FORM"_4cc, "AIFF"_4cc, "SSND"_4cc, std::endian::big, UINT32_MAX};
inline constexpr FourCC kAiffId3Chunk = "ID3 "_4cc;

/// The "COMM" chunk.
struct AiffCommon {
    uint16_t channels = 0;
    uint32_t frames = 0;
    uint16_t sampleSize = 0;
    int32_t samplingRate = 0;
};

struct AiffFile {
    AiffCommon common;
    std::optional<uint64_t> soundSize;  // as far as the stream holds it
    std::vector<Chunk> textChunks;
    std::vector<Chunk> id3Chunks;

    /// In seconds, of the frames that are there.
    double Duration() const;
};

/// Nothing for another form, or without the "COMM" chunk of uncompressed sound.
std::optional<AiffFile> ParseAiffFile(CStream& stream);

}  // namespace KvMetaData::Riff
