#include "streams/mpeg/demux/PacketReader.h"

#include <new>
#include <utility>

#include "streams/mpeg/syntax/Fields.h"
#include "streams/mpeg/syntax/PackHeader.h"
#include "streams/mpeg/syntax/PvaPacket.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {
namespace {

// Each of the feed steps looks at the front of `bytes` and says how many it has consumed, or that it has to wait.
constexpr size_t kWait = 0;

void ReportLostSync(MpegPacketReader& reader) {
    reader.synced = false;
    if (reader.config.lostSync) reader.config.lostSync();
}

size_t SkipDamage(MpegPacketReader& reader, size_t count) {
    if (reader.synced) ReportLostSync(reader);
    return count;
}

size_t Deliver(MpegPacketReader& reader, Bytes unit) {
    reader.synced = true;
    if (reader.config.unit) reader.config.unit(unit);
    return unit.size();
}

size_t MpegPsReaderFeed(MpegPacketReader& reader, Bytes bytes) {
    constexpr std::string_view kPrefix("\0\0\1", 3);

    if (bytes.size() < kStartCodeSize) return kWait;
    if (!StartsWith(bytes, kPrefix)) {
        ReportLostSync(reader);
        return std::min(AsText(bytes).find(kPrefix), bytes.size() - kPrefix.size());
    }

    size_t length = 0;
    MpegResult result = GetPsUnitLength(bytes, length);
    if (result == MpegOk && !reader.synced) result = CheckPsUnit(bytes);
    if (result == MpegInvalid) return SkipDamage(reader, kPrefix.size());
    if (result != MpegOk || bytes.size() < length) return kWait;
    if (!reader.synced) {
        if (bytes.size() < length + kStartCodeSize) return kWait;
        if (!HasStartCode(bytes, StreamId::kEndCode, length)) return kStartCodeSize;
    }

    Deliver(reader, bytes.first(length));
    if (bytes[3] == StreamId::kEndCode) ReportLostSync(reader);
    return length;
}

size_t MpegTsReaderFeed(MpegPacketReader& reader, Bytes bytes) {
    const size_t packetSize = reader.config.profile == MpegProfile::Hdmv ? kPrefixedTsPacketSize : kTsPacketSize;
    const size_t prefixSize = packetSize - kTsPacketSize;

    if (bytes.size() < packetSize) return kWait;
    if (bytes[prefixSize] != kTsSyncByte) return SkipDamage(reader, 1);
    if (!reader.synced) {
        if (bytes.size() < kTsPacketsToSync * packetSize) return kWait;
        TsPacketHeader header;
        for (size_t i = 0; i < kTsPacketsToSync; ++i) {
            if (ParseTsPacketHeader(bytes.subspan(i * packetSize + prefixSize), header) != MpegOk) return 1;
        }
    }
    return Deliver(reader, bytes.first(packetSize));
}

size_t MpegPvaReaderFeed(MpegPacketReader& reader, Bytes bytes) {
    constexpr size_t kLookAhead = 16;

    if (bytes.size() < kPvaHeaderSize) return kWait;
    if (!IsValidPvaHeader(bytes)) return SkipDamage(reader, 1);
    const size_t length = PvaPacket{bytes}.Length();
    if (bytes.size() < length + (reader.synced ? 0 : kLookAhead)) return kWait;
    if (!reader.synced && !IsValidPvaHeader(bytes.subspan(length))) return 1;
    return Deliver(reader, bytes.first(length));
}

size_t FeedStep(MpegPacketReader& reader, Bytes bytes) {
    switch (reader.config.kind) {
        case MpegContainerKind::Program: return MpegPsReaderFeed(reader, bytes);
        case MpegContainerKind::Transport: return MpegTsReaderFeed(reader, bytes);
        case MpegContainerKind::Pva: return MpegPvaReaderFeed(reader, bytes);
        default: return bytes.size();
    }
}

}  // namespace

MpegResult MpegPacketReaderInit(MpegPacketReader& reader, MpegPacketReaderConfig config) {
    if (config.kind == MpegContainerKind::Unknown) return MpegBadArgument;
    reader = {.config = std::move(config)};
    return MpegOk;
}

MpegResult MpegPacketReaderFeed(MpegPacketReader& reader, Bytes data) try {
    Append(reader.held, data);
    Bytes rest = reader.held;
    while (const size_t consumed = FeedStep(reader, rest)) rest = rest.subspan(consumed);
    reader.held.erase(reader.held.begin(), reader.held.end() - std::ssize(rest));
    return MpegOk;
} catch (const std::bad_alloc&) {
    return MpegNoMemory;
}

void MpegPacketReaderFree(MpegPacketReader& reader) {
    reader = {};
}

}  // namespace KvMetaData::Mpeg
