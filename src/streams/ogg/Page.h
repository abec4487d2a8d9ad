// The Ogg page of RFC 3533: its header, its packets, and how to make one.
#pragma once

#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr std::string_view kOggCapturePattern = "OggS";
inline constexpr size_t kOggMaxSegments = 255;
inline constexpr size_t kOggFixedHeaderSize = 27;
inline constexpr size_t kOggMaxHeaderSize = kOggFixedHeaderSize + kOggMaxSegments;
/// The sequence number and the CRC stand side by side.
inline constexpr size_t kOggStampOffset = 18;
inline constexpr size_t kOggStampSize = 8;
/// The granule position of a page on which no packet ends.
inline constexpr int64_t kOggNoGranule = -1;

struct OggPageHeader {
    uint8_t version = 0;
    bool continued = false;  // the page begins with the rest of a packet
    bool firstPage = false;
    bool lastPage = false;
    int64_t granule = 0;
    uint32_t serial = 0;
    uint32_t sequence = 0;
};

struct OggPageInfo : OggPageHeader {
    uint64_t offset = 0;  // of the capture pattern
    size_t headerSize = 0;
    size_t pageSize = 0;
    size_t completePackets = 0;  // those that end on this page
    bool continues = false;      // one more piece follows them, which goes on on the next page
    std::array<uint16_t, kOggMaxSegments> sizes{};
    Bytes bytes;  // the page with its header, once its body is read; a view of the input, which may be cut short

    size_t PieceCount() const { return completePackets + continues; }
    Bytes Body() const { return Slice(bytes, headerSize); }
    bool IsWhole() const { return bytes.size() == pageSize; }
    /// What the page holds of each packet.
    std::vector<Bytes> Pieces() const;
    /// What it holds of the first packet that begins on it.
    Bytes FirstPacket() const;
};

/// Takes the bytes from the capture pattern on. False when they end before the segment table does.
bool ParseOggPageHeader(Bytes bytes, OggPageInfo& page);

/// How much of a list of packets fits on one page.
struct OggLacing {
    ByteVector values;
    size_t packetsWritten = 0;
    size_t partialBytes = 0;  // of the packet behind those
};

/// A packet behind the first `completePackets` is left open; its size is a multiple of 255.
OggLacing OggBuildLacing(std::span<const Bytes> packets, size_t completePackets);
ByteVector OggWritePage(const OggPageHeader& header, std::span<const Bytes> packets, const OggLacing& lacing);
/// Gives a whole page its sequence number and a fresh CRC.
void OggStampPage(MutableBytes page, uint32_t sequence);

}  // namespace KvMetaData
