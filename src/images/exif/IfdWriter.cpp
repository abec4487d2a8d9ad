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

/// Gives everything the first place where it fits, which without fixed values is right behind its predecessor.
class ChainWriter {
public:
    ChainWriter(Bytes thumbnail, std::endian order, uint64_t start)
        : m_thumbnail(thumbnail), m_order(order), m_start(start), m_free{{start, UINT64_MAX}} {}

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
        if (!m_ok || m_start + m_bytes.size() > UINT32_MAX) return std::nullopt;
        return SerializedChain{std::move(header), std::move(m_bytes)};
    }

private:
    struct Gap {
        uint64_t begin;
        uint64_t end;
    };

    static uint64_t LinkField(const ExifIfd& ifd, uint64_t offset) {
        return offset + IfdTableSize(ifd.tags.size()) - kIfdOffsetSize;
    }

    static uint64_t ValueField(const ExifIfd& ifd, uint64_t offset, uint16_t tag) {
        const auto index = uint64_t(std::distance(ifd.tags.begin(), ifd.tags.find(tag)));
        return offset + kIfdCountSize + index * kIfdEntrySize + kIfdValueField;
    }

    void ReserveFixedValues(const ExifIfd& ifd) {
        for (const auto& [tag, value] : ifd.tags) {
            if (value.fixedOffset != 0) Reserve(value.fixedOffset, value.fixedOffset + value.bytes.size());
        }
        for (const ExifIfd& sub : ifd.subIfds) ReserveFixedValues(sub);
    }

    void Reserve(uint64_t begin, uint64_t end) {
        if (begin >= kTiffHeaderSize && end <= m_start) return;
        const auto gap = std::ranges::find_if(m_free, [&](const Gap& g) { return g.begin <= begin && end <= g.end; });
        if (gap == m_free.end()) {
            m_ok = false;
            return;
        }
        const Gap behind{end, std::exchange(gap->end, begin)};
        m_free.insert(gap + 1, behind);
    }

    uint64_t Allocate(uint64_t size) {
        Gap& gap = *std::ranges::find_if(m_free, [size](const Gap& g) { return g.end - g.begin >= size; });
        return std::exchange(gap.begin, gap.begin + size);
    }

    /// Valid until the next call.
    MutableBytes At(uint64_t offset, size_t size) {
        m_bytes.resize(std::max<size_t>(m_bytes.size(), offset - m_start + size));
        return MutableBytes(m_bytes).subspan(offset - m_start, size);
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

        const uint64_t place = value.fixedOffset != 0 ? value.fixedOffset : Allocate(bytes.size());
        PutNumber(offset + kIfdValueField, kIfdOffsetSize, place);
        if (place >= m_start) PutValue(place, value.type, bytes);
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

    Bytes m_thumbnail;
    std::endian m_order;
    uint64_t m_start;
    std::vector<Gap> m_free;  // in ascending order; the last has no end
    ByteVector m_bytes;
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
                                              uint64_t start, uint64_t limit) {
    uint64_t size = 0;
    for (const ExifIfd& ifd : chain) size += SizeWithSubIfds(ifd, thumbnail.size());
    if (size > limit) return std::nullopt;
    return ChainWriter(thumbnail, order, start).Write(chain);
}

size_t GetExifIfdSize(const ExifIfd& ifd) {
    size_t size = IfdTableSize(ifd.tags.size());
    for (const auto& [tag, value] : ifd.tags) {
        if (const size_t valueSize = WholeComponents(value).size(); valueSize > kIfdOffsetSize) size += valueSize;
    }
    return size;
}

}  // namespace KvMetaData
