#include "streams/mpeg/StreamSlots.h"

#include "base/Table.h"
#include "streams/analysers/LpcmHeaders.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr size_t kMaxSlots = 128;
constexpr size_t kVideoLimit = 768 * KiB;
constexpr size_t kAudioLimit = 16 * KiB;
/// Of all slots together: up to the first everything is kept; beyond the second, slots that are short stay short.
constexpr uint64_t kMinTotalBytes = 3 * MiB;
constexpr uint64_t kMaxTotalBytes = 10 * MiB;

size_t LpcmHeaderSize(MpegCodec codec) {
    switch (codec) {
        case MpegCodec::LpcmDvd: return LpcmDvdHeader::kSize;
        case MpegCodec::LpcmHdDvd: return LpcmHdDvdHeader::kSize;
        case MpegCodec::LpcmHdmv: return LpcmHdmvHeader::kSize;
        default: return 0;
    }
}

}  // namespace

std::vector<MpegStreamInfo> ListMpegStreams(const MpegParserContext& parser) {
    std::vector<MpegStreamInfo> streams;
    MpegProgramCursor programs = MpegParserOpenProgramList(parser);
    for (MpegProgramInfo program; MpegParserNextProgramInfo(programs, program) == MpegOk;) {
        auto cursor = MpegParserOpenStreamList(parser, program.number);
        for (MpegStreamInfo stream; cursor && MpegParserNextStreamInfo(*cursor, stream) == MpegOk;) {
            streams.push_back(std::move(stream));
        }
    }
    return streams;
}

MpegStreamSlots::~MpegStreamSlots() {
    for (const MpegHandlerId handler : m_handlers) MpegParserRemoveHandler(m_parser, handler);
}

MpegResult MpegStreamSlots::RegisterMpegStreamSlots(std::span<const MpegStreamInfo> streams) {
    for (const MpegStreamInfo& stream : streams) {
        if (!stream.IsVideoOrAudio() || m_slots.size() == kMaxSlots) continue;
        MpegStreamSlot& slot = m_slots.emplace_back(
            MpegStreamSlot{.key = stream.key,
                           .limit = stream.kind == MpegStreamKind::Video ? kVideoLimit : kAudioLimit,
                           .headerSize = LpcmHeaderSize(stream.codec)});
        const auto kind = IsLpcm(stream.codec) ? MpegHandlerKind::PesPayload : MpegHandlerKind::EsPayload;
        const auto collect = [this, &slot](Bytes data, const MpegPayloadUnit& unit) {
            return OnMpegSlotPayload(data, unit, slot);
        };
        const MpegResult result =
            MpegParserAddStreamHandler(m_parser, kind, stream.key, {collect}, m_handlers.emplace_back());
        if (result != MpegOk) return result;
    }
    return MpegOk;
}

void MpegStreamSlots::ReadMpegUntilSlotsFilled(bool thorough) {
    MpegUnitInfo unit;
    while (!m_slots.empty() && (thorough || !AreMpegSlotsFilled())) {
        if (MpegParserReadNext(m_parser, unit) != MpegOk) return;
    }
}

const MpegStreamSlot* MpegStreamSlots::Find(StreamKey key) const {
    return FindRow(m_slots, &MpegStreamSlot::key, key);
}

MpegResult MpegStreamSlots::OnMpegSlotPayload(Bytes data, const MpegPayloadUnit& unit, MpegStreamSlot& slot) {
    if (unit.hasTime) {
        // Reordered pictures come with earlier times than the ones before them.
        const auto time = int64_t(unit.time);
        if (!slot.earliestTime) slot.bytesBeforeFirstTime = slot.bytesFed;
        slot.latestTime = slot.earliestTime ? std::max(slot.latestTime, time) : time;
        slot.earliestTime = std::min(slot.earliestTime.value_or(time), time);
        slot.bytesBeforeLastTime = slot.bytesFed;
    }
    slot.bytesFed += data.size();
    slot.payloadBytes += Slice(data, slot.headerSize).size();
    if (m_totalBytes < kMinTotalBytes || slot.collected.size() < slot.limit) {
        MakeRoom(slot, data.size());
        Append(slot.collected, data);
    }
    m_totalBytes += data.size();
    return MpegOk;
}

/// Room for what the slot can still be given, so that megabytes of video are not copied again and again as they grow:
/// its limit at first, and beyond that what the slots may take together. A video slot, of which there are few and
/// which usually takes most of that, gets both at once, so that its first stretch is not copied either.
void MpegStreamSlots::MakeRoom(MpegStreamSlot& slot, size_t more) const {
    ByteVector& bytes = slot.collected;
    if (bytes.size() + more <= bytes.capacity()) return;
    const uint64_t allowance = m_totalBytes < kMinTotalBytes ? kMinTotalBytes - m_totalBytes : 0;
    const size_t untilLimit = bytes.size() < slot.limit ? slot.limit - bytes.size() : 0;
    const bool isVideo = slot.limit == kVideoLimit;
    const size_t room = isVideo ? std::max<size_t>(untilLimit, allowance) : untilLimit != 0 ? untilLimit : allowance;
    bytes.reserve(bytes.size() + room + more);
}

bool MpegStreamSlots::AreMpegSlotsFilled() const {
    const auto isFull = [](const MpegStreamSlot& slot) { return slot.collected.size() >= slot.limit; };
    return m_totalBytes > kMaxTotalBytes || (m_totalBytes >= kMinTotalBytes && std::ranges::all_of(m_slots, isFull));
}

}  // namespace KvMetaData::Mpeg
