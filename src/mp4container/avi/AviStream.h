// What the AVI reader knows of a stream while it gathers the stream's samples, and the three sources of samples.
#pragma once

#include "base/MediaHeaders.h"
#include "mp4container/Container.h"
#include "mp4container/avi/KeyFrameTests.h"

namespace KvMetaData::Mp4 {

inline constexpr size_t kMaxAviStreams = 64;

struct AviStreamRecord {
    // From 'strh'.
    FourCC type = 0;
    FourCC handler = 0;
    uint32_t flags = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t length = 0;
    int32_t sampleSize = 0;

    ByteVector format;  // all of 'strf'
    std::optional<std::string> name;

    Track* track = nullptr;
    SampleTable* table = nullptr;
    uint32_t blockSize = 0;
    uint16_t bitCount = 0;
    const KeyFrameTest* keyFrameTest = nullptr;
    bool hasOwnIndex = false;  // an OpenDML one, which takes the place of 'idx1'
    uint64_t indexedBytes = 0;

    void AddSample(uint64_t offset, uint32_t size, bool isKeyFrame);
};

/// By stream number.
using AviStreams = std::vector<AviStreamRecord>;

/// Calls `visit` at the body of each chunk that starts before `end`, until one is unreadable.
Status ForEachRiffChunk(Io& io, uint64_t end, const auto& visit) {
    for (BoxHeader chunk; io.Tell() < end && !Failed(ReadRiffChunkHeader(io, chunk));) {
        if (const Status status = visit(chunk); Failed(status)) return status;
        if (Failed(SkipRiffChunk(io, chunk))) break;
    }
    return Status::Ok;
}

/// Reads the header and the form type of a RIFF chunk. One that was never closed runs to the end of the file.
bool ReadRiffForm(Io& io, FourCC form, BoxHeader& riff);

Status ReadAviIndex(Io& io, const BoxHeader& index, uint64_t moviStart, AviStreams& streams);
/// `bytesLeft` is what all indexes of the file may still take; they can point at each other without end.
Status ReadOpenDmlIndex(Io& io, const BoxHeader& index, AviStreamRecord& stream, uint64_t& bytesLeft, int depth = 0);
Status AviScanMovi(Io& io, AviStreams& streams, const ContainerFileParams& params);

}  // namespace KvMetaData::Mp4
