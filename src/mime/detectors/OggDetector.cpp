// Recognises Ogg files that hold a known kind of stream, also behind a tag or other leading bytes.

#include "mime/detectors/Detectors.h"
#include "streams/ogg/Scan.h"

namespace KvMimeType {
namespace {

class ProbeInput final : public OggInput {
public:
    explicit ProbeInput(Probe& probe) : m_probe(probe) {}

    Bytes At(uint64_t position, size_t count) override {
        // A file of unknown streams is searched to its end, which should not take a read for each page.
        const size_t restOfWindow = position < kOggWindowSize ? 0 : kOggWindowSize - position % kOggWindowSize;
        return Slice(m_probe.Peek(position, std::max(count, restOfWindow)), 0, count);
    }

    std::optional<uint64_t> Size() const override { return m_probe.Size(); }
    bool HasFailed() const override { return m_probe.HasFailed(); }

private:
    Probe& m_probe;
};

// Spares every MP3 file a search through its first 64 KiB.
bool BeginsWithMpegAudio(Probe& probe) {
    constexpr uint16_t kFrameSync = 0xFFE0;
    return !StartsWith(probe.Peek(0, kOggCapturePattern.size()), kOggCapturePattern) &&
           LoadBe<uint16_t>(probe.Peek(probe.ContentStart(), 2)) >= kFrameSync &&
           !CMimeTypeDetectorMpegAudio().Detect(probe).empty();
}

}  // namespace

MimeTypeList CMimeTypeDetectorOGG::Detect(Probe& probe) const {
    if (BeginsWithMpegAudio(probe)) return {};
    ProbeInput input(probe);
    OggDemuxContext context = OggCreate(input);
    const OggDurationInfo info = OggGetDuration(context, OggScanDepth::FirstPages);
    if (info.streams.empty()) return {};
    return {info.hasVideo ? Type::OggVideo : Type::OggAudio};
}

}  // namespace KvMimeType
