// Ogg pages and header packets, built by hand.
#pragma once

#include "streams/ogg/Page.h"
#include "support/Builders.h"

namespace KvMetaData::Testing {

/// With `open`, the last packet goes on on the next page.
inline ByteVector OggPage(const OggPageHeader& header, const std::vector<ByteVector>& packets, bool open = false) {
    // The views borrow the packets' memory and are used only within this call.
    const std::vector<Bytes> views(packets.begin(), packets.end());
    // `open` counts as 1: three packets give 3 when closed and 2 when open. An open page needs at
    // least one packet, or the subtraction wraps.
    return OggWritePage(header, views, OggBuildLacing(views, views.size() - open));
}

inline ByteVector FirstOggPage(uint32_t serial, const ByteVector& packet) {
    return OggPage({.firstPage = true, .serial = serial}, {packet});
}

inline ByteVector VorbisHeader(uint32_t rate) {
    ByteWriter out;
    // The two UINT32_MAX fields around the nominal bit rate of 64000 are its maximum and minimum,
    // -1 when read as signed.
    out.Text("\x01vorbis").U32Le(0).U8(200).U32Le(rate).U32Le(UINT32_MAX).U32Le(64000).U32Le(UINT32_MAX);
    // 0xB8 holds two block sizes as powers of two: 2^8 = 256 and 2^11 = 2048. The last byte sets
    // the framing bit.
    return out.U8(0xB8).U8(1).Take();
}

/// 25 frames a second, and a granule shift of 6.
inline ByteVector TheoraHeader() {
    ByteWriter out;
    out.Text("\x80theora").U24Be(0x030201).U16Be(2).U16Be(1).U24Be(32).U24Be(16).Zeros(2).U32Be(25).U32Be(1);
    // The granule shift sits above five lower bits, hence 6 << 5.
    return out.Zeros(10).U16Be(6 << 5).Take();
}

inline ByteWriter OgmHeader(std::string_view kind, std::string_view subtype, uint64_t timeUnit, uint64_t samples) {
    ByteWriter out;
    // `kind` is padded to eight bytes and must not be longer, or the zero count wraps.
    out.U8(1).Text(kind).Zeros(8 - kind.size()).Text(subtype).U32Le(52).U64Le(timeUnit).U64Le(samples).Zeros(12);
    return out;
}

/// 25 frames a second.
inline ByteVector OgmVideoHeader() {
    // The time unit counts steps of 100 ns: 400,000 of them are 40 ms, thus 25 frames a second.
    return OgmHeader("video", "xvid", 400'000, 1).U32Le(320).U32Le(240).Take();
}

inline ByteVector VorbisCommentHeader(const std::vector<std::string>& comments) {
    ByteWriter out;
    // The 6 is the length of "Vendor"; change both together.
    out.Text("\x03vorbis").U32Le(6).Text("Vendor").U32Le(comments.size());
    for (const std::string& comment : comments) out.U32Le(comment.size()).Text(comment);
    return out.U8(1).Take();
}

}  // namespace KvMetaData::Testing
