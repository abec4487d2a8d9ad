// What the sequence parameter set of an H.264 or HEVC track adds to its description.
#pragma once

#include <map>
#include <optional>

#include "lib/Properties.h"
#include "matroska/Parser.h"
#include "streams/video/H264Stream.h"

namespace KvMetaData::Matroska {

/// Multiview, scalable and 3D HEVC tracks are not described at all.
bool IsMultiLayerHevcTrack(const MkvTrackEntry& track);

class ParameterSetReader {
public:
    explicit ParameterSetReader(CMatroskaParser& parser) : m_parser(parser) {}

    /// Does nothing for other codecs, and fails only for a malformed HEVC configuration record.
    bool Describe(const Properties& stream, const MkvTrackEntry& track);

private:
    std::optional<H264SpsInfo> SpsOfFirstFrame(uint32_t trackNumber);

    CMatroskaParser& m_parser;
    // Remembered, so that a file of many such tracks is not read once for each.
    std::optional<MkvFrameList> m_firstFrames;
    std::map<uint32_t, std::optional<H264SpsInfo>> m_spsOfTrack;
};

}  // namespace KvMetaData::Matroska
