/*
 * Opens a file in a fixed order: check the file header, measure how the size fields are filled,
 * probe the streams, scan the duration. The scan comes last because its search for a tag boundary
 * needs the measured correction, and the end of a frame needs the frame durations from the probe.
 * While the first frames are sought, an internal handler sits in the packet handler slots and
 * collects scripts and codec configurations. The caller's packet handlers are installed only when
 * all this is done.
 */
#include "containers/flv/FlvReader.h"

#include <utility>

#include "base/Table.h"
#include "containers/flv/Amf0.h"
#include "containers/flv/FlvAudio.h"
#include "containers/flv/FlvVideo.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kSignature = "FLV\x01";
constexpr uint64_t kDataOffsetPosition = 5;
constexpr uint32_t kFileHeaderSize = 9;

FlvStatus ReadFileHeader(FlvContext& context) {
    std::array<uint8_t, kSignature.size()> signature;
    if (!context.file.ReadAt(0, signature)) return FlvStatus::ReadFailed;
    if (!StartsWith(signature, kSignature)) return FlvStatus::NotFlv;
    // The flags in between are ignored: only the tags tell which streams there are.
    context.dataOffset = context.file.ReadU32At(kDataOffsetPosition).value_or(0);
    // An offset that could not be read counts as 0 and ends here too.
    if (context.dataOffset < kFileHeaderSize) return FlvStatus::NotFlv;
    if (!context.file.Reaches(context.dataOffset)) return FlvStatus::ReadFailed;
    context.position = context.dataOffset;
    return FlvStatus::Ok;
}

/// Takes the scripts and codec configurations while it exists.
class ConfigurationHandler final : public FlvPacketHandler {
public:
    explicit ConfigurationHandler(FlvContext& context) : m_context(context) { Install(this); }
    ConfigurationHandler(const ConfigurationHandler&) = delete;
    // The context outlives this object, so the slots must not keep pointing to it.
    ~ConfigurationHandler() { Install(nullptr); }

    // For ordinary frames this is false; the packet then arrives with an empty payload, and
    // probing does not load frame data.
    bool WantsPayload(const FlvTagInfo& tag) const override {
        return tag.kind == FlvTagKind::Script || tag.sequenceHeader;
    }

    bool OnPacket(const FlvTagInfo& tag, Bytes payload) override {
        if (tag.kind == FlvTagKind::Script) FlvOnScriptTag(m_context, payload);
        if (tag.kind == FlvTagKind::Video) FlvOnAvcPacket(m_context, tag, payload);
        if (tag.kind == FlvTagKind::Audio) FlvOnAacPacket(m_context, tag, payload);
        return true;
    }

private:
    void Install(FlvPacketHandler* handler) {
        m_context.scriptHandler = m_context.handlers.video = m_context.handlers.audio = handler;
    }

    FlvContext& m_context;
};

// An AVC frame counts only once a sequence header has been stored, since its picture size comes
// from there. Other codecs bring the size in the frame itself. Returns true once per stream, for
// the frame that settles it.
bool TakeFirstFrame(FlvVideoStream& video, const FlvTagInfo& tag) {
    if (video.found || tag.kind != FlvTagKind::Video) return false;
    if (tag.videoCodec != FlvVideoCodec::Avc) {
        video.picture = tag.picture;
    } else if (video.configuration.empty()) {
        return false;
    }
    video.codec = tag.videoCodec;
    return video.found = true;
}

bool TakeFirstFrame(FlvAudioStream& audio, const FlvTagInfo& tag) {
    if (audio.found || tag.kind != FlvTagKind::Audio) return false;
    if (tag.soundFormat != FlvSoundFormat::Aac) {
        audio.sound = tag.sound;
    } else if (audio.configuration.empty()) {
        return false;
    }
    audio.format = tag.soundFormat;
    return audio.found = true;
}

struct FirstFrames {
    std::optional<uint64_t> position;
    std::optional<uint64_t> videoTime;
    std::optional<uint64_t> audioTime;
};

FirstFrames FindFirstFrames(FlvContext& context) {
    ConfigurationHandler handler(context);
    FirstFrames first;
    // With only one stream in the file, the loop runs until the budget is spent or no further tag
    // can be read.
    for (FlvProbeBudget budget; budget.IsLeft() && !(first.videoTime && first.audioTime);) {
        const uint64_t position = context.position;
        FlvTagInfo tag;
        if (FlvReadTag(context, &tag, true) != FlvStatus::Ok) break;
        budget.Spend(context.file, position + kFlvSizeFieldLength, tag.kind == FlvTagKind::Script);
        if (tag.dataSize == 0 || !tag.IsFrame()) continue;
        if (TakeFirstFrame(context.video, tag)) first.videoTime = tag.time;
        if (TakeFirstFrame(context.audio, tag)) first.audioTime = tag.time;
        // This is the position before the tag was read, at the size field in front of it, where
        // FlvReadTag can start again. Whichever stream comes first sets it.
        if (!first.position && (first.videoTime || first.audioTime)) first.position = position;
    }
    return first;
}

FlvStatus ProbeStreams(FlvContext& context) {
    const FirstFrames first = FindFirstFrames(context);
    if (!first.position) return FlvStatus::NoStream;
    // Probing went past the first frame. The estimates below start here and put the position back,
    // so the caller's first FlvReadTag meets that frame again.
    context.position = *first.position;
    if (first.videoTime) {
        // A duration from the metadata wins over the estimate; the sequence header may already
        // have corrected it.
        context.video.frameDuration = context.metadata.frameDuration
                                          ? *context.metadata.frameDuration
                                          : FlvEstimateFrameDuration(context, FlvTagKind::Video, *first.videoTime);
    }
    if (first.audioTime) {
        context.audio.frameDuration = FlvEstimateFrameDuration(context, FlvTagKind::Audio, *first.audioTime);
    }
    return FlvStatus::Ok;
}

std::optional<int32_t> EstimatePcmDataRate(const FlvAudioStream& audio, const FlvMetadata& metadata) {
    if (!audio.found || !IsOneOf(audio.format, FlvSoundFormat::Pcm, FlvSoundFormat::LittleEndianPcm)) return {};
    if (!metadata.samplingRate || !metadata.scaledSampleSize) return {};
    constexpr uint64_t kScale = FlvMetadata::kSampleSizeScale;
    // Half the scale is added before the division, which rounds to the nearest whole number. The
    // product is formed in 64 bits so that large rates do not overflow.
    const uint64_t perChannel = (uint64_t(*metadata.samplingRate) * *metadata.scaledSampleSize + kScale / 2) / kScale;
    const uint64_t rate = perChannel * audio.sound.channels;
    if (rate == 0 || !std::in_range<int32_t>(rate)) return {};
    return int32_t(rate);
}

}  // namespace

FlvStatus FlvRun(FlvContext& context, FlvIo& io, const FlvHandlers& handlers) {
    FlvFree(context);
    context.file = FlvFile(io);
    // Only this handler is set so early, because metadata is reported while the first tags are
    // probed.
    context.handlers.metadata = handlers.metadata;

    if (const FlvStatus status = ReadFileHeader(context); status != FlvStatus::Ok) return status;
    FlvMeasurePrevTagSize(context);
    if (const FlvStatus status = ProbeStreams(context); status != FlvStatus::Ok) return status;
    FlvScanDuration(context);  // a file without a duration is still worth describing
    // The separate script handler stays null after the probe, so script tags read from here on are
    // described but not delivered.
    context.handlers = handlers;
    return FlvStatus::Ok;
}

FlvSummary FlvGetSummary(const FlvContext& context) {
    FlvSummary summary{context.video, context.audio};
    // The estimate goes into the summary alone and only fills a gap; a rate already known is kept.
    if (!summary.audio.dataRate) summary.audio.dataRate = EstimatePcmDataRate(context.audio, context.metadata);
    return summary;
}

void FlvFree(FlvContext& context) {
    context = FlvContext();
}

}  // namespace KvMetaData
