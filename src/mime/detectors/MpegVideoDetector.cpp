// MPEG program, transport, PVA and video streams, which may begin anywhere within a packet.
#include "base/ByteReader.h"
#include "mime/detectors/Detectors.h"

namespace KvMimeType {
namespace {

using namespace std::string_view_literals;

constexpr size_t kBlockSize = 2048;
constexpr size_t kMaxBlocks = 64;

constexpr std::string_view kStartCodePrefix = "\0\0\1"sv;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kFirstSystemCode = 0xB9;
constexpr uint8_t kPackCode = 0xBA;
constexpr uint8_t kFirstStreamId = 0xBC;
constexpr uint8_t kTransportSync = 0x47;
constexpr size_t kTransportPacketSize = 188;
constexpr size_t kTimedTransportPacketSize = 192;  // with a four-byte time stamp in front

/// The code of the start code that opens the bytes; 0 without one.
uint8_t StartCode(Bytes bytes) {
    return bytes.size() > 3 && StartsWith(bytes, kStartCodePrefix) ? bytes[3] : 0;
}

/// Consumes a field of `size` bytes and tells whether it is there and its bits under `mask` are `value`.
bool TakeField(ByteReader& in, size_t size, uint64_t mask, uint64_t value) {
    return (in.UBe(size) & mask) == value && in.Ok();
}

bool TakeMarkers(ByteReader& in, size_t size, uint64_t markers) {
    return TakeField(in, size, markers, markers);
}

/// A 33-bit time behind a four-bit prefix, with its three marker bits.
bool TakeTimeStamp(ByteReader& in, uint64_t prefix) {
    return TakeField(in, 5, 0xF1'00'01'00'01, prefix << 36 | 0x01'00'01'00'01);
}

const char16_t* TypeOfPackHeader(Bytes bytes) {
    constexpr uint32_t kHdDvdMuxRate = 0x049D43;  // 30.24 Mbit/s, and two marker bits

    ByteReader mpeg1(Slice(bytes, 4));
    if (TakeTimeStamp(mpeg1, 2) && TakeMarkers(mpeg1, 3, 0x80'00'01)) return Type::Mpeg;

    ByteReader mpeg2(Slice(bytes, 4));
    if (!TakeField(mpeg2, 6, 0xC4'00'04'00'04'01, 0x44'00'04'00'04'01)) return nullptr;  // the clock reference
    const uint32_t muxRate = mpeg2.U24Be();
    if ((muxRate & 3) != 3) return nullptr;
    return muxRate == kHdDvdMuxRate ? Type::ProgramStream : Type::Mpeg;
}

bool IsTransportStream(Bytes bytes, size_t packetSize) {
    constexpr size_t kPackets = 10;
    constexpr size_t kHeaderSize = 4;

    if (bytes.size() < (kPackets - 1) * packetSize + kHeaderSize) return false;
    for (size_t packet = 0; packet < kPackets; ++packet) {
        if (bytes[packet * packetSize] != kTransportSync) return false;
    }
    return true;
}

bool IsSequenceHeader(Bytes bytes) {
    if (StartCode(bytes) != kSequenceHeaderCode || bytes.size() < 11) return false;
    const int aspectCode = bytes[7] >> 4;
    const int frameRateCode = bytes[7] & 0x0F;
    const bool marker = bytes[10] & 0x20;
    return aspectCode != 0 && frameRateCode != 0 && marker;
}

bool IsPvaPacketStart(Bytes bytes) {
    return bytes.size() >= 8 && StartsWith(bytes, "AV") && bytes[4] == 0x55 && (bytes[5] & 0xE0) == 0;
}

bool IsPesHeader(Bytes bytes) {
    enum Flag : uint8_t { Pts = 0x80, Dts = 0x40, Escr = 0x20, EsRate = 0x10, TrickMode = 0x08, CopyInfo = 0x04 };

    if (StartCode(bytes) < kFirstStreamId || bytes.size() < 8 || (bytes[6] & 0xC0) != 0x80) return false;
    const uint8_t flags = bytes[7];
    ByteReader in(Slice(bytes, 9));
    if (flags & Pts && !TakeTimeStamp(in, flags & Dts ? 3 : 2)) return false;
    if (flags & Dts && !(flags & Pts && TakeTimeStamp(in, 1))) return false;
    if (flags & Escr && !TakeMarkers(in, 6, 0x04'00'04'00'04'01)) return false;
    if (flags & EsRate && !TakeMarkers(in, 3, 0x80'00'01)) return false;
    if (flags & TrickMode) in.Skip(1);
    return !(flags & CopyInfo) || TakeMarkers(in, 1, 0x80);
}

/// The next offset whose byte may open a packet or be the last of a start-code prefix.
size_t NextCandidate(Bytes block, size_t offset) {
    static constexpr auto kIsCandidate = [] {
        std::array<bool, 256> table{};
        table[0x01] = table[kTransportSync] = table['A'] = true;
        return table;
    }();
    while (offset < block.size() && !kIsCandidate[block[offset]]) ++offset;
    return offset;
}

/// The type that the first structure found in the block stands for, or null.
const char16_t* ScanMpegVideoBlock(Bytes block, bool& sawSystemCode, bool isFirst) {
    if (isFirst && IsSequenceHeader(block)) return Type::MpegVideo;
    if (isFirst && IsPesHeader(block)) return Type::ProgramStream;

    for (size_t at = NextCandidate(block, 0); at < block.size(); at = NextCandidate(block, at + 1)) {
        const Bytes rest = block.subspan(at);
        if (rest[0] == kTransportSync) {
            if (IsTransportStream(rest, kTransportPacketSize)) return Type::TransportStream;
            if (IsTransportStream(rest, kTimedTransportPacketSize)) return Type::TimedTransportStream;
        } else if (rest[0] == 'A') {
            if (!sawSystemCode && IsPvaPacketStart(rest)) return Type::Mpeg2;
        } else if (at >= 2) {
            const Bytes unit = block.subspan(at - 2);
            const uint8_t code = StartCode(unit);
            if (const char16_t* type = code == kPackCode ? TypeOfPackHeader(unit) : nullptr) return type;
            sawSystemCode |= code >= kFirstSystemCode;
        }
    }
    return nullptr;
}

}  // namespace

MimeTypeList CMimeTypeDetectorMpegVideo::Detect(Probe& probe) const {
    bool sawSystemCode = false;
    for (size_t index = 0; index < kMaxBlocks; ++index) {
        const Bytes block = probe.Peek(index * kBlockSize, kBlockSize);
        if (const char16_t* type = ScanMpegVideoBlock(block, sawSystemCode, index == 0)) return {type};
        if (block.empty() || !sawSystemCode) break;
    }
    return {};
}

}  // namespace KvMimeType
