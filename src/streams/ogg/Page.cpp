#include "streams/ogg/Page.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "streams/Crc.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kContinuedFlag = 0x01;
constexpr uint8_t kFirstPageFlag = 0x02;
constexpr uint8_t kLastPageFlag = 0x04;
constexpr uint8_t kFullSegment = 255;  // any shorter one ends its packet

using PageCrc = UnreflectedCrc<uint32_t, 0x04C11DB7>;
void ReadLacing(Bytes values, OggPageInfo& page) {
    page.headerSize = page.pageSize = kOggFixedHeaderSize + values.size();
    page.completePackets = 0;
    uint16_t size = 0;
    for (const uint8_t value : values) {
        page.pageSize += value;
        size = uint16_t(size + value);
        if (value < kFullSegment) page.sizes[page.completePackets++] = std::exchange(size, 0);
    }
    page.continues = size > 0;
    if (page.continues) page.sizes[page.completePackets] = size;
}

}  // namespace

std::vector<Bytes> OggPageInfo::Pieces() const {
    std::vector<Bytes> pieces;
    for (size_t i = 0, start = 0; i < PieceCount(); start += sizes[i++]) {
        pieces.push_back(Slice(Body(), start, sizes[i]));
    }
    return pieces;
}

Bytes OggPageInfo::FirstPacket() const {
    if (continued) return completePackets >= 2 ? Slice(Body(), sizes[0], sizes[1]) : Bytes();
    return PieceCount() > 0 ? Slice(Body(), 0, sizes[0]) : Bytes();
}

bool ParseOggPageHeader(Bytes bytes, OggPageInfo& page) {
    ByteReader in(bytes);
    if (!in.Accept(kOggCapturePattern)) return false;
    page.version = in.U8();
    const uint8_t flags = in.U8();
    page.continued = flags & kContinuedFlag;
    page.firstPage = flags & kFirstPageFlag;
    page.lastPage = flags & kLastPageFlag;
    page.granule = in.I64Le();
    page.serial = in.U32Le();
    page.sequence = in.U32Le();
    in.Skip(4);  // CRC
    ReadLacing(in.Take(in.U8()), page);
    page.bytes = {};
    return in.Ok();
}

OggLacing OggBuildLacing(std::span<const Bytes> packets, size_t completePackets) {
    OggLacing lacing;
    for (const Bytes packet : packets) {
        const bool ends = lacing.packetsWritten < completePackets;
        const size_t fullSegments = packet.size() / kFullSegment;
        const size_t room = kOggMaxSegments - lacing.values.size();
        lacing.values.resize(lacing.values.size() + std::min(fullSegments, room), kFullSegment);
        if (fullSegments + ends > room) {
            lacing.partialBytes = room * kFullSegment;
            break;
        }
        if (ends) lacing.values.push_back(uint8_t(packet.size() % kFullSegment));
        ++lacing.packetsWritten;
    }
    return lacing;
}

ByteVector OggWritePage(const OggPageHeader& header, std::span<const Bytes> packets, const OggLacing& lacing) {
    ByteWriter out;
    out.Text(kOggCapturePattern).U8(header.version);
    out.U8((header.continued ? kContinuedFlag : 0u) | (header.firstPage ? kFirstPageFlag : 0u) |
           (header.lastPage ? kLastPageFlag : 0u));
    out.U64Le(uint64_t(header.granule)).U32Le(header.serial).Zeros(kOggStampSize);
    out.U8(lacing.values.size()).Put(lacing.values);
    for (const Bytes packet : packets.first(lacing.packetsWritten)) out.Put(packet);
    if (lacing.partialBytes > 0) out.Put(packets[lacing.packetsWritten].first(lacing.partialBytes));

    ByteVector page = out.Take();
    OggStampPage(page, header.sequence);
    return page;
}

void OggStampPage(MutableBytes page, uint32_t sequence) {
    const MutableBytes stamp = page.subspan(kOggStampOffset, kOggStampSize);
    StoreLe(stamp, sequence);  // the CRC is taken with its own field at zero
    StoreLe(stamp.last(4), PageCrc::Of(page));
}

}  // namespace KvMetaData
