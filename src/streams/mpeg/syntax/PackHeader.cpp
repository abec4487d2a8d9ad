/*
 * Parses the units of a program stream that frame its PES packets: the pack header, the system
 * header and the end code. The form bits after the start code decide between MPEG-1 and MPEG-2,
 * and with that the length, before a BitReader walks the fields. GetPsUnitLength tells how far the
 * next unit reaches, while CheckPsUnit parses the whole header and hands all other start codes to
 * ParsePesPacket. Outputs count only when the result is MpegOk.
 */
#include "streams/mpeg/syntax/PackHeader.h"

#include "streams/mpeg/syntax/Fields.h"
#include "streams/mpeg/syntax/PesPacket.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr size_t kMpeg1PackSize = 12;
constexpr size_t kMpeg2PackSize = 14;

bool StartsWithCode(Bytes bytes, uint8_t id) {
    return LoadBe<uint32_t>(bytes) == (0x100u | id);
}

}  // namespace

// An MPEG-1 pack (0010 in the top four bits) has a fixed 12 bytes. An MPEG-2 pack (01 in the top
// two) adds the stuffing count from the low three bits of byte 13, so it takes 14 to 21 bytes.
MpegResult GetPackHeaderLength(Bytes bytes, size_t& length) {
    if (bytes.size() <= kStartCodeSize) return MpegTooShort;
    const uint8_t form = bytes[kStartCodeSize];
    if (form >> 4 == 0b0010) {
        length = kMpeg1PackSize;
        return MpegOk;
    }
    if (form >> 6 != 0b01) return MpegInvalid;
    if (bytes.size() < kMpeg2PackSize) return MpegTooShort;
    length = kMpeg2PackSize + (bytes[kMpeg2PackSize - 1] & 7);
    return MpegOk;
}

MpegResult ParsePackHeader(Bytes bytes, PackHeader& header) {
    header = {};
    if (bytes.size() <= kStartCodeSize) return MpegTooShort;
    if (!StartsWithCode(bytes, StreamId::kPack)) return MpegInvalid;
    if (const MpegResult result = GetPackHeaderLength(bytes, header.length)) return result;
    if (bytes.size() < header.length) return MpegTooShort;

    // The length alone tells the forms apart, since an MPEG-1 header is 12 bytes and an MPEG-2 one
    // at least 14.
    header.isMpeg2 = header.length >= kMpeg2PackSize;
    BitReader in(bytes);
    in.Skip(8 * kStartCodeSize + (header.isMpeg2 ? 2 : 4));
    header.scr.base = ReadSplitTime(in);
    // Rounds up to whole bytes: MPEG-2 stops at bit 70 and MPEG-1 at bit 72, and both give 9.
    header.scrBaseEnd = uint32_t((in.Position() + 7) / 8);
    if (header.isMpeg2) header.scr.extension = uint16_t(in.Read(9));
    in.Skip(1);
    header.muxRate = in.Read(22);
    if (header.isMpeg2) header.stuffingLength = uint8_t(header.length - kMpeg2PackSize);
    return MpegOk;
}

MpegResult ParseSystemHeader(Bytes bytes, SystemHeader& header) {
    header = {};
    if (bytes.size() < SystemHeader::kStreamListOffset) return MpegTooShort;
    if (!StartsWithCode(bytes, StreamId::kSystemHeader)) return MpegInvalid;
    header.length = GetUnitLength(bytes);
    // A coded length too small for the fixed fields is rejected before they are read.
    if (header.length < SystemHeader::kStreamListOffset) return MpegInvalid;
    if (bytes.size() < header.length) return MpegTooShort;

    BitReader in(bytes.subspan(kStartCodeSize));
    header.headerLength = uint16_t(in.Read(16));
    in.Skip(1);
    header.rateBound = in.Read(22);
    in.Skip(1);
    header.audioBound = uint8_t(in.Read(6));
    header.fixedRate = in.Flag();
    header.constrained = in.Flag();
    header.audioLock = in.Flag();
    header.videoLock = in.Flag();
    in.Skip(1);
    header.videoBound = uint8_t(in.Read(5));
    header.packetRateRestriction = in.Flag();
    const bool reservedBitsSet = in.Read(7) == 0x7F;
    return reservedBitsSet ? MpegOk : MpegInvalid;
}

MpegResult GetPsUnitLength(Bytes bytes, size_t& length) {
    if (bytes.size() < kStartCodeSize) return MpegTooShort;
    if (!HasStartCode(bytes, StreamId::kEndCode)) return MpegInvalid;
    switch (bytes[3]) {
        case StreamId::kEndCode: length = kStartCodeSize; return MpegOk;
        case StreamId::kPack: return GetPackHeaderLength(bytes, length);
        // The length is assigned even when the result is MpegTooShort, so test the result first.
        default: length = GetUnitLength(bytes); return bytes.size() < kUnitHeadSize ? MpegTooShort : MpegOk;
    }
}

MpegResult CheckPsUnit(Bytes bytes) {
    if (StartsWithCode(bytes, StreamId::kEndCode)) return MpegOk;
    if (PackHeader pack; StartsWithCode(bytes, StreamId::kPack)) return ParsePackHeader(bytes, pack);
    if (SystemHeader system; StartsWithCode(bytes, StreamId::kSystemHeader)) return ParseSystemHeader(bytes, system);
    PesHeader pes;
    return ParsePesPacket(bytes, pes);
}

}  // namespace KvMetaData::Mpeg
