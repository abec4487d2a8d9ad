/*
 * Reads the sequence header of a raw MPEG video stream and estimates the duration from the time
 * codes of its groups of pictures. StartTime searches forward for the first code, EndTime goes
 * backward from the end for the last one and adds the pictures behind it. Both use
 * ScanMpegVideoGopTimes, and the frame duration set at construction turns picture counts into 100
 * ns units.
 */
#include "streams/video/MpegVideoStream.h"

#include "streams/video/HeaderSearch.h"
#include "streams/video/MpegVideoSyntax.h"

namespace KvMetaData {
namespace {

constexpr uint64_t kHeaderReach = 4 * KiB;
constexpr uint64_t kChunkSize = 256 * KiB;
// With chunks of 256 KiB this limits the search to 4 MiB at each end.
constexpr int kChunksFromEachEnd = 16;
constexpr uint32_t kBidirectionalPicture = 3;

}  // namespace

bool ReadMpegVideoSequenceInfo(CStream& stream, MpegVideoSequenceInfo& info, bool thorough) {
    return SearchSequenceWindows(stream, thorough ? UINT32_MAX : kHeaderReach, [&](Bytes window, size_t& headerOffset) {
        return ParseMpegVideoSequenceHeader(window, info, headerOffset);
    });
}

uint64_t MpegVideoDurationEstimator::GetStreamSize() {
    // 0 stands for not yet known, so an empty stream is asked again on each call. A negative size
    // counts as 0.
    if (m_streamSize == 0) m_streamSize = uint64_t(std::max<int64_t>(m_stream.GetSize(), 0));
    return m_streamSize;
}

MpegVideoGopTimes MpegVideoDurationEstimator::ScanMpegVideoGopTimes(Bytes data, bool stopAtFirst) const {
    MpegVideoGopTimes times;
    uint64_t allPictures = 0;
    // Steps over the prefix alone, because the code byte of a picture is 00 and may itself begin
    // the next start code.
    for (auto at = FindStartCode(data); at; at = FindStartCode(data, *at + kStartCodePrefixSize)) {
        const uint8_t code = data[*at + kStartCodePrefixSize];
        // The time code takes 25 bits, hence 4 bytes. A group header cut off by the end is passed
        // over, but a picture still counts: its empty reader yields type 0, which is not B.
        const bool isWhole = Fits(*at, kStartCodeSize + 4, data.size());
        BitReader in(isWhole ? data.subspan(*at + kStartCodeSize) : Bytes());
        if (code == kMpegPictureCode) {
            ++allPictures;
            in.Skip(10);  // temporal_reference
            // B pictures count only once another type follows: I P B B P B B gives 5.
            if (in.Read(3) != kBidirectionalPicture) times.pictures = allPictures;
        } else if (code == kMpegGroupCode && isWhole) {
            in.Skip(1);  // drop_frame_flag
            const uint64_t hours = in.Read(5);
            const uint64_t minutes = hours * 60 + in.Read(6);
            in.Skip(1);  // marker
            const uint64_t seconds = minutes * 60 + in.Read(6);
            // The assignment also resets `pictures`, so the count belongs to this group alone. At
            // 25 pictures a second, 00:01:02 and picture 10 give 624000000.
            times = {.time = seconds * kMpegVideoTicksPerSecond + TimeOf(in.Read(6))};
            allPictures = 0;
            if (stopAtFirst) break;
        }
    }
    return times;
}

std::optional<uint64_t> MpegVideoDurationEstimator::StartTime() {
    // Nearly always the first group follows the sequence header directly.
    auto time = ScanMpegVideoGopTimes(m_stream.ReadAt<kHeaderReach>(0), true).time;
    for (int chunk = 0; !time && chunk < kChunksFromEachEnd && chunk * kChunkSize < GetStreamSize(); ++chunk) {
        time = ScanMpegVideoGopTimes(m_stream.ReadAt(chunk * kChunkSize, kChunkSize), true).time;
    }
    return time;
}

std::optional<uint64_t> MpegVideoDurationEstimator::EndTime() {
    uint64_t pictures = 0;
    uint64_t position = GetStreamSize();
    for (int chunk = 0; chunk < kChunksFromEachEnd && position > 0; ++chunk) {
        const uint64_t size = std::min(position, kChunkSize);
        position -= size;
        const MpegVideoGopTimes times = ScanMpegVideoGopTimes(m_stream.ReadAt(position, size), false);
        // Chunks nearer the end that held no group header have added their pictures already, so
        // the sum reaches from the group found to the end.
        pictures += times.pictures;
        if (times.time) return *times.time + TimeOf(pictures);
    }
    return std::nullopt;
}

double MpegVideoDurationEstimator::EstimateMpegVideoDuration() {
    const auto start = StartTime();
    const auto end = start ? EndTime() : std::nullopt;
    // Time codes that start again later in the stream can put the end before the start, which
    // gives 0.
    if (!end || *end <= *start || m_stream.HasFailed()) return 0;
    return double(*end - *start) / kMpegVideoTicksPerSecond;
}

}  // namespace KvMetaData
