// Audio streams without a container, most of them known by a run of frames.
#include "mime/detectors/Detectors.h"
#include "streams/audio/AdtsHeader.h"
#include "streams/audio/MpegAudioHeader.h"
#include "streams/audio/TagBounds.h"

namespace KvMimeType {
namespace {

constexpr int kFramesInARun = 3;

std::optional<MpegAudioFrameHeader> MpegAudioHeaderAt(Probe& probe, uint64_t position) {
    return DecodeMpegAudioHeader(probe.Peek(position, kMpegAudioHeaderSize));
}

/// The first header of a run of frames of one stream that begins exactly at `position`.
std::optional<MpegAudioFrameHeader> MpegAudioRunAt(Probe& probe, uint64_t position) {
    const auto first = MpegAudioHeaderAt(probe, position);
    if (!first) return std::nullopt;
    // Each header tells where the next must be: with frames of 417 bytes, the headers are looked
    // for at 0, 417 and 834 from the start.
    position += first->frameLength;
    for (int frame = 1; frame < kFramesInARun; ++frame) {
        const auto next = MpegAudioHeaderAt(probe, position);
        if (!next || !IsSameMpegAudioStream(*first, *next)) return std::nullopt;
        position += next->frameLength;
    }
    return first;
}

/// Where a run of frames begins near `start`; `start` itself when none does.
uint64_t SeekToMpegAudioFrames(Probe& probe, uint64_t start) {
    constexpr size_t kSearchSize = 8 * KiB;
    constexpr size_t kStep = 1 * KiB;  // the frames nearly always follow at once, so read no further than needed

    for (uint64_t position = start; position < start + kSearchSize;) {
        const std::string_view ahead = AsText(probe.Peek(position, std::min(kStep, start + kSearchSize - position)));
        // Without this stop, a search that reaches the end of the stream would add zero to
        // `position` for ever.
        if (ahead.empty()) break;
        const size_t sync = ahead.find('\xFF');
        // The run check peeks too, which ends the validity of `ahead`; after it only the index
        // `sync` is used.
        if (sync != ahead.npos && MpegAudioRunAt(probe, position + sync)) return position + sync;
        // A stretch without 0xFF is skipped whole, but after a false sync the search resumes one
        // byte behind it: a miss at index 10 moves on by 11.
        position += sync == ahead.npos ? ahead.size() : sync + 1;
    }
    return start;
}

/// The first sync word near `start`, or else the end of the search.
uint64_t SeekToMpegAudioSync(Probe& probe, uint64_t start) {
    constexpr size_t kSearchSize = 1 * KiB;

    const Bytes ahead = probe.Peek(start, kSearchSize);
    // Eleven set bits make a sync. A second 0xFF is refused so that in FF FF FB the match falls on
    // the later FF.
    const auto isSync = [](uint8_t first, uint8_t second) { return first == 0xFF && second != 0xFF && second >= 0xE0; };
    return start + uint64_t(std::ranges::adjacent_find(ahead, isSync) - ahead.begin());
}

}  // namespace

MimeTypeList CMimeTypeDetectorID3v2::Detect(Probe& probe) const {
    // Tags may follow one another: with ten-byte headers, bodies of 100 and 50 bytes move `end` to
    // 110 and then to 170.
    uint64_t end = 0;
    while (const auto size = Id3v2BytesBehindHeader(probe.Peek(end, kId3v2HeaderSize))) end += kId3v2HeaderSize + *size;
    // Must run before the AAC and MPEG audio detectors, which begin at the content start.
    if (end != 0) probe.SetContentStart(SeekToMpegAudioFrames(probe, end));
    return {};
}

MimeTypeList CMimeTypeDetectorMpegAudio::Detect(Probe& probe) const {
    const auto header = MpegAudioRunAt(probe, SeekToMpegAudioSync(probe, probe.ContentStart()));
    if (!header) return {};
    // Any layer other than 1 and 2 counts as MP3.
    return {header->layer == 1 ? Type::Mp1 : header->layer == 2 ? Type::Mp2 : Type::Mp3};
}

MimeTypeList CMimeTypeDetectorAAC::Detect(Probe& probe) const {
    uint64_t position = probe.ContentStart();
    const auto first = ParseAdtsHeader(probe.Peek(position, kAdtsHeaderSize));
    auto previous = first;
    for (int frame = 1; frame < kFramesInARun; ++frame) {
        // A frame shorter than its own header would put the next look inside that header. The null
        // check matters for the first frame only.
        if (!previous || previous->frameLength < kAdtsHeaderSize) return {};
        position += previous->frameLength;
        previous = ParseAdtsHeader(probe.Peek(position, kAdtsHeaderSize));
        if (!previous || !IsSameAdtsStream(*first, *previous)) return {};
    }
    return {Type::Aac};
}

MimeTypeList CMimeTypeDetectorAc3::Detect(Probe& probe) const {
    constexpr size_t kSyncInfoSize = 6;
    constexpr uint16_t kSyncWord = 0x0B77;
    constexpr int kMaxSampleRateCode = 2;
    constexpr int kMaxFrameSizeCode = 53;

    const Bytes head = probe.Peek(0, kSyncInfoSize);
    // The stream may hold its 16-bit words with the bytes swapped: 77 0B loads as 0x0B77 in
    // little-endian order, and then bytes 4 and 5 have changed places as well.
    const bool swapped = LoadLe<uint16_t>(head) == kSyncWord;
    if (head.size() < kSyncInfoSize || (!swapped && LoadBe<uint16_t>(head) != kSyncWord)) return {};
    // Two bits of sample rate code above six of frame size code: 0x1E gives 0 and 30 and passes,
    // while 0xC0 gives rate code 3 and fails.
    const uint8_t codes = head[swapped ? 5 : 4];
    return Verdict(codes >> 6 <= kMaxSampleRateCode && (codes & 0x3F) <= kMaxFrameSizeCode);
}

MimeTypeList CMimeTypeDetectorLATM::Detect(Probe& probe) const {
    constexpr size_t kHeaderSize = 3;
    constexpr uint32_t kLoasSyncWord = 0x2B7;

    uint64_t position = 0;
    for (int frame = 0; frame < kFramesInARun; ++frame) {
        const auto header = LoadBe<uint32_t, kHeaderSize>(probe.Peek(position, kHeaderSize));
        if (header >> 13 != kLoasSyncWord) return {};
        // The low 13 bits count the bytes behind the header: 0x56E0C8 has the sync word 0x2B7 on
        // top and a length of 200, so the next header is due 203 bytes on.
        position += kHeaderSize + (header & 0x1FFF);
    }
    return {Type::Latm};
}

}  // namespace KvMimeType
