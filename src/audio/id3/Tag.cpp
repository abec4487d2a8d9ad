/*
 * Finds ID3v2 tags from the start, from a footer near the end or behind another tag, and converts
 * a whole tag between stream bytes and a frame list. Reading takes the header first, then steps
 * over an extended header, and hands the remaining area to the frame list. The header lives in a
 * state object that the frame list is built on, so changes to version or flags there concern both.
 * Writing serialises the frames, rebuilds the header around them and fills up with zeros.
 */
#include "audio/id3/Tag.h"

#include "audio/id3/Id3v1Tag.h"

namespace KvMetaData::Id3 {
namespace {

constexpr std::string_view kSignature = "ID3";
constexpr size_t kSearchWindow = 4096;

// The whole length of the extended header at the stream's position. What it holds is of no use to us.
std::optional<uint32_t> ReadExtendedHeaderLength(CStream& stream, uint8_t version) {
    constexpr uint32_t kSizeFieldSize = 4;
    constexpr uint32_t kLeastSize = 6;
    const uint32_t size = FromSyncSafe(LoadBe<uint32_t>(stream.ReadUpTo<kSizeFieldSize>()));
    if (size < kLeastSize) return std::nullopt;
    // In version 3 the field does not count its own four bytes, so a size of 6 means 10 bytes in
    // all. In the other versions it is already the whole length.
    return version == 3 ? size + kSizeFieldSize : size;
}

}  // namespace

std::optional<uint64_t> LocateId3v2Tag(CStream& stream, uint64_t from) {
    const auto window = stream.ReadAt<kSearchWindow>(from);
    const std::string_view text = AsText(window);
    // The three letters can also occur in other data, so a hit counts only when a known version
    // byte follows; otherwise the search resumes one byte on.
    for (size_t at = text.find(kSignature); at != text.npos; at = text.find(kSignature, at + 1)) {
        if (IsKnownVersion(LoadBe<uint8_t>(window, at + kSignature.size()))) return from + at;
    }
    return std::nullopt;
}

std::optional<uint64_t> LocateId3v2FooterTag(CStream& stream) {
    constexpr size_t kTailSize = kFooterSize + kId3v1Size;
    constexpr size_t kSizeOffset = 6;
    const int64_t size = stream.GetSize();
    const auto tailStart = uint64_t(std::max<int64_t>(size - int64_t(kTailSize), 0));
    const auto tail = stream.ReadAt<kTailSize>(tailStart);
    if (tail.size() < kFooterSize) return std::nullopt;

    // The last ten bytes are tried first. Only when they are no footer may one stand at the very
    // start of the tail, with the ID3v1 signature right behind it, which needs the full tail.
    size_t footer = tail.size() - kFooterSize;
    if (!HasAt(tail, footer, kFooterSignature)) {
        if (!tail.Full() || !StartsWith(tail, kFooterSignature) || !HasAt(tail, kFooterSize, kId3v1Signature)) {
            return std::nullopt;
        }
        footer = 0;
    }
    // From the start of the footer back to the start of the header: with a size field of 1000 that
    // is 1010 bytes. The check below keeps the unsigned subtraction from wrapping when the size
    // reaches back beyond the stream's start.
    const uint64_t distance = kHeaderSize + FromSyncSafe(LoadBe<uint32_t>(tail, footer + kSizeOffset));
    if (distance > tailStart + footer) return std::nullopt;
    return LocateId3v2Tag(stream, tailStart + footer - distance);
}

uint64_t FindId3v2TagEnd(CStream& stream, uint64_t position, const ID3v2Header& header) {
    const uint64_t declaredEnd = position + kHeaderSize + header.size;
    const bool footer = header.version == 4 && StartsWith(stream.ReadAt<kFooterSize>(declaredEnd), kFooterSignature);
    return footer ? declaredEnd + kFooterSize : declaredEnd;
}

std::optional<uint64_t> LocateChainedId3v2Tag(CStream& stream, uint64_t position, const ID3v2Header& header) {
    const uint64_t end = FindId3v2TagEnd(stream, position, header);
    const auto start = stream.ReadAt<kSignature.size() + 1>(end);
    if (!start.Full() || !StartsWith(start, kSignature) || !IsKnownVersion(LoadBe<uint8_t>(start, kSignature.size()))) {
        return std::nullopt;
    }
    return end;
}

ID3v2Tag::ID3v2Tag(UnsyncOptions options)
    : m_state{.applyUnsyncOnWrite = options.applyOnWrite}, m_undoUnsyncOnRead(options.undoOnRead) {}

bool ID3v2Tag::Read(CStream& stream, uint64_t position) {
    if (ReadParts(stream, position)) return true;
    // The flags described the bytes that were read. Cleared, they do not carry over into a later
    // write, while the version stays.
    m_state.header.flags = 0;
    m_state.dirty = true;
    return false;
}

bool ID3v2Tag::ReadParts(CStream& stream, uint64_t position) {
    const auto bytes = stream.ReadAt<kHeaderSize>(position);
    ByteReader in(bytes);
    in.Skip(kSignature.size());
    // Braced initialisers run from left to right, so these reads follow the byte order of the
    // header.
    const ID3v2Header header{
        .version = in.U8(), .revision = in.U8(), .flags = in.U8(), .size = FromSyncSafe(in.U32Be())};
    if (!in.Ok() || !IsKnownVersion(header.version)) return false;
    // Stored before the next check, so that a tag whose header is not readable still keeps its
    // version.
    m_state.header = header;
    if (!header.IsReadable()) return false;

    uint32_t areaSize = header.size;
    if (header.HasExtendedHeader()) {
        const auto length = ReadExtendedHeaderLength(stream, header.version);
        if (!length || *length > areaSize || !stream.SeekTo(position + kHeaderSize + *length)) return false;
        // The header's size includes the extended header, so what is left is frames and padding.
        areaSize -= *length;
        m_extendedHeaderSize = *length;
    }
    ReadBuffer area = stream.ReadBufferUpTo(areaSize);
    if (area.size() != areaSize) return false;
    // Set before the frames are parsed: a broken frame makes the read fail, yet the area still
    // counts as read.
    m_hasFrameArea = true;
    return m_frames.Read(std::move(area), m_undoUnsyncOnRead && header.IsUnsynchronised());
}

std::optional<uint64_t> ID3v2Tag::GetTotalSize() {
    const auto area = m_frames.Serialize();
    if (!area) return std::nullopt;
    return kHeaderSize + area->size();
}

std::optional<ByteVector> ID3v2Tag::Write(uint64_t size, uint64_t claimedBehind) {
    const auto area = m_frames.Serialize();
    // The order matters: once `size` is known to cover the header, and `claimedBehind` to be
    // within the limit, neither subtraction can wrap.
    if (!area || size < kHeaderSize + area->size() || claimedBehind > kMaxSyncSafe ||
        size - kHeaderSize > kMaxSyncSafe - claimedBehind) {
        return std::nullopt;
    }

    ID3v2Header& header = m_state.header;
    header.SetFlags(ID3v2Header::kExtendedHeader | ID3v2Header::kFooter, false);
    // The field leaves out the ten header bytes: a `size` of 2058 with 100 bytes claimed behind it
    // gives 2148.
    header.size = uint32_t(size - kHeaderSize + claimedBehind);

    ByteWriter out;
    out.Reserve(size);
    out.Text(kSignature).U8(header.version).U8(header.revision).U8(header.flags).U32Be(ToSyncSafe(header.size));
    return out.Put(*area).Zeros(size - kHeaderSize - area->size()).Take();
}

}  // namespace KvMetaData::Id3
