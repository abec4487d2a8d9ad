// The length and bit rate of an MPEG audio stream, from its Xing or VBRI header or by counting its frames.
#pragma once

#include "KvMetaData/PropertyName.h"
#include "lib/Stream.h"
#include "streams/audio/MpegAudioHeader.h"
#include "streams/audio/ScanBudget.h"

namespace KvMetaData {

/// Left on a file whose frame count is exact. The ID3v2 factory removes it, and then needs no length from the tag.
inline constexpr BooleanProperty kCompleteMp3ExtractionDone{u"MDExtInf.CompleteMp3ExtractionDone"};

enum class MpegAudioEffort {
    Fast,  // does not look where the trailing tags begin
    Normal,
    Thorough,  // believes a header only when it covers the audio exactly
};

ScanBudget MpegAudioBudget(MpegAudioEffort effort);

struct BitRateRange {
    double lowest = 0;
    double highest = 0;
};

struct MpegAudioStream {
    MpegAudioFrameHeader first;
    bool exact = false;  // the frame count behind the duration is no estimate
    double bitRate = 0;
    std::optional<BitRateRange> range;  // of a variable bit rate
    double seconds = 0;
};

std::optional<MpegAudioStream> AnalyseMpegAudio(CStream& stream, MpegAudioEffort effort, const ScanBudget& budget);

}  // namespace KvMetaData
