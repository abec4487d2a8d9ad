// MPEG program, transport, PVA and video streams, which may begin anywhere within a packet.
#include <cstring>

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

/// The offsets of the bytes that may open a structure: the last byte of a start-code prefix, the sync byte of a
/// transport packet, the first byte of a PVA packet. Most bytes are none of them, so each kind is looked for with
/// `memchr`, and its next place kept until the scan has passed it.
class Candidates {
public:
    explicit Candidates(Bytes block) : m_block(block) {
        for (size_t kind = 0; kind < kBytes.size(); ++kind) m_next[kind] = Find(kind, 0);
    }

    /// The first at or behind `offset`; the size of the block when there is none.
    size_t From(size_t offset) {
        for (size_t kind = 0; kind < kBytes.size(); ++kind) {
            if (m_next[kind] < offset) m_next[kind] = Find(kind, offset);
        }
        return std::ranges::min(m_next);
    }

private:
    static constexpr std::array<uint8_t, 3> kBytes = {0x01, kTransportSync, 'A'};

    size_t Find(size_t kind, size_t from) const {
        if (from >= m_block.size()) return m_block.size();
        const void* found = std::memchr(m_block.data() + from, kBytes[kind], m_block.size() - from);
        return found ? size_t(static_cast<const uint8_t*>(found) - m_block.data()) : m_block.size();
    }

    Bytes m_block;
    std::array<size_t, kBytes.size()> m_next{};
};

/// The type that the first structure found in the block stands for, or null.
const char16_t* ScanMpegVideoBlock(Bytes block, bool& sawSystemCode, bool isFirst) {
    if (isFirst && IsSequenceHeader(block)) return Type::MpegVideo;
    if (isFirst && IsPesHeader(block)) return Type::ProgramStream;

    Candidates candidates(block);
    for (size_t at = candidates.From(0); at < block.size(); at = candidates.From(at + 1)) {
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
