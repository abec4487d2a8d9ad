/*
 * Fills the context's stream table in two passes. The first pages are cut into packets, which
 * either add a row or hand a header to the row with the same serial; then the end of the input is
 * searched for later granule positions. `lastGranule` ties the passes together: while it is 0, the
 * row still waits for its headers, and a data packet ends the wait. The second pass needs an input
 * of known size. The durations worked out from it are left in the context, where seeking finds
 * them.
 */
#include "streams/ogg/Scan.h"

#include <bitset>

#include "base/Numbers.h"
#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kVorbisSetupPacketType = 0x05;
constexpr uint8_t kTheoraSetupPacketType = 0x82;
constexpr uint64_t kShortTailSize = 16 * KiB;  // holds the last page of most songs

// Streams beyond `kOggMaxStreams` are left out, which also keeps row numbers inside the bit set of
// `ReadLastGranules`.
void AddStream(OggDemuxContext& context, Bytes packet, uint32_t serial) {
    if (context.streams.size() == kOggMaxStreams) return;
    if (auto stream = ParseOggIdentificationHeader(packet)) {
        stream->serial = serial;
        context.streams.push_back(std::move(*stream));
    }
}

void CollectHeader(OggStreamInfo& stream, Bytes packet) {
    const OggStreamKind kind = stream.Kind();
    const uint8_t type = LoadBe<uint8_t>(packet);
    if (StartsWith(packet, kVorbisCommentSignature) || StartsWith(packet, kTheoraCommentSignature)) {
        // A stream that repeats its comment header is read from the first, which is the one that a write changes.
        if (stream.commentHeader.empty()) stream.commentHeader = ToVector(packet);
        // In any other kind of stream these bytes count as data, so the wait for headers ends.
        if (!IsOneOf(kind, OggStreamKind::Vorbis, OggStreamKind::Theora)) stream.lastGranule = kOggNoGranule;
    } else if (IsOneOf(type, kVorbisSetupPacketType, kTheoraSetupPacketType)) {
        // A setup type byte in a stream of another kind is neither kept nor taken for the end of
        // the headers; a later packet decides that.
        const auto owner = type == kVorbisSetupPacketType ? OggStreamKind::Vorbis : OggStreamKind::Theora;
        if (kind == owner) stream.setupHeader = ToVector(packet);
    } else if (type != kOggHeaderPacketType) {
        stream.lastGranule = kOggNoGranule;  // data, so the headers are over
    }
}

bool HasSeenEnough(const OggDemuxContext& context, OggScanDepth depth) {
    if (context.streams.empty()) return false;
    // A FLAC row that starts with a sample count above 0 does not hold up the scan.
    return depth == OggScanDepth::FirstPages || !FindRow(context.streams, &OggStreamInfo::lastGranule, 0);
}

void ReadHeaders(OggDemuxContext& context, OggScanDepth depth) {
    // The first pages of all streams stand together, and none of them is to be missed.
    bool amongFirstPages = true;
    for (OggPageInfo page; amongFirstPages || !HasSeenEnough(context, depth);) {
        if (OggReadPage(context, page) == kOggFailed) return;
        if (!page.firstPage && HasSeenEnough(context, depth)) {
            // Gives the page back, since its packets have not been delivered.
            context.position = page.offset;
            return;
        }
        amongFirstPages = page.firstPage;
        OggDeliverPagePackets(context, page, OggIdentifyPacket);
    }
}

// Tells whether every stream has a granule position in the tail.
bool ReadLastGranules(OggDemuxContext& context, uint64_t tailSize) {
    context.position = context.endPosition - std::min(tailSize, context.endPosition);
    context.input.At(context.position, tailSize);  // one read for all of it
    std::bitset<kOggMaxStreams> seen;
    for (OggPageInfo page; OggReadPage(context, page) != kOggFailed; OggSkipPageBody(context, page)) {
        OggStreamInfo* stream = FindRow(context.streams, &OggStreamInfo::serial, page.serial);
        if (!stream || page.granule == kOggNoGranule) continue;
        // Pages come in file order, so the last one wins. A row without a page in the tail keeps
        // the value it had before.
        stream->lastGranule = page.granule;
        seen[size_t(stream - context.streams.data())] = true;
    }
    context.position = context.endPosition;
    return seen.count() == context.streams.size();
}

// Vorbis at 44100 Hz with a last granule of 441000 gives 441000 * 10000000 / 44100 = 100000000
// ticks, or ten seconds. A stream still at 0 or -1 counts as having no length.
int64_t DurationOf(const OggStreamInfo& stream) {
    if (stream.lastGranule <= 0) return 0;
    const auto units = uint64_t(stream.UnitsOf(stream.lastGranule));
    return Saturate<int64_t>(MulDiv(units, uint64_t(stream.timeNumerator), uint64_t(stream.timeDenominator)));
}

}  // namespace

void OggIdentifyPacket(OggDemuxContext& context, Bytes packet, const OggPageInfo& page, size_t) {
    if (IsOggIdentificationHeader(packet)) {
        AddStream(context, packet, page.serial);
    } else if (OggStreamInfo* stream = FindRow(context.streams, &OggStreamInfo::serial, page.serial)) {
        CollectHeader(*stream, packet);
    }
}

std::span<const OggStreamInfo> OggScanStreams(OggDemuxContext& context, OggScanDepth depth) {
    context.streams.clear();
    ReadHeaders(context, depth);

    const std::optional<uint64_t> size = context.input.Size();
    if (size && depth == OggScanDepth::Whole && !context.streams.empty()) {
        context.endPosition = *size;
        // A stream that ends early may have no page in the short tail, so a second try reads a
        // whole window.
        if (!ReadLastGranules(context, kShortTailSize)) ReadLastGranules(context, kOggWindowSize);
    }
    return context.streams;
}

OggDurationInfo OggGetDuration(OggDemuxContext& context, OggScanDepth depth) {
    OggDurationInfo info{.streams = OggScanStreams(context, depth)};
    for (const OggStreamInfo& stream : info.streams) {
        info.duration = std::max(info.duration, DurationOf(stream));
        info.hasVideo |= stream.IsVideo();
    }
    context.streamCount = info.streams.size();
    context.duration = info.duration;
    context.hasVideo = info.hasVideo;
    return info;
}

}  // namespace KvMetaData
