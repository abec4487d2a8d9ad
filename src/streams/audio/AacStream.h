// The format, bit rate and length of raw AAC in its three framings: ADIF, ADTS and LOAS/LATM.
#pragma once

#include "streams/StreamWindow.h"
#include "streams/audio/ScanBudget.h"

namespace KvMetaData {

struct AacStream {
    uint32_t samplingRate = 0;
    uint32_t channels = 0;
    double bitRate = 0;  // 0, and no duration either, when an ADIF header gives none
    double seconds = 0;
};

ScanBudget AdtsBudget(bool thorough);
ScanBudget LatmBudget(bool thorough);

/// What the frames within the budget tell is taken to hold for the rest.
std::optional<AacStream> AnalyseAdif(StreamWindow& window, uint64_t streamSize);
std::optional<AacStream> AnalyseAdts(StreamWindow& window, uint64_t streamSize, const ScanBudget& budget);
std::optional<AacStream> AnalyseLatm(StreamWindow& window, uint64_t streamSize, const ScanBudget& budget);

}  // namespace KvMetaData
