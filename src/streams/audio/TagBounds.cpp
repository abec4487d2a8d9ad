#include "streams/audio/TagBounds.h"

#include "base/Numbers.h"
#include "lib/Stream.h"

namespace KvMetaData {
namespace {

constexpr size_t kId3v1Size = 128;

constexpr size_t kLyricsSizeDigits = 6;
constexpr size_t kLyricsFooterSize = kLyricsSizeDigits + 9;
constexpr int32_t kShortestLyrics = 12;
constexpr size_t kLongestOldLyrics = 5100;  // version 1 does not tell its size

constexpr size_t kApeFooterSize = 32;
constexpr uint32_t kLargestApeItems = 16 * MiB;
constexpr uint32_t kApeHasHeader = 0x80000000;
constexpr uint32_t kApeIsHeader = 0x20000000;

// Both give the size of the tag that ends at `end`: 0 for none, nothing for a damaged one.
std::optional<uint64_t> LyricsSize(CStream& stream, uint64_t end) {
    if (end < kLyricsFooterSize) return std::nullopt;
    const auto footer = stream.ReadAt<kLyricsFooterSize>(end - kLyricsFooterSize);
    if (HasAt(footer, kLyricsSizeDigits, "LYRICSEND")) return kLongestOldLyrics;
    if (!HasAt(footer, kLyricsSizeDigits, "LYRICS200")) return 0;

    const int32_t announced = ParseInt32(AsText(Slice(footer, 0, kLyricsSizeDigits)));
    if (announced < kShortestLyrics) return std::nullopt;
    const uint64_t size = uint64_t(announced) + kLyricsFooterSize;
    if (size > end || !StartsWith(stream.ReadAt<kShortestLyrics>(end - size), "LYRICSBEGIN")) return std::nullopt;
    return size;
}

std::optional<uint64_t> ApeSize(CStream& stream, uint64_t end) {
    if (end < kApeFooterSize) return std::nullopt;
    const auto footer = stream.ReadAt<kApeFooterSize>(end - kApeFooterSize);
    const auto size = LoadLe<uint32_t>(footer, 12);
    const auto flags = LoadLe<uint32_t>(footer, 20);
    // A header that a tag without one leaves in front of it ends no tag.
    if (!StartsWith(footer, "APETAGEX") || (flags & kApeIsHeader) || size < kApeFooterSize ||
        size - kApeFooterSize > kLargestApeItems) {
        return 0;
    }
    return size + (flags & kApeHasHeader ? kApeFooterSize : 0);
}

// The size field of an ID3v2 header or footer.
uint32_t Id3v2SizeField(Bytes header) {
    uint32_t size = 0;
    for (const uint8_t byte : header.subspan(6, 4)) size = size << 7 | (byte & 0x7F);
    return size;
}

}  // namespace

std::optional<uint32_t> Id3v2BytesBehindHeader(Bytes header) {
    constexpr uint8_t kFooterFlag = 0x10;
    if (header.size() < kId3v2HeaderSize || !StartsWith(header, "ID3")) return std::nullopt;
    return Id3v2SizeField(header) + (header[5] & kFooterFlag ? kId3v2HeaderSize : 0);
}

std::optional<uint64_t> Id3v2EndTagSize(CStream& stream, uint64_t end) {
    if (end < kId3v2HeaderSize) return 0;
    const auto footer = stream.ReadAt<kId3v2HeaderSize>(end - kId3v2HeaderSize);
    if (!footer.Full() || !StartsWith(footer, "3DI\4")) return 0;
    const uint64_t size = 2 * kId3v2HeaderSize + Id3v2SizeField(footer);
    if (size > end || !StartsWith(stream.ReadAt<3>(end - size), "ID3")) return std::nullopt;
    return size;
}

std::optional<uint64_t> FindEndOfLeadingTags(CStream& stream, uint64_t streamSize) {
    for (uint64_t position = 0;;) {
        const auto header = stream.ReadAt<kId3v2HeaderSize>(position);
        if (FAILED(stream.LastResult())) return std::nullopt;
        const auto size = Id3v2BytesBehindHeader(header);
        if (!size || !Fits(position, kId3v2HeaderSize + *size, streamSize)) return position;
        position += kId3v2HeaderSize + *size;
    }
}

std::optional<uint64_t> FindStartOfTrailingTags(CStream& stream, uint64_t audioStart, uint64_t streamSize) {
    if (streamSize < kId3v1Size) return std::nullopt;
    uint64_t end = streamSize;
    bool id3v1Found = false;
    // The other kinds may stand in any order, and more than once. The one ID3v1 tag stands last, or in front of an
    // ID3v2 tag that a player put behind it.
    for (uint64_t previousEnd = 0; end != previousEnd;) {
        previousEnd = end;
        if (!id3v1Found && end >= kId3v1Size && StartsWith(stream.ReadAt<3>(end - kId3v1Size), "TAG")) {
            end -= kId3v1Size;
            id3v1Found = true;
        }
        for (const auto sizeOfTag : {LyricsSize, ApeSize, Id3v2EndTagSize}) {
            const auto size = sizeOfTag(stream, end);
            if (!size || *size >= end || stream.HasFailed()) return std::nullopt;
            end -= *size;
        }
    }
    if (end < audioStart) return std::nullopt;
    return end;
}

}  // namespace KvMetaData
