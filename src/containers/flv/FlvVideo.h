// Where the size of an FLV picture comes from: the frame headers of Sorenson H.263 and VP6, and the AVC sequence
// header.
#pragma once

#include "containers/flv/FlvContext.h"
#include "streams/video/ConfigRecords.h"
#include "streams/video/H264Syntax.h"

namespace KvMetaData {

/// Both take the start of a frame and check nothing; missing bytes count as 0.
FlvPictureSize PeekSorensonPictureSize(Bytes frame);
/// The two halves of `adjustment` are the columns and rows to crop.
FlvPictureSize PeekVp6PictureSize(Bytes frame, uint8_t adjustment);

using AvcDecoderConfig = AvcConfigRecord;
using AvcSpsInfo = H264Sps;

/// Nothing for a record that is cut short.
std::optional<AvcDecoderConfig> AvcParseDecoderConfig(Bytes record);
/// Takes the set without its NAL header. Nothing when it ends before its timing or crops more than the picture.
std::optional<AvcSpsInfo> AvcParseSps(Bytes sequenceParameterSet);

/// Keeps the first sequence header, and takes picture size, sample shape and frame duration from it.
void FlvOnAvcPacket(FlvContext& context, const FlvTagInfo& tag, Bytes payload);

}  // namespace KvMetaData
