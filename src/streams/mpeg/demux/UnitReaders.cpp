#include "streams/mpeg/demux/UnitReaders.h"

#include "streams/mpeg/syntax/PackHeader.h"
#include "streams/mpeg/syntax/PesPacket.h"
#include "streams/mpeg/syntax/PvaPacket.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {
namespace {

Bytes EndOfData(MpegInput& input) {
    KeepFirstFailure(input.error, MpegReadFailed);
    return {};
}

void TakeTimes(const PesTimes& times, MpegUnitInfo& unit) {
    unit.pts = times.pts;
    unit.dts = times.dts;
}

void DescribePsUnit(Bytes packet, MpegProfile profile, MpegUnitInfo& unit) {
    if (packet[3] < StreamId::kFirstPes) {
        unit.key = packet[3];
        if (PackHeader pack; ParsePackHeader(packet, pack) == MpegOk) {
            unit.clock = pack.scr.Ticks();
            unit.muxRate = pack.muxRate;
        }
    } else if (PesInfo info; ParsePesInfo(packet, true, profile, info) == MpegOk) {
        unit.key = info.Key();
        unit.streamClass = info.streamClass;
        TakeTimes({info.pts, info.dts}, unit);
    }
}

}  // namespace

Bytes MpegReadPsUnit(MpegInput& input, const MpegContainerInfo& container, MpegUnitInfo& unit) {
    size_t length = 0;
    const MpegResult result = GetPsUnitLength(MpegInputPeek(input, kMaxPackHeaderSize), length);
    if (result == MpegTooShort) return EndOfData(input);
    if (result != MpegOk) return {};

    const Bytes packet = MpegInputRead(input, length);
    if (!packet.empty()) DescribePsUnit(packet, container.profile, unit);
    return packet;
}

Bytes MpegReadTsPacket(MpegInput& input, const MpegContainerInfo& container, MpegUnitInfo& unit,
                       ParsedTsHeader& parsed) {
    parsed.syncByte = nullptr;
    const Bytes packet = MpegInputRead(input, container.PrefixSize() + kTsPacketSize);
    const Bytes fromSyncByte = Slice(packet, container.PrefixSize());
    if (LoadBe<uint8_t>(fromSyncByte) != kTsSyncByte) return {};

    TsPacketHeader& header = parsed.header;
    if (ParseTsPacketHeader(fromSyncByte, header) != MpegOk) {
        unit.key = kNullPid;
        return packet;
    }
    parsed.syncByte = fromSyncByte.data();
    unit.key = header.pid;
    unit.scrambled = header.scramblingControl != 0;
    unit.transportPriority = header.priority;
    unit.clock = header.Pcr();
    if (header.unitStart && !unit.scrambled) TakeTimes(ReadPesTimes(header.Payload(fromSyncByte)), unit);
    return packet;
}

Bytes MpegReadPvaPacket(MpegInput& input, MpegUnitInfo& unit) {
    constexpr uint64_t kPvaTimeRange = (uint64_t(1) << 32) * kTicksPerStamp;

    const Bytes header = MpegInputPeek(input, kPvaHeaderSize);
    if (header.size() < kPvaHeaderSize) return EndOfData(input);
    if (LoadBe<uint16_t>(header) != kPvaSignature) return {};
    const PvaPacket packet{MpegInputRead(input, PvaPacket{header}.Length())};
    if (packet.bytes.empty()) return {};

    unit.key = packet.Key();
    if (const auto pts = packet.VideoPts()) unit.pts = *pts * kTicksPerStamp;
    if (unit.key == kPvaAudio) TakeTimes(ReadPesTimes(packet.Payload()), unit);
    if (unit.pts) *unit.pts %= kPvaTimeRange;
    return packet.bytes;
}

}  // namespace KvMetaData::Mpeg
