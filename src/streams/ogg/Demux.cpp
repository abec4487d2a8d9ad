#include "streams/ogg/Demux.h"

#include <cstring>

#include "base/ByteReader.h"
#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr size_t kSearchBlockSize = 16 * KiB;

// Where the capture pattern first stands in `block`, or its size. Looking for the first letter and then comparing is
// several times quicker than a general search for a pattern this short: compressed bytes hold an "O" once in 256.
size_t OffsetOfCapturePattern(Bytes block) {
    for (size_t from = 0; from < block.size(); ++from) {
        const void* letter = std::memchr(block.data() + from, kOggCapturePattern[0], block.size() - from);
        if (!letter) break;
        from = size_t(static_cast<const uint8_t*>(letter) - block.data());
        if (HasAt(block, from, kOggCapturePattern)) return from;
    }
    return block.size();
}

// Leaves the position at the pattern, or behind all that was searched.
bool FindCapturePattern(OggDemuxContext& context, uint64_t limit) {
    constexpr size_t kOverlap = kOggCapturePattern.size() - 1;
    if (StartsWith(context.input.At(context.position, kOggCapturePattern.size()), kOggCapturePattern)) return true;
    while (limit > 0) {
        const size_t wanted = std::min<uint64_t>(limit, kSearchBlockSize - kOverlap) + kOverlap;
        const Bytes block = context.input.At(context.position, wanted);
        if (block.size() <= kOverlap) {
            context.position += block.size();
            return false;
        }
        if (const size_t found = OffsetOfCapturePattern(block); found < block.size()) {
            context.position += found;
            return true;
        }
        context.position += block.size() - kOverlap;
        limit -= block.size() - kOverlap;
    }
    return false;
}

// The start of the packet that this page continues; empty when it is lost. The stream's buffer is free afterwards.
ByteVector TakePacketStart(OggDemuxContext& context, const OggPageInfo& page) {
    const auto buffer = std::ranges::find(context.unfinished, page.serial, &OggPacketBuffer::serial);
    if (buffer == context.unfinished.end()) return {};
    const bool follows = page.continued && page.sequence == buffer->sequence + 1;
    ByteVector start = follows ? std::move(buffer->data) : ByteVector();
    context.unfinished.erase(buffer);
    return start;
}

// The page's granule position is that of its last packet; for video, those before can be counted back from it.
std::optional<int64_t> GranuleOfPacket(const OggDemuxContext& context, const OggPageInfo& page, size_t index) {
    const size_t later = page.completePackets - index - 1;
    if (later == 0) return page.granule;
    const OggStreamInfo* stream = context.FindTimedStream(page.serial);
    if (!stream) return std::nullopt;

    const auto* ogmVideo = std::get_if<OggOgmVideoInfo>(&stream->codec);
    const bool countsFrames =
        ogmVideo ? ogmVideo->samplesPerUnit == 1 : int64_t(later) <= stream->FramesSinceKeyFrame(page.granule);
    if (!countsFrames) return std::nullopt;
    return int64_t(uint64_t(page.granule) - later);
}

}  // namespace

const OggStreamInfo* OggDemuxContext::FindTimedStream(uint32_t serial) const {
    const auto timed = std::span(streams).first(std::min(streamCount, streams.size()));
    return FindRow(timed, &OggStreamInfo::serial, serial);
}

void OggAddStreamHandler(OggDemuxContext& context, OggPacketCallback callback, uint32_t serial, bool parseOgmPackets) {
    if (context.handlers.size() == kOggMaxStreams) return;
    context.handlers.push_back({serial, parseOgmPackets, std::move(callback)});
}

int OggProcessNextPage(OggDemuxContext& context) {
    OggPageInfo page;
    if (OggReadPage(context, page) == kOggFailed) return kOggFailed;
    if (FindRow(context.handlers, &OggStreamHandler::serial, page.serial)) {
        return OggDeliverPagePackets(context, page, OggDispatchPacket);
    }
    OggSkipPageBody(context, page);
    return kOggOk;
}

int OggReadPage(OggDemuxContext& context, OggPageInfo& page, uint64_t searchLimit) {
    if (!FindCapturePattern(context, searchLimit)) return kOggFailed;
    const Bytes header = context.input.At(context.position, kOggMaxHeaderSize);
    if (!ParseOggPageHeader(header, page)) {
        context.position += header.size();
        return kOggFailed;
    }
    page.offset = context.position;
    context.position += page.headerSize;
    return int(page.PieceCount());
}

void OggReadPageBody(OggDemuxContext& context, OggPageInfo& page) {
    page.bytes = context.input.At(page.offset, page.pageSize);
    context.position = page.offset + std::max(page.bytes.size(), page.headerSize);
}

void OggSkipPageBody(OggDemuxContext& context, const OggPageInfo& page) {
    context.position = page.offset + page.pageSize;
}

int OggDeliverPagePackets(OggDemuxContext& context, OggPageInfo& page, OggPacketFunction deliver) {
    if (page.PieceCount() == 0) return kOggOk;
    OggReadPageBody(context, page);
    ByteReader body(page.Body());
    ByteVector joined = TakePacketStart(context, page);

    for (size_t i = 0; i < page.PieceCount(); ++i) {
        const Bytes piece = body.Take(page.sizes[i]);
        if (!body.Ok()) return kOggFailed;
        const bool isRest = i == 0 && page.continued;
        if (isRest && joined.empty()) continue;
        if (isRest) Append(joined, piece);

        if (i < page.completePackets) {
            deliver(context, isRest ? Bytes(joined) : piece, page, i);
            continue;
        }
        if (context.unfinished.size() == kOggMaxStreams) return kOggFailed;
        context.unfinished.push_back({page.serial, page.sequence, isRest ? std::move(joined) : ToVector(piece)});
        break;  // only the last piece can be unfinished
    }
    return kOggOk;
}

void OggDispatchPacket(OggDemuxContext& context, Bytes packet, const OggPageInfo& page, size_t index) {
    const std::optional<int64_t> granule = GranuleOfPacket(context, page, index);
    for (const OggStreamHandler& handler : context.handlers) {
        if (handler.serial != page.serial) continue;
        OggPacket described = OggParsePacket(packet, handler.parseOgmPackets);
        described.serial = page.serial;
        described.granule = granule.value_or(page.granule);
        described.granuleValid = granule.has_value();
        described.lastPage = page.lastPage;
        handler.callback(described);
    }
}

OggPacket OggParsePacket(Bytes packet, bool parseOgmPackets) {
    ByteReader in(packet);
    const uint8_t first = in.U8();
    if (first == kOggHeaderPacketType) return {.type = OggPacketType::Header, .data = in.Rest()};
    if (first == kOggCommentPacketType) return {.type = OggPacketType::Comment, .data = in.Rest()};
    if (!parseOgmPackets) return {.data = packet};

    const size_t lengthSize = size_t(first >> 6 | (first & 0x02) << 1);
    std::array<uint8_t, sizeof(uint32_t)> length{};
    std::ranges::copy(Slice(in.Take(lengthSize), 0, length.size()), length.begin());
    return {.type = first & kOgmSyncPointFlag ? OggPacketType::SyncPoint : OggPacketType::Data,
            .data = in.Rest(),
            .ogmLength = LoadLe<uint32_t>(length)};
}

}  // namespace KvMetaData
