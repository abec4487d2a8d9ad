// The base of the video parsers, whose frames are single start-code units.
#pragma once

#include "streams/analysers/Parser.h"
#include "streams/video/StartCode.h"
#include "streams/video/Vui.h"

namespace KvMetaData {

class EsVideoParser : public EsParser {
protected:
    /// Enough of a slice for the fields at its start, however long their codes.
    static constexpr size_t kSliceHeaderSize = 48;

    EsVideoParser() : EsParser(kStartCodeSize) {}

    void SetCodedSize(uint32_t width, uint32_t height) {
        m_info.widthOrSamplingRate = width;
        m_info.heightOrChannels = height;
    }

    void SetCrop(const WindowOffsets& crop) {
        m_info.cropLeft = crop.left;
        m_info.cropRight = crop.right;
        m_info.cropTop = crop.top;
        m_info.cropBottom = crop.bottom;
    }

    void SetAspect(AspectPair aspect, EsAspectKind kind = EsAspectKind::Sample) {
        m_info.aspectX = int32_t(aspect.x);
        m_info.aspectY = int32_t(aspect.y);
        m_info.aspectKind = kind;
    }

    void SetFrameRate(uint32_t numerator, uint32_t denominator) {
        m_info.frameRateNumerator = numerator;
        m_info.frameRateDenominator = denominator;
    }

    void SetProfile(uint32_t profile, uint32_t level) {
        m_info.profile = profile;
        m_info.level = level;
    }
};

}  // namespace KvMetaData
