#include "images/exif/IfdWriter.h"

#include "base/ByteWriter.h"
#include "base/Copy.h"
#include "base/Table.h"
#include "images/exif/TiffSyntax.h"

namespace KvMetaData {
namespace {

/// Some cameras link IFD1 from the Exif directory, where readers do not look for it.
void LinkThumbnailFromPrimary(ExifIfd& primary) {
    if (std::ranges::any_of(primary.subIfds, &ExifIfd::IsLinked)) return;
    for (ExifIfd& sub : primary.subIfds) {
        const auto found = std::ranges::find(sub.subIfds, IfdId::Thumbnail, &ExifIfd::id);
        if (found == sub.subIfds.end()) continue;
        ExifIfd thumbnailIfd = std::move(*found);
        sub.subIfds.erase(found);
        primary.subIfds.push_back(std::move(thumbnailIfd));
        return;
    }
}

void Prune(ExifIfd& ifd, bool hasThumbnail) {
    for (ExifIfd& sub : ifd.subIfds) Prune(sub, hasThumbnail);
    std::erase_if(ifd.subIfds, [&](const ExifIfd& sub) {
        return sub.tags.empty() || (sub.id == IfdId::Thumbnail && !hasThumbnail);
    });
    // In the order in which they are read, so that writing again gives the same bytes.
    std::ranges::sort(ifd.subIfds, {}, [](const ExifIfd& sub) { return std::pair(sub.IsLinked(), sub.id); });
    std::erase_if(ifd.tags, [&](const auto& tag) {
        return IsPointerTag(tag.first) && !FindRow(ifd.subIfds, &ExifIfd::id, tag.first);
    });
    for (const ExifIfd& sub : ifd.subIfds) {
        if (!sub.IsLinked()) ifd.tags[sub.id] = LongValue(0);
    }

    const auto tags = FindThumbnailTags(ifd);
    if (!tags || ifd.id == IfdId::Primary) return;
    if (ifd.id == IfdId::Thumbnail) {
        ifd.tags[tags->offset] = LongValue(0);
    } else {
        ifd.tags.erase(tags->offset);
        ifd.tags.erase(tags->length);
    }
}

/// A value that was cut off loses its incomplete component.
Bytes WholeComponents(const ExifTagValue& value) {
    return Slice(value.bytes, 0, value.Count() * ComponentSize(value.type));
}

size_t SizeWithSubIfds(const ExifIfd& ifd, size_t thumbnailSize) {
    size_t size = GetExifIfdSize(ifd) + (ifd.id == IfdId::Thumbnail ? thumbnailSize : 0);
    for (const ExifIfd& sub : ifd.subIfds) size += SizeWithSubIfds(sub, thumbnailSize);
    return size;
}

/// Gives everything the first free place where it fits: a stretch that the old chain took up, or else the room behind
/// all that the block or file keeps. What it does not fill again is zeroed, so that nothing removed stays readable.
class ChainWriter {
public:
    ChainWriter(Bytes thumbnail, std::endian order, const ExifLayout& layout)
        : m_thumbnail(thumbnail), m_order(order), m_minimumEnd(layout.MinimumEnd()) {
        uint64_t room = layout.PaddingStart();
        for (const ExifLayout::Range& range : layout.claimed) {
            const uint64_t begin = std::max<uint64_t>(range.begin, kTiffHeaderSize);
            if (begin >= range.end) continue;
            // The last stretch and the room behind it are one, as they are to the next write, which must fill them
            // in the same order.
            if (range.end >= room) {
                room = begin;
                break;
            }
            m_free.push_back({begin, range.end, begin});
        }
        m_free.push_back({room, UINT64_MAX, room});
    }

    std::optional<SerializedChain> Write(const ExifChain& chain) {
        for (const ExifIfd& ifd : chain) ReserveFixedValues(ifd);
        ByteVector header = ToVector(AsBytes(m_order == std::endian::big ? kBigEndianTiff : kLittleEndianTiff));
        header.resize(kTiffHeaderSize);
        std::optional<uint64_t> link;
        for (const ExifIfd& ifd : chain) {
            const uint64_t offset = WriteExifIfd(ifd);
            StoreInOrder(m_order, link ? At(*link, kIfdOffsetSize) : MutableBytes(header).last(kIfdOffsetSize), offset);
            link = LinkField(ifd, offset);
        }
        const uint64_t end = std::max(m_minimumEnd, m_free.back().next);
        if (!m_ok || end > UINT32_MAX) return std::nullopt;
        return SerializedChain{std::move(header), TakePieces(end), end};
    }

private:
    struct Gap {
        uint64_t begin;
        uint64_t end;
        uint64_t next;     // the first byte that is not yet taken
        ByteVector bytes;  // from `begin`
    };

    static uint64_t LinkField(const ExifIfd& ifd, uint64_t offset) {
        return offset + IfdTableSize(ifd.tags.size()) - kIfdOffsetSize;
    }

    static uint64_t ValueField(const ExifIfd& ifd, uint64_t offset, uint16_t tag) {
        const auto index = uint64_t(std::distance(ifd.tags.begin(), ifd.tags.find(tag)));
        return offset + kIfdCountSize + index * kIfdEntrySize + kIfdValueField;
    }

    /// A value that cannot move stays as the old block or file has it.
    void ReserveFixedValues(const ExifIfd& ifd) {
        for (const auto& [tag, value] : ifd.tags) {
            if (value.fixedOffset != 0) Reserve(value.fixedOffset, value.fixedOffset + value.bytes.size());
        }
        for (const ExifIfd& sub : ifd.subIfds) ReserveFixedValues(sub);
    }

    void Reserve(uint64_t begin, uint64_t end) {
        const auto gap = std::ranges::find_if(m_free, [&](const Gap& g) { return g.begin <= begin && end <= g.end; });
        if (gap == m_free.end()) {
            m_ok = false;
            return;
        }
        const Gap behind{end, std::exchange(gap->end, begin), end};
        m_free.insert(gap + 1, behind);
    }

    /// At an even offset, as TIFF readers expect.
    uint64_t Allocate(uint64_t size) {
        for (Gap& gap : m_free) {
            const uint64_t place = (gap.next + 1) / 2 * 2;
            if (place + size > gap.end) continue;
            gap.next = place + size;
            return place;
        }
        m_ok = false;  // only past 2^64
        return 0;
    }

    /// Valid until the next call.
    MutableBytes At(uint64_t offset, size_t size) {
        const auto gap =
            std::ranges::find_if(m_free, [&](const Gap& g) { return g.begin <= offset && offset < g.end; });
        ByteVector& bytes = gap->bytes;
        bytes.resize(std::max<size_t>(bytes.size(), offset - gap->begin + size));
        return MutableBytes(bytes).subspan(offset - gap->begin, size);
    }

    void PutNumber(uint64_t offset, size_t size, uint64_t number) { StoreInOrder(m_order, At(offset, size), number); }

    void PutValue(uint64_t offset, ExifType type, Bytes bytes) {
        const MutableBytes target = At(offset, bytes.size());
        CopyBytes(bytes, target.data());
        ConvertByteOrder(m_order, type, target);
    }

    void WriteEntry(uint64_t offset, uint16_t tag, const ExifTagValue& value) {
        PutNumber(offset, 2, tag);
        PutNumber(offset + 2, 2, uint16_t(value.type));
        PutNumber(offset + 4, 4, value.Count());
        const Bytes bytes = WholeComponents(value);
        if (bytes.size() <= kIfdOffsetSize) return PutValue(offset + kIfdValueField, value.type, bytes);

        if (value.fixedOffset != 0) return PutNumber(offset + kIfdValueField, kIfdOffsetSize, value.fixedOffset);
        const uint64_t place = Allocate(bytes.size());
        PutNumber(offset + kIfdValueField, kIfdOffsetSize, place);
        PutValue(place, value.type, bytes);
    }

    /// The directory's offset.
    uint64_t WriteExifIfd(const ExifIfd& ifd) {
        const uint64_t offset = Allocate(IfdTableSize(ifd.tags.size()));
        PutNumber(offset, kIfdCountSize, ifd.tags.size());
        PutNumber(LinkField(ifd, offset), kIfdOffsetSize, 0);
        uint64_t entry = offset + kIfdCountSize;
        for (const auto& [tag, value] : ifd.tags) WriteEntry(std::exchange(entry, entry + kIfdEntrySize), tag, value);

        if (const auto tags = FindThumbnailTags(ifd); tags && ifd.id == IfdId::Thumbnail) {
            const uint64_t place = Allocate(m_thumbnail.size());
            PutValue(place, ExifType::Undefined, m_thumbnail);
            PutNumber(ValueField(ifd, offset, tags->offset), kIfdOffsetSize, place);
        }
        for (const ExifIfd& sub : ifd.subIfds) {
            // A repeated pointer tag is written once, and cannot lead to both of its directories.
            m_ok &= FindRow(ifd.subIfds, &ExifIfd::id, sub.id) == &sub;
            const uint64_t field = sub.IsLinked() ? LinkField(ifd, offset) : ValueField(ifd, offset, sub.id);
            PutNumber(field, kIfdOffsetSize, WriteExifIfd(sub));
        }
        return offset;
    }

    /// Every stretch in front of `end` whole, with zeros where nothing new went.
    std::vector<SerializedChain::Piece> TakePieces(uint64_t end) {
        std::vector<SerializedChain::Piece> pieces;
        for (Gap& gap : m_free) {
            if (gap.begin >= end) break;
            gap.bytes.resize(std::min(gap.end, end) - gap.begin);
            pieces.push_back({gap.begin, std::move(gap.bytes)});
        }
        return pieces;
    }

    Bytes m_thumbnail;
    std::endian m_order;
    uint64_t m_minimumEnd;
    std::vector<Gap> m_free;  // in ascending order; the last has no end
    bool m_ok = true;
};

}  // namespace

std::vector<ExifChain> ArrangeForWriting(std::vector<ExifChain> chains, Bytes thumbnail) {
    const bool hasThumbnail = !thumbnail.empty();
    if (hasThumbnail && CollectExifIfds(IfdId::Thumbnail, chains).empty())
        DescribeJpegThumbnail(AddExifIfd(IfdId::Thumbnail, chains), thumbnail.size());

    for (ExifChain& chain : chains) {
        for (ExifIfd& primary : chain) {
            LinkThumbnailFromPrimary(primary);
            Prune(primary, hasThumbnail);
            // Readers stop at a directory without entries, so one that only leads on states the default positioning.
            if (primary.tags.empty() && FindRow(primary.subIfds, &ExifIfd::id, IfdId::Thumbnail))
                SetTagValue(primary, ExifTag::YCbCrPositioning, ExifType::SShort, ByteWriter().U16Le(1).View());
        }
        std::erase_if(chain, [](const ExifIfd& primary) { return primary.tags.empty(); });
    }
    std::erase_if(chains, [](const ExifChain& chain) { return chain.empty(); });
    return chains;
}

std::optional<SerializedChain> SerializeChain(const ExifChain& chain, Bytes thumbnail, std::endian order,
                                              uint64_t limit) {
    uint64_t size = 0;
    for (const ExifIfd& ifd : chain) size += SizeWithSubIfds(ifd, thumbnail.size());
    if (size > limit) return std::nullopt;
    auto serialized = ChainWriter(thumbnail, order, chain.layout).Write(chain);
    return serialized && serialized->end <= limit ? serialized : std::nullopt;
}

size_t GetExifIfdSize(const ExifIfd& ifd) {
    size_t size = IfdTableSize(ifd.tags.size());
    for (const auto& [tag, value] : ifd.tags) {
        if (const size_t valueSize = WholeComponents(value).size(); valueSize > kIfdOffsetSize) size += valueSize;
    }
    return size;
}

}  // namespace KvMetaData
