/*
 * Reads PES packet headers at three depths. ParsePesPacket decodes all fields of either form
 * through a BitReader; ParsePesInfo and ParseAssembledPesInfo share ReadHeaderInfo, which takes a
 * shortcut for MPEG-2 and falls back on the full parse; ReadPesTimes fetches just the time stamps,
 * again with a shortcut first. PesHeader keeps stamps as coded, whereas PesInfo and PesTimes hold
 * them multiplied by kTicksPerStamp. The optional fields have no offsets of their own, so they
 * must be read in coded order.
 */
#include "streams/mpeg/syntax/PesPacket.h"

#include "base/Table.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr size_t kMpeg2FixedSize = 9;
constexpr size_t kTimeStampSize = 5;

// The four bits in front of a time stamp. The first two are also the values of PTS_DTS_flags.
constexpr uint32_t kPtsOnly = 0b10;
constexpr uint32_t kPtsAndDts = 0b11;
constexpr uint32_t kDtsPrefix = 0b01;

constexpr uint32_t kMpeg2Prefix = 0b10;
constexpr uint32_t kStdBufferPrefix = 0b01;

/// Stream map, padding, private stream 2, ECM, EMM, DSM-CC, H.222.1 type E and directory.
constexpr bool HasBareHeader(uint8_t streamId) {
    return IsOneOf(streamId, 0xBC, 0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF);
}

bool HasBytes(const BitReader& in, size_t count) {
    return in.Remaining() >= 8 * count;
}

// `form` is both the choice of stamps and the prefix expected before the PTS: 2 means five bytes
// starting with 0010, 3 means ten bytes starting with 0011 and then 0001 before the DTS. A bad DTS
// prefix fails with `pts` already set.
MpegResult ReadTimeStamps(BitReader& in, uint32_t form, PesHeader& header) {
    if (!HasBytes(in, form == kPtsAndDts ? 2 * kTimeStampSize : kTimeStampSize)) return MpegTooShort;
    header.ptsOffset = BytePosition(in);
    if (in.Read(4) != form) return MpegInvalid;
    header.pts = ReadSplitTime(in);
    if (form == kPtsOnly) return MpegOk;
    if (in.Read(4) != kDtsPrefix) return MpegInvalid;
    header.dts = ReadSplitTime(in);
    return MpegOk;
}

PesStdBuffer ReadStdBuffer(BitReader& in) {
    in.Skip(2);
    // Braced initializers run left to right, so the scale bit is read before the 13 size bits;
    // with the two prefix bits that makes two bytes.
    return {.scale = in.Flag(), .size = uint16_t(in.Read(13))};
}

// This form codes no header length, so the payload starts where the reader stops. An optional
// buffer field comes first, then either time stamps or the single byte 0x0F.
MpegResult ParsePesHeaderMpeg1(BitReader& in, PesHeader& header) {
    constexpr uint32_t kNoTimeStamps = 0x0F;

    if (in.Peek(2) == kStdBufferPrefix) header.stdBuffer = ReadStdBuffer(in);
    if (!HasBytes(in, 1)) return MpegTooShort;
    // Only a peek, because ReadTimeStamps reads and checks the same four bits again.
    if (const uint32_t form = in.Peek(4); form == kPtsOnly || form == kPtsAndDts) {
        if (const MpegResult result = ReadTimeStamps(in, form, header)) return result;
    } else if (in.Read(8) != kNoTimeStamps) {
        return MpegInvalid;
    }
    header.payloadOffset = BytePosition(in);
    return MpegOk;
}

// Takes 48 bits in all: two reserved, 36 for the base with its markers, nine for the extension and
// a last marker.
ClockReference ReadEscr(BitReader& in) {
    in.Skip(2);
    const ClockReference escr{.base = ReadSplitTime(in), .extension = uint16_t(in.Read(9))};
    in.Skip(1);
    return escr;
}

// The low five bits change meaning with the control value. For fast forward, 10110 gives field id
// 2, intra slice refresh on and frequency truncation 2; for slow motion the same bits are a repeat
// count of 22. With other control values they are dropped.
PesTrickMode ReadTrickMode(BitReader& in) {
    enum Control : uint8_t { kFastForward, kSlowMotion, kFreezeFrame, kFastReverse, kSlowReverse };

    PesTrickMode mode{.control = uint8_t(in.Read(3))};
    const auto fields = uint8_t(in.Read(5));
    if (IsOneOf(mode.control, kFastForward, kFastReverse, kFreezeFrame)) mode.fieldId = fields >> 3;
    if (IsOneOf(mode.control, kFastForward, kFastReverse)) {
        mode.intraSliceRefresh = fields & 4;
        mode.frequencyTruncation = fields & 3;
    }
    if (IsOneOf(mode.control, kSlowMotion, kSlowReverse)) mode.repeatControl = fields;
    return mode;
}

uint32_t ReadAfterMarker(BitReader& in, unsigned count) {
    in.Skip(1);
    return in.Read(count);
}

void ReadSecondExtension(BitReader& in, PesHeader& header) {
    const uint32_t length = ReadAfterMarker(in, 7);
    header.extensionFieldLength = uint8_t(length);
    // A clear top bit marks a stream id extension, so the whole byte equals its seven-bit value
    // and can be peeked as it is.
    const bool hasStreamIdExtension = length != 0 && in.Peek(1) == 0;
    if (hasStreamIdExtension) header.streamIdExtension = uint8_t(in.Peek(8));
    // Skips the full field, including the byte that was only peeked, whatever else it holds.
    in.Skip(8 * length);
}

// One byte of flags announces the fields, which follow in the order of the flags. Most reads are
// not checked one by one; the Ok() at the end reports running out of bytes.
MpegResult ReadExtension(BitReader& in, PesHeader& header) {
    constexpr size_t kPrivateDataSize = 16;

    const bool hasPrivateData = in.Flag();
    const bool hasPackField = in.Flag();
    const bool hasSequenceCounter = in.Flag();
    const bool hasStdBuffer = in.Flag();
    in.Skip(3);
    const bool hasSecondExtension = in.Flag();

    if (hasPrivateData) {
        header.privateDataOffset = BytePosition(in);
        in.Skip(8 * kPrivateDataSize);
    }
    if (hasPackField) {
        header.packFieldLength = uint8_t(in.Read(8));
        header.packFieldOffset = BytePosition(in);
        in.Skip(8 * header.packFieldLength);
    }
    if (hasSequenceCounter) {
        // Two bytes: marker and seven-bit counter, then marker, MPEG-1 flag and six-bit stuffing
        // length. The initializers' left-to-right order keeps the reads in step.
        header.sequenceCounter = PesSequenceCounter{.counter = uint8_t(ReadAfterMarker(in, 7)),
                                                    .isMpeg1 = ReadAfterMarker(in, 1) != 0,
                                                    .originalStuffLength = uint8_t(in.Read(6))};
    }
    if (hasStdBuffer) {
        // Checked before the peek, so that a cut-off field counts as too short and not as a wrong
        // prefix.
        if (!HasBytes(in, 2)) return MpegTooShort;
        if (in.Peek(2) != kStdBufferPrefix) return MpegInvalid;
        header.stdBuffer = ReadStdBuffer(in);
    }
    if (hasSecondExtension) ReadSecondExtension(in, header);
    return in.Ok() ? MpegOk : MpegTooShort;
}

// Expects the reader at the byte with the 10 prefix, which ParsePesPacket has already matched. Two
// flag bytes and the header data length come first, then the optional fields in flag order.
MpegResult ParsePesHeaderMpeg2(BitReader& in, PesHeader& header) {
    if (!HasBytes(in, 3)) return MpegTooShort;
    in.Skip(2);
    header.scramblingControl = uint8_t(in.Read(2));
    header.priority = in.Flag();
    header.dataAlignment = in.Flag();
    header.copyright = in.Flag();
    header.original = in.Flag();
    const uint32_t timeStamps = in.Read(2);
    const bool hasEscr = in.Flag();
    const bool hasEsRate = in.Flag();
    const bool hasTrickMode = in.Flag();
    const bool hasCopyInfo = in.Flag();
    const bool hasCrc = in.Flag();
    header.hasExtension = in.Flag();
    header.headerDataLength = uint8_t(in.Read(8));
    // Taken from the coded length and not from the reader, so stuffing after the optional fields
    // is passed over. A length of 10 puts the payload at 19.
    header.payloadOffset = kMpeg2FixedSize + header.headerDataLength;

    // The flag value 01 would mean a DTS without a PTS, which the format forbids.
    if (timeStamps == kDtsPrefix) return MpegInvalid;
    if (timeStamps != 0) {
        if (const MpegResult result = ReadTimeStamps(in, timeStamps, header)) return result;
    }
    if (hasEscr) header.escr = ReadEscr(in);
    // The 22-bit rate has a marker on both sides: the first is skipped, the second is read along
    // and shifted out.
    if (hasEsRate) header.esRate = ReadAfterMarker(in, 23) >> 1;
    if (hasTrickMode) header.trickMode = ReadTrickMode(in);
    if (hasCopyInfo) header.additionalCopyInfo = uint8_t(ReadAfterMarker(in, 7));
    if (hasCrc) header.previousCrc = uint16_t(in.Read(16));
    if (header.hasExtension) return ReadExtension(in, header);
    return in.Ok() ? MpegOk : MpegTooShort;
}

std::optional<uint64_t> InTicks(std::optional<uint64_t> stamp) {
    return stamp ? std::optional(*stamp * kTicksPerStamp) : std::nullopt;
}

/// The common case, without a look at the fields that delivery does not need.
MpegResult ReadMpeg2Info(Bytes bytes, PesInfo& info) {
    // Running out of bytes is MpegInvalid on this path, where the full parse answers MpegTooShort.
    if (bytes.size() < kMpeg2FixedSize) return MpegInvalid;
    info.payloadOffset = kMpeg2FixedSize + bytes[8];

    BitReader in(bytes.subspan(kMpeg2FixedSize));
    const auto readTimeStamp = [&in] {
        in.Skip(4);
        return ReadSplitTime(in) * kTicksPerStamp;
    };
    const uint32_t timeStamps = bytes[7] >> 6;
    // Value 3 passes both tests and reads the PTS, then the DTS after it; value 1 passes neither
    // and leaves both stamps empty.
    if (timeStamps >= kPtsOnly) info.pts = readTimeStamp();
    if (timeStamps == kPtsAndDts) info.dts = readTimeStamp();
    return in.Ok() ? MpegOk : MpegInvalid;
}

// The routes for bare headers and for MPEG-2 do not look at the start code, so `bytes` must
// already be known to begin with one.
MpegResult ReadHeaderInfo(Bytes bytes, PesInfo& info) {
    info = {};
    if (bytes.size() < kUnitHeadSize) return MpegTooShort;
    info.streamId = bytes[3];
    info.totalLength = GetPesPacketLength(bytes);
    if (HasBareHeader(info.streamId)) {
        info.payloadOffset = kUnitHeadSize;
        return MpegOk;
    }
    // An extended stream id needs the stream id extension, which lies deep in the optional fields,
    // so it goes through the full parse like MPEG-1 headers do.
    if (info.streamId != StreamId::kExtended) {
        if (bytes.size() == kUnitHeadSize) return MpegInvalid;
        if (bytes[kUnitHeadSize] >> 6 == kMpeg2Prefix) return ReadMpeg2Info(bytes, info);
    }

    PesHeader header;
    if (const MpegResult result = ParsePesPacket(bytes, header)) return result;
    info.subStreamId = header.streamIdExtension.value_or(0);
    info.payloadOffset = header.payloadOffset;
    info.pts = InTicks(header.pts);
    info.dts = InTicks(header.dts);
    return MpegOk;
}

// The id range is inclusive. The header length counts from the start of the payload and includes
// the id byte, so 1 means that nothing but the id precedes the data.
struct PrivateSubStream {
    uint8_t firstId;
    uint8_t lastId;
    MpegStreamClass streamClass;
    uint8_t headerLength;
};

constexpr PrivateSubStream kPrivateSubStreams[] = {
    {0x20, 0x3F, {MpegStreamKind::Subpicture, MpegCodec::DvdSubpicture}, 1},
    {0x80, 0x87, {MpegStreamKind::Audio, MpegCodec::Ac3}, 4},
    {0x88, 0x8F, {MpegStreamKind::Audio, MpegCodec::Hda}, 4},
    {0xA0, 0xA7, {MpegStreamKind::Audio, MpegCodec::LpcmDvd}, 7},
    {0xB0, 0xB7, {MpegStreamKind::Audio, MpegCodec::SomtLossless}, 5},
    {0xC0, 0xCF, {MpegStreamKind::Audio, MpegCodec::SOMT_Digital_Audio_Plus}, 4},
};

void ClassifyPrivateStream1(Bytes payload, MpegProfile profile, PesInfo& info) {
    info.subStreamId = LoadBe<uint8_t>(payload);
    for (const PrivateSubStream& row : kPrivateSubStreams) {
        if (info.subStreamId < row.firstId || info.subStreamId > row.lastId) continue;
        info.streamClass = row.streamClass;
        info.subHeaderLength = row.headerLength;
        return;
    }
    // Reached when no row claims the first byte. The id joins the high half of that byte to the
    // low half of the next: 0x70 and 0x01 give 0x71. The stream class stays unset.
    if (profile == MpegProfile::Svcd) {
        info.subStreamId = (info.subStreamId & 0xF0) | (LoadBe<uint8_t>(payload, 1) & 0x0F);
        info.subHeaderLength = 2;
    }
}

// Audio ids get a kind but no codec, as do video ids other than 0xE2. The extended case relies on
// the `subStreamId` that ReadHeaderInfo has stored; the private cases take theirs from the
// payload.
void Classify(Bytes payload, MpegProfile profile, PesInfo& info) {
    constexpr uint8_t kHdDvdAvcId = 0xE2;

    if (StreamId::IsAudio(info.streamId)) {
        info.streamClass = {MpegStreamKind::Audio};
    } else if (StreamId::IsVideo(info.streamId)) {
        info.streamClass = {MpegStreamKind::Video, info.streamId == kHdDvdAvcId ? MpegCodec::Avc : MpegCodec::None};
    } else if (info.streamId == StreamId::kPrivate1) {
        ClassifyPrivateStream1(payload, profile, info);
    } else if (info.streamId == StreamId::kPrivate2) {
        info.subStreamId = LoadBe<uint8_t>(payload);
        info.subHeaderLength = 1;
    } else if (info.streamId == StreamId::kExtended && info.subStreamId == StreamIdExtension::kVc1) {
        info.streamClass = {MpegStreamKind::Video, MpegCodec::Vc1};
    }
}

/// The 33 bits that follow a four-bit prefix in five bytes, as ReadSplitTime reads them.
uint64_t LoadSplitTime(Bytes bytes) {
    // Marker bits are shifted or masked out. For 21 00 05 BF 21 the parts are 0, 0, 2 << 15, 191
    // << 7 and 16, which add up to 90000, one second at 90 kHz.
    return uint64_t(bytes[0] >> 1 & 7) << 30 | uint64_t(bytes[1]) << 22 | uint64_t(bytes[2] >> 1) << 15 |
           uint64_t(bytes[3]) << 7 | bytes[4] >> 1;
}

/// The time stamps of an MPEG-2 header that has no optional field but them, which is nearly every header, read
/// without the full parse and with the same result; nothing for any other header.
std::optional<PesTimes> ReadPlainMpeg2Times(Bytes bytes) {
    constexpr uint8_t kOtherOptionalFields = 0x3F;

    // An empty optional sends the caller to the full parse, whereas an empty PesTimes below is a
    // final answer: the header is plain but has no valid stamps.
    if (bytes.size() < kMpeg2FixedSize || !HasStartCode(bytes, StreamId::kFirstPes) || HasBareHeader(bytes[3]) ||
        bytes[6] >> 6 != kMpeg2Prefix || (bytes[7] & kOtherOptionalFields) != 0) {
        return std::nullopt;
    }
    const uint32_t form = bytes[7] >> 6;
    if (form == 0) return PesTimes{};
    const size_t size = kMpeg2FixedSize + (form == kPtsAndDts ? 2 * kTimeStampSize : kTimeStampSize);
    // The full parse rejects these headers too. The size test also covers the subspan for the DTS,
    // which starts no later than `size`.
    if (form == kDtsPrefix || bytes.size() < size || bytes[kMpeg2FixedSize] >> 4 != form) return PesTimes{};
    const Bytes dts = bytes.subspan(kMpeg2FixedSize + kTimeStampSize);
    if (form == kPtsAndDts && dts[0] >> 4 != kDtsPrefix) return PesTimes{};
    return PesTimes{.pts = LoadSplitTime(bytes.subspan(kMpeg2FixedSize)) * kTicksPerStamp,
                    .dts = form == kPtsAndDts ? std::optional(LoadSplitTime(dts) * kTicksPerStamp) : std::nullopt};
}

}  // namespace

// Up to 16 bytes of 0xFF may precede an MPEG-1 header; a 17th ends up in the MPEG-1 parser, which
// rejects it. The top two bits after the stuffing pick the form, and stuffing before an MPEG-2
// header is invalid.
MpegResult ParsePesPacket(Bytes bytes, PesHeader& header) {
    constexpr size_t kMaxStuffing = 16;

    header = {};
    if (bytes.size() < kUnitHeadSize) return MpegTooShort;
    if (!HasStartCode(bytes, StreamId::kFirstPes)) return MpegInvalid;
    header.streamId = bytes[3];
    header.packetLength = LoadBe<uint16_t>(bytes, kStartCodeSize);
    if (HasBareHeader(header.streamId)) {
        header.payloadOffset = kUnitHeadSize;
        return MpegOk;
    }

    BitReader in(bytes);
    in.Skip(8 * kUnitHeadSize);
    size_t stuffing = 0;
    for (; stuffing < kMaxStuffing && in.Peek(8) == 0xFF; ++stuffing) in.Skip(8);
    if (!HasBytes(in, 1)) return MpegTooShort;
    header.isMpeg2 = in.Peek(2) == kMpeg2Prefix;
    if (!header.isMpeg2) return ParsePesHeaderMpeg1(in, header);
    return stuffing == 0 ? ParsePesHeaderMpeg2(in, header) : MpegInvalid;
}

MpegResult ParsePesInfo(Bytes bytes, bool classify, MpegProfile profile, PesInfo& info) {
    if (const MpegResult result = ReadHeaderInfo(bytes, info)) return result;
    // Cutting at the packet's end first keeps the sub-stream id from being read out of the next
    // unit.
    if (classify) Classify(Slice(Slice(bytes, 0, info.totalLength), info.payloadOffset), profile, info);
    return info.payloadOffset < info.totalLength ? MpegOk : MpegInvalid;
}

MpegResult ParseAssembledPesInfo(Bytes bytes, PesInfo& info) {
    if (const MpegResult result = ReadHeaderInfo(bytes, info)) return result;
    // The total is the six head bytes plus the coded length, so exactly six means the length was
    // coded as 0.
    if (info.totalLength == kUnitHeadSize) info.totalLength = bytes.size();
    // The smaller of the two sizes counts, since the coded length may promise more than has been
    // put together.
    return info.payloadOffset < std::min(info.totalLength, bytes.size()) ? MpegOk : MpegInvalid;
}

PesTimes ReadPesTimes(Bytes bytes) {
    if (const auto times = ReadPlainMpeg2Times(bytes)) return *times;
    PesHeader header;
    if (ParsePesPacket(bytes, header) != MpegOk) return {};
    return {.pts = InTicks(header.pts), .dts = InTicks(header.dts)};
}

}  // namespace KvMetaData::Mpeg
