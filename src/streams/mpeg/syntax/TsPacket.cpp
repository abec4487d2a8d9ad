#include "streams/mpeg/syntax/TsPacket.h"

#include "streams/mpeg/syntax/Fields.h"
#include "streams/mpeg/syntax/Sections.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr uint32_t kHeaderSize = 4;
constexpr uint8_t kHasPayload = 1;
constexpr uint8_t kHasAdaptation = 2;
constexpr uint8_t kWholePacketAdaptation = 183;

ClockReference ReadClockReference(BitReader& in) {
    const uint64_t base = in.Read64(33);
    in.Skip(6);
    return {base, uint16_t(in.Read(9))};
}

bool IsValid(const std::optional<ClockReference>& clock) {
    return !clock || clock->extension < kTicksPerStamp;
}

TsAdaptationExtension ReadExtension(BitReader& in) {
    TsAdaptationExtension extension{.length = uint8_t(in.Read(8))};
    if (extension.length == 0) return extension;

    const bool hasLtw = in.Flag();
    const bool hasPiecewiseRate = in.Flag();
    const bool hasSeamlessSplice = in.Flag();
    in.Skip(5);
    if (hasLtw) {
        extension.ltwValid = in.Flag();
        extension.ltwOffset = uint16_t(in.Read(15));
    }
    if (hasPiecewiseRate) {
        in.Skip(2);
        extension.piecewiseRate = in.Read(22);
    }
    if (hasSeamlessSplice) {
        extension.spliceType = uint8_t(in.Read(4));
        extension.dtsNextAccessUnit = ReadSplitTime(in);
    }
    return extension;
}

MpegResult ReadOptionalFields(BitReader& in, TsAdaptationField& field) {
    field.discontinuity = in.Flag();
    field.randomAccess = in.Flag();
    field.streamPriority = in.Flag();
    const bool hasPcr = in.Flag();
    const bool hasOpcr = in.Flag();
    const bool hasSplicingPoint = in.Flag();
    const bool hasPrivateData = in.Flag();
    const bool hasExtension = in.Flag();

    if (hasPcr) {
        field.pcrBaseEnd = BytePosition(in) + 5;
        field.pcr = ReadClockReference(in);
    }
    if (hasOpcr) field.opcr = ReadClockReference(in);
    if (!IsValid(field.pcr) || !IsValid(field.opcr)) return MpegInvalid;
    if (hasSplicingPoint) field.spliceCountdown = uint8_t(in.Read(8));
    if (hasPrivateData) {
        field.privateDataLength = uint8_t(in.Read(8));
        field.privateDataOffset = BytePosition(in);
        in.Skip(8 * *field.privateDataLength);
    }
    if (hasExtension) field.extension = ReadExtension(in);
    return in.Ok() ? MpegOk : MpegTooShort;
}

MpegResult ParseAdaptationField(Bytes packet, TsPacketHeader& header) {
    BitReader in(packet.first(kTsPacketSize));
    in.Skip(8 * kHeaderSize);
    TsAdaptationField& field = header.adaptation.emplace();
    field.length = uint8_t(in.Read(8));
    if (header.adaptationControl & kHasPayload) {
        if (field.length >= kWholePacketAdaptation) return MpegInvalid;
        header.payloadOffset = kHeaderSize + 1 + field.length;
    } else if (field.length != kWholePacketAdaptation) {
        return MpegInvalid;
    }
    return field.length == 0 ? MpegOk : ReadOptionalFields(in, field);
}

}  // namespace

MpegResult ParseTsPacketHeader(Bytes packet, TsPacketHeader& header) {
    if (packet.size() < kTsPacketSize) return MpegTooShort;
    if (packet[0] != kTsSyncByte) return MpegInvalid;

    header.transportError = packet[1] & 0x80;
    header.unitStart = packet[1] & 0x40;
    header.priority = packet[1] & 0x20;
    header.pid = LoadPid(packet, 1);
    header.scramblingControl = packet[3] >> 6;
    header.adaptationControl = packet[3] >> 4 & 3;
    header.continuityCounter = packet[3] & 0x0F;
    header.payloadOffset = header.adaptationControl & kHasPayload ? kHeaderSize : 0;
    header.adaptation.reset();
    if (header.adaptationControl == 0) return MpegInvalid;
    return header.adaptationControl & kHasAdaptation ? ParseAdaptationField(packet, header) : MpegOk;
}

bool IsPmtStartPacket(MpegProfile profile, Bytes packet) {
    constexpr size_t kMaxSectionLength = 1021;

    packet = Slice(packet, profile == MpegProfile::Hdmv ? kPrefixedTsPacketSize - kTsPacketSize : 0, kTsPacketSize);
    TsPacketHeader header;
    if (ParseTsPacketHeader(packet, header) != MpegOk || !header.unitStart) return false;

    const Bytes payload = header.Payload(packet);
    const Bytes section = Slice(payload, 1 + LoadBe<uint8_t>(payload));
    if (section.size() < kSectionHeaderSize) return false;
    const bool isOnlySection = section[6] == 0 && section[7] == 0;
    return section[0] == kPmtTableId && section[1] >> 6 == 0b10 && LoadLength12(section, 1) <= kMaxSectionLength &&
           isOnlySection;
}

}  // namespace KvMetaData::Mpeg
