/*
 * Finds the sequence parameter set of an H.264 or HEVC track and publishes what it says about the
 * format. The set comes from the codec's private data; an H.264 track without a usable record
 * there has it sought in its first frame. That detour moves the position of the parser's reader
 * and is remembered per track number. The multi-layer test stands apart, so that a caller can drop
 * a track before adding a stream for it.
 */
#include "matroska/factory/ParameterSets.h"

#include "streams/video/ConfigRecords.h"
#include "streams/video/VideoProperties.h"

namespace KvMetaData::Matroska {
namespace {

constexpr std::string_view kH264CodecId = "V_MPEG4/ISO/AVC";
constexpr std::string_view kHevcCodecId = "V_MPEGH/ISO/HEVC";
constexpr size_t kAvcConfigHeaderSize = 6;
// The length is passed explicitly, since a view made from the literal alone would end at its first
// zero byte.
constexpr std::string_view kPrefix("\0\0\1", kStartCodePrefixSize);

std::optional<H264SpsInfo> ParseSpsUnit(Bytes unit) {
    H264SpsInfo sps;
    // The first byte is the NAL unit's header, which the SPS parser does not expect.
    if (unit.empty() || !ParseH264Sps(unit.subspan(1), sps)) return std::nullopt;
    return sps;
}

// Takes the first set that parses and passes over bad ones, unlike the search in a frame.
std::optional<H264SpsInfo> SpsOfConfigRecord(Bytes record) {
    const AvcConfigRecord config = ParseAvcConfigRecord(record);
    for (const Bytes unit : config.sequenceParameterSets) {
        if (const auto sps = ParseSpsUnit(unit)) return sps;
    }
    return std::nullopt;
}

/// Only the first SPS counts, and only when another start code shows where it ends.
std::optional<H264SpsInfo> SpsOfAnnexB(Bytes frame) {
    for (auto code = FindStartCode(frame); code; code = FindStartCode(frame, *code + kStartCodePrefixSize)) {
        const Bytes rest = frame.subspan(*code + kStartCodePrefixSize);
        if (H264NalHeader(rest[0]).type != kH264NalSps) continue;
        const size_t end = AsText(rest).find(kPrefix);
        if (end == std::string_view::npos) break;
        // After 67 42 the bytes 00 00 00 01 match the prefix at index 3; index 2 is also zero and
        // belongs to the start code, so the unit is two bytes long. An SPS header byte is not
        // zero, so `end` is at least 1.
        return ParseSpsUnit(rest.first(rest[end - 1] == 0 ? end - 1 : end));  // the next code may have four bytes
    }
    return std::nullopt;
}

void DescribeH264(const Properties& stream, const H264SpsInfo& sps) {
    stream.Set(Property::BitDepth, sps.bitDepthLumaMinus8 + 8);
    // A time scale of 50 with one unit per tick gives 50 / 2 = 25 frames per second.
    if (sps.fixedFrameRate) SetFrameRateFraction(stream, sps.timeScale, 2 * sps.numUnitsInTick);  // ticks are fields
}

bool DescribeHevc(const Properties& stream, Bytes record) {
    // A record with nothing after its header holds no sets, which is not an error. One that breaks
    // off later is, and makes the whole description fail.
    if (record.size() <= kHevcConfigHeaderSize) return true;
    const HevcConfigRecord config = ParseHevcConfigRecord(record);
    if (!config.whole) return false;
    const std::vector<Bytes> units = config.UnitsOf(kHevcNalSps);
    if (units.empty()) return true;

    HevcSps sps;
    ParseHevcSpsUnit(units.front(), sps);  // of a bad set, what could be read is used
    SetHevcFormatProperties(stream, sps);
    return true;
}

}  // namespace

bool IsMultiLayerHevcTrack(const MkvTrackEntry& track) {
    if (track.codecId.Text() != kHevcCodecId || track.codecPrivate.value.size() < kHevcConfigHeaderSize) return false;
    // The profile is in the fixed header, so the arrays after it are left out and damage there
    // cannot affect the answer.
    const HevcConfigRecord config = ParseHevcConfigRecord(Slice(track.codecPrivate.value, 0, kHevcConfigHeaderSize));
    return IsHevcMultiLayerProfile(config.profileIdc, config.compatibilityFlags);
}

bool ParameterSetReader::Describe(const Properties& stream, const MkvTrackEntry& track) {
    const Bytes record = track.codecPrivate.value;
    if (track.codecId.Text() == kHevcCodecId) return DescribeHevc(stream, record);
    if (track.codecId.Text() == kH264CodecId) {
        // A record of six bytes or fewer has no room for a set after its header.
        const auto sps =
            record.size() > kAvcConfigHeaderSize ? SpsOfConfigRecord(record) : SpsOfFirstFrame(track.Number());
        if (sps) DescribeH264(stream, *sps);
    }
    return true;
}

std::optional<H264SpsInfo> ParameterSetReader::SpsOfFirstFrame(uint32_t trackNumber) {
    if (!m_firstFrames) {
        MkvClusterFrames cluster(m_firstFrames.emplace());
        // The list stays engaged even when empty, so a failed read is not tried again for the next
        // track.
        if (!m_parser.MatroskaReadFrameAt(0, cluster)) m_firstFrames->clear();
    }
    // The entry is made before the search, so a track without a frame or without an SPS is also
    // remembered, as an empty result.
    const auto [known, isNew] = m_spsOfTrack.try_emplace(trackNumber);
    if (isNew) {
        const auto frame = std::ranges::find(*m_firstFrames, trackNumber, &MkvFrame::track);
        if (frame == m_firstFrames->end()) return std::nullopt;
        m_parser.Reader().SetPosition(frame->offset);
        known->second = SpsOfAnnexB(m_parser.Reader().ReadBytes(frame->size));
    }
    return known->second;
}

}  // namespace KvMetaData::Matroska
