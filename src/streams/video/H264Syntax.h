// The syntax of the H.264 sequence parameter set, field by field. Limits on sizes, profiles and levels, and what it
// means when the data runs out (NalReader::Ok), are left to the caller.
#pragma once

#include <cstdint>

#include "streams/video/NalReader.h"
#include "streams/video/Vui.h"

namespace KvMetaData {

inline constexpr uint32_t kH264NalSei = 6;
inline constexpr uint32_t kH264NalSps = 7;
inline constexpr uint32_t kH264NalPps = 8;

struct H264NalHeader {
    explicit constexpr H264NalHeader(uint8_t byte)
        : forbidden(byte & kNalForbiddenBit), isReference(byte & 0x60), type(byte & 0x1F) {}

    bool forbidden;
    bool isReference;  // nal_ref_idc is not 0
    uint32_t type;
};

struct H264Hrd {
    bool present = false;
    bool rejected = false;  // announced with more than 32 buffers; then it is not `present`
    uint32_t bitRateScale = 0;
    uint32_t lastBitRateValueMinus1 = 0;
    uint32_t cpbRemovalDelayLengthMinus1 = 0;
    uint32_t dpbOutputDelayLengthMinus1 = 0;
};

struct H264Vui {
    VuiAspect aspect;
    VuiSignal signal;
    bool timingInfoPresent = false;
    uint32_t numUnitsInTick = 0;
    uint32_t timeScale = 0;
    bool fixedFrameRate = false;
    H264Hrd nalHrd;
    H264Hrd vclHrd;
    bool picStructPresent = false;
};

struct H264Sps {
    uint8_t profileIdc = 0;
    uint8_t constraintFlags = 0;
    uint8_t levelIdc = 0;
    uint32_t id = 0;
    uint32_t chromaFormatIdc = 1;
    uint32_t bitDepthLumaMinus8 = 0;
    uint32_t bitDepthChromaMinus8 = 0;
    uint32_t log2MaxFrameNumMinus4 = 0;
    uint32_t log2MaxPicOrderCntLsbMinus4 = 0;
    uint32_t picWidthInMbsMinus1 = 0;
    uint32_t picHeightInMapUnitsMinus1 = 0;
    bool frameMbsOnly = false;
    WindowOffsets crop;  // in crop units
    bool vuiPresent = false;
    H264Vui vui;  // all zero without one

    uint64_t CodedWidth() const { return (uint64_t{picWidthInMbsMinus1} + 1) * 16; }
    uint64_t CodedHeight() const { return (uint64_t{picHeightInMapUnitsMinus1} + 1) * 16 * FieldsPerFrame(); }
    uint64_t CropUnitX() const { return SubWidthC(chromaFormatIdc); }
    uint64_t CropUnitY() const { return SubHeightC(chromaFormatIdc) * FieldsPerFrame(); }
    uint64_t CroppedColumns() const { return (uint64_t{crop.left} + crop.right) * CropUnitX(); }
    uint64_t CroppedRows() const { return (uint64_t{crop.top} + crop.bottom) * CropUnitY(); }
    bool CropFits() const { return CroppedColumns() <= CodedWidth() && CroppedRows() <= CodedHeight(); }
    uint32_t FieldsPerFrame() const { return frameMbsOnly ? 1 : 2; }

    /// For a crop that fits a picture of plausible size.
    WindowOffsets CropInPixels() const {
        return {.left = uint32_t(crop.left * CropUnitX()),
                .right = uint32_t(crop.right * CropUnitX()),
                .top = uint32_t(crop.top * CropUnitY()),
                .bottom = uint32_t(crop.bottom * CropUnitY())};
    }
};

/// The last part of the VUI that is read.
enum class H264SpsDepth { AspectRatio, Timing, Whole };

/// Reads from profile_idc on. False when a value leaves the layout of the rest unknown: a chroma format above 3, a
/// picture-order type above 2 or a picture-order cycle above 255.
bool ReadH264SpsSyntax(NalReader& in, H264Sps& sps, H264SpsDepth depth = H264SpsDepth::Whole);

void H264SkipScalingList(NalReader& in, uint32_t size);

/// Skips `lists` scaling lists, each behind its presence flag: six of 16 entries, the others of 64.
void H264SkipScalingMatrix(NalReader& in, uint32_t lists);

}  // namespace KvMetaData
