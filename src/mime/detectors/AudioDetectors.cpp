// Audio streams without a container, most of them known by a run of frames.
#include "base/ByteReader.h"
#include "mime/detectors/Detectors.h"

namespace KvMimeType {
namespace {

constexpr int kFramesInARun = 3;

}  // namespace

MimeTypeList CMimeTypeDetectorAc3::Detect(Probe& probe) const {
    constexpr size_t kSyncInfoSize = 6;
    constexpr uint16_t kSyncWord = 0x0B77;
    constexpr int kMaxSampleRateCode = 2;
    constexpr int kMaxFrameSizeCode = 53;

    const Bytes head = probe.Peek(0, kSyncInfoSize);
    const bool swapped = LoadLe<uint16_t>(head) == kSyncWord;
    if (head.size() < kSyncInfoSize || (!swapped && LoadBe<uint16_t>(head) != kSyncWord)) return {};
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
        position += kHeaderSize + (header & 0x1FFF);
    }
    return {Type::Latm};
}

}  // namespace KvMimeType
