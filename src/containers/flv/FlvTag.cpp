/*
 * Reads one tag per call. The context's position points at the size field in front of a tag, so
 * the header begins four bytes further on. The first bytes of the data are decoded to describe the
 * tag and to find its payload, which is then loaded into the context's buffer and handed to the
 * handler for its kind. The position moves last, so a failed read or a handler that stops leaves
 * it at the same tag.
 */
#include "containers/flv/FlvTag.h"

#include <new>

#include "base/ByteReader.h"
#include "containers/flv/FlvVideo.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kTicksPerMillisecond = 10'000;
constexpr uint32_t kSoundRates[] = {5512, 11025, 22050, 44100};
constexpr uint8_t kSequenceHeaderPacket = 0;
constexpr uint8_t kNalUnitPacket = 1;
/// Enough for the codec fields and a picture size behind them.
constexpr size_t kDataStartSize = 16;

// The two describers leave `in` at the payload and tell whether there is one.

bool DescribeAudio(ByteReader& in, FlvTagInfo& tag) {
    const uint8_t first = in.U8();
    tag.soundFormat = FlvSoundFormat(first >> 4);
    // A first byte of 0xAF gives format 10, rate index 3 for 44100 Hz, 16 bits and two channels.
    tag.sound = {.samplingRate = kSoundRates[first >> 2 & 3],
                 .sampleSize = first & 2 ? 16u : 8u,
                 .channels = first & 1 ? 2u : 1u};
    if (tag.soundFormat == FlvSoundFormat::Aac) tag.sequenceHeader = in.U8() == kSequenceHeaderPacket && in.Ok();
    // The reader sees no more than dataSize bytes, so the difference cannot wrap while the reader
    // is Ok; otherwise the result is false and the tag is not delivered.
    tag.payloadSize = tag.dataSize - uint32_t(in.Position());
    return in.Ok();
}

bool DescribeVideo(ByteReader& in, FlvTagInfo& tag) {
    const uint8_t first = in.U8();
    tag.frameType = first >> 4;
    // Command frames carry no picture. The tag is still described by its frame type, but no
    // handler gets it.
    if (tag.frameType == kFlvCommandFrame) return false;

    tag.videoCodec = FlvVideoCodec(first & 0x0F);
    std::optional<uint32_t> offsetToAlpha;
    if (tag.videoCodec == FlvVideoCodec::SorensonH263) {
        tag.picture = PeekSorensonPictureSize(in.Rest());
    } else if (tag.videoCodec == FlvVideoCodec::Vp6 || tag.videoCodec == FlvVideoCodec::Vp6Alpha) {
        const uint8_t adjustment = in.U8();
        // The offset tells where the alpha picture begins, so it is also the length of the colour
        // picture, the only part delivered.
        if (tag.videoCodec == FlvVideoCodec::Vp6Alpha) offsetToAlpha = in.U24Be();
        if (in.Ok()) tag.picture = PeekVp6PictureSize(in.Rest(), adjustment);
    } else if (tag.videoCodec == FlvVideoCodec::Avc) {
        const uint8_t packetType = in.U8();
        tag.sequenceHeader = in.Ok() && packetType == kSequenceHeaderPacket;
        const uint32_t compositionTime = in.U24Be();
        if (packetType == kNalUnitPacket) tag.compositionOffset = compositionTime * kTicksPerMillisecond;
    }

    const uint32_t rest = tag.dataSize - uint32_t(in.Position());
    // An empty optional compares less than any number, so this test fails only for a stated offset
    // beyond the data.
    if (!in.Ok() || offsetToAlpha > rest) return false;
    tag.payloadSize = offsetToAlpha.value_or(rest);
    return true;
}

FlvTagKind KindOf(FlvTagType type) {
    switch (type) {
        case FlvTagType::Audio: return FlvTagKind::Audio;
        case FlvTagType::Video: return FlvTagKind::Video;
        case FlvTagType::Script: return FlvTagKind::Script;
    }
    // The type is a raw byte cast to the enum, so values without a name do occur and end up here.
    return FlvTagKind::Other;
}

/// Who gets the payload of a tag, and where that begins.
struct Delivery {
    FlvPacketHandler* handler = nullptr;
    uint64_t position = 0;
};

Delivery DescribeData(FlvContext& context, uint64_t dataStart, FlvTagInfo& tag) {
    if (tag.dataSize == 0 || tag.kind == FlvTagKind::Other) return {};
    if (tag.kind == FlvTagKind::Script) {
        tag.payloadSize = tag.dataSize;
        return {context.scriptHandler, dataStart};
    }

    std::array<uint8_t, kDataStartSize> storage;
    const auto start = MutableBytes(storage).first(std::min<size_t>(storage.size(), tag.dataSize));
    // Unreadable data is described as zeros instead of failing the call, which lets a walk over
    // the tags go on.
    if (!context.file.ReadAt(dataStart, start)) std::ranges::fill(start, 0);
    ByteReader in(start);
    const bool isVideo = tag.kind == FlvTagKind::Video;
    if (!(isVideo ? DescribeVideo(in, tag) : DescribeAudio(in, tag))) return {};
    return {isVideo ? context.handlers.video : context.handlers.audio, dataStart + in.Position()};
}

FlvStatus Deliver(FlvContext& context, const Delivery& delivery, const FlvTagInfo& tag) {
    try {
        // A handler that declines the payload is still called, with an empty one: reading zero
        // bytes succeeds without touching the file. The buffer is shared by all tags, so a payload
        // lasts only until the next delivery.
        context.payload.resize(delivery.handler->WantsPayload(tag) ? tag.payloadSize : 0);
    } catch (const std::bad_alloc&) {
        return FlvStatus::OutOfMemory;
    }
    if (!context.file.ReadAt(delivery.position, context.payload)) return FlvStatus::ReadFailed;
    return delivery.handler->OnPacket(tag, context.payload) ? FlvStatus::Ok : FlvStatus::StoppedByHandler;
}

}  // namespace

FlvStatus FlvReadTag(FlvContext& context, FlvTagInfo* description, bool callHandlers) {
    const uint64_t start = context.position + kFlvSizeFieldLength;
    const auto header = context.file.ReadTagHeaderAt(start);
    if (!header) return FlvStatus::EndOfData;
    // The end is where the next size field begins. A header at 13 with 100 bytes of data ends at
    // 124, and the next header stands at 128.
    const uint64_t end = start + header->TagSize();
    // A tag whose data is not all there yet is refused; in a growing file the same call can
    // succeed later.
    if (!context.file.Reaches(end)) return FlvStatus::ReadFailed;

    FlvTagInfo tag{.kind = KindOf(header->type),
                   .time = uint64_t(header->milliseconds) * kTicksPerMillisecond,
                   .dataSize = header->dataSize};
    const Delivery delivery = DescribeData(context, start + FlvTagHeader::kSize, tag);
    if (callHandlers && delivery.handler) {
        if (const FlvStatus status = Deliver(context, delivery, tag); status != FlvStatus::Ok) return status;
    }
    context.position = end;
    if (description) *description = tag;
    return FlvStatus::Ok;
}

}  // namespace KvMetaData
