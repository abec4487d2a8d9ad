/*
 * Walks the directories of a TIFF structure in memory and collects tags, sub-directories and a
 * thumbnail. ReadExifBlock strips the signature and finds the byte order; the ReadExifChain forms
 * choose where to start and give each attempt its own BlockParser. The parser recurses through
 * pointer tags and links, and all levels share one budget and one layout of claimed ranges. Faults
 * are noted in the ExifContent and stay there even when a later attempt succeeds.
 */
#include "images/exif/ExifBlock.h"

#include "images/exif/ReadBudget.h"

namespace KvMetaData {
namespace {

class BlockParser {
public:
    // Both limits scale with the block: 1,000 bytes give 2,000 and 8,000. They bound the work when
    // many entries point at the same bytes.
    BlockParser(Bytes block, std::endian order, ExifContent& content)
        : m_block(block), m_order(order), m_content(content), m_budget(2 * block.size(), 8 * block.size()) {}

    // True when at least one tag was kept. On false the callers drop the directory with all that
    // was read into it.
    bool ReadExifIfd(ExifIfd& ifd, uint32_t offset, int nesting) {
        // Stops directories that link back to one another. A repeated visit is not noted as a
        // fault.
        if (!m_budget.IsFirstVisit(offset)) return false;
        if (!Fits(offset, kIfdCountSize, m_block.size())) return m_content.Fail(kIllegalSize);
        const size_t count = LoadInOrder<uint16_t>(m_order, m_block, offset);
        if (count == 0) return false;
        // From here on the directory is known to have entries, so leaving it loses data and calls
        // for GiveUp instead of Fail.
        if (nesting >= kMaxIfdNesting) return m_content.GiveUp(kNestedTooDeeply);
        if (!Fits(offset, IfdTableSize(count), m_block.size()) || !m_budget.SpendOnTable(count))
            return m_content.GiveUp(kIllegalSize);
        m_layout.Claim(offset, offset + IfdTableSize(count));

        const Bytes entries = m_block.subspan(offset + kIfdCountSize);
        for (size_t i = 0; i < count; ++i) {
            if (!ReadEntry(ifd, IfdEntry(m_order, entries, i), nesting)) return false;
        }
        // The link lies behind the last entry: with three TIFF entries of 12 bytes it is at 36 in
        // `entries`. The size check above has to cover it.
        const auto link = LoadInOrder<uint32_t>(m_order, entries, count * kIfdEntrySize);
        if (link > m_block.size()) {
            m_content.Fail("Illegal subdirectory link");
        } else if (link != 0) {
            // A linked directory is stored as a child and counts as one level deeper, so a long
            // chain of links also ends at kMaxIfdNesting. Its failure leaves this directory
            // intact.
            ReadSubIfd(ifd, IfdId::Linked, link, nesting);
        }
        if (ifd.tags.empty()) m_content.isComplete = false;
        return !ifd.tags.empty();
    }

    /// For a rewrite, which keeps the bytes that were not claimed.
    ExifLayout TakeLayout() {
        // Moves the layout out, so it is to be called once, after the reading.
        m_layout.Close();
        m_layout.size = m_block.size();
        m_layout.bytes = ToVector(m_block);
        return std::move(m_layout);
    }

private:
    static constexpr std::string_view kIllegalSize = "Illegally sized directory";

    /// False when the directory has to be abandoned.
    bool ReadEntry(ExifIfd& ifd, const IfdEntry& entry, int nesting) {
        if (!IsKnownType(entry.type)) {
            m_content.Fail(kIllegalFormatCode);
            // The size of the value follows from its type, so for a code beyond the known ones
            // nobody can tell which bytes belong to the entry. The entry is skipped and the
            // directory goes on.
            if (entry.type > ExifType::Double) m_content.MeetUnknownExtent();
            return true;
        }
        const auto stored = StoredValue(entry);
        if (!stored || m_content.StepsOver(entry.tag)) return true;
        if (!m_budget.SpendOnValue(stored->size())) return m_content.GiveUp(kOutOfBounds);

        ExifTagValue value{entry.type, *stored};
        ConvertByteOrder(m_order, value.type, value.bytes);
        // Has to follow the conversion, since it sets the first byte alone: an orientation of 6,
        // held as 06 00, becomes 01 00.
        if (entry.tag == ExifTag::Orientation && m_content.isUpright && !value.bytes.empty()) value.bytes[0] = 1;
        // Maker notes often hold offsets that count from the TIFF header and break when the note
        // moves, so its place is remembered.
        if (entry.tag == ExifTag::MakerNote && !entry.IsInline()) value.fixedOffset = entry.number;
        ifd.tags.try_emplace(ifd.tags.end(), entry.tag, std::move(value));

        // Read from `stored`, which is still in the file's byte order, while `value` has been
        // converted. Other tags give 0, which the range check below turns away.
        const uint32_t target = IsPointerTag(entry.tag) ? LoadInOrder<uint32_t>(m_order, *stored) : 0;
        if (target >= kTiffHeaderSize && target < m_block.size()) ReadSubIfd(ifd, entry.tag, target, nesting);
        return true;
    }

    /// A value that begins inside the block is cut at its end.
    std::optional<Bytes> StoredValue(const IfdEntry& entry) {
        if (entry.IsInline()) return entry.field.first(entry.ValueSize());
        // The header takes room too, so no real value is as large as the block. Such an entry is
        // skipped without a fault.
        if (entry.number >= m_block.size() || entry.ValueSize() >= m_block.size()) return std::nullopt;
        // In a block of 100 bytes, a value of 20 at offset 90 keeps its first 10, and only those
        // are claimed.
        const Bytes value = Slice(m_block, entry.number, entry.ValueSize());
        if (value.size() < entry.ValueSize()) m_content.Fail("Illegal pointer offset value in EXIF.");
        m_layout.Claim(entry.number, entry.number + value.size());
        return value;
    }

    // Only directories read through here are searched for a thumbnail, so IFD0 is not. The search
    // may change the id and so comes before the move into the parent.
    void ReadSubIfd(ExifIfd& parent, uint16_t id, uint32_t offset, int nesting) {
        ExifIfd sub{.id = id, .order = m_order};
        if (!ReadExifIfd(sub, offset, nesting + 1)) return;
        ExtractThumbnail(sub);
        parent.subIfds.push_back(std::move(sub));
    }

    /// A linked directory becomes IFD1 and overrules the thumbnail of any other.
    void ExtractThumbnail(ExifIfd& ifd) {
        const auto tags = FindThumbnailTags(ifd);
        if (!tags) return;
        // The defaults make a missing tag fail the check below.
        const int32_t offset = ifd.FindInt(tags->offset).value_or(-1);
        const int32_t length = ifd.FindInt(tags->length).value_or(0);
        if (offset < 0 || length <= 0 || !Fits(offset, length, m_block.size())) return;
        if (!m_budget.SpendOnValue(length)) {
            m_content.GiveUp(kOutOfBounds);
            return;
        }

        const Bytes picture = m_block.subspan(offset, length);
        m_layout.Claim(offset, offset + length);
        ByteVector& thumbnail = m_content.thumbnail;
        const bool hasMoreStrips = tags->offset == ExifTag::StripOffsets && ifd.Find(tags->offset)->Count() > 1;
        // An identical second thumbnail loses nothing; a different one, or further strips, cannot
        // be held in the single `thumbnail`.
        if (hasMoreStrips || (!thumbnail.empty() && !Equal(thumbnail, picture))) m_content.isThumbnailWhole = false;
        m_content.isThumbnailInStrips |= hasMoreStrips;
        if (thumbnail.empty() || ifd.IsLinked()) thumbnail = ToVector(picture);
        // Must come last, as IsLinked is still asked above. A linked directory without a usable
        // thumbnail keeps its id.
        if (ifd.IsLinked()) ifd.id = IfdId::Thumbnail;
    }

    Bytes m_block;
    std::endian m_order;
    ExifContent& m_content;
    ReadBudget m_budget;
    ExifLayout m_layout;
};

}  // namespace

bool ReadExifChain(Bytes block, std::endian order, uint32_t offset, ExifContent& content) {
    BlockParser parser(block, order, content);
    ExifIfd primary{.order = order};
    if (!parser.ReadExifIfd(primary, offset, 0)) return false;
    ExifChain& chain = content.chains.emplace_back();
    chain.push_back(std::move(primary));
    // The layout holds a copy of the whole block, so it is taken only when a rewrite will need it.
    if (content.purpose == ExifPurpose::Rewrite) chain.layout = parser.TakeLayout();
    return true;
}

bool ReadExifChain(Bytes block, std::endian order, ExifContent& content) {
    const auto offset = LoadInOrder<uint32_t>(order, block, kFirstIfdField);
    // An offset equal to the header size is left to the second call, so the same place is not
    // parsed twice.
    return (offset > kTiffHeaderSize && ReadExifChain(block, order, offset, content)) ||
           ReadExifChain(block, order, kTiffHeaderSize, content);
}

bool ReadExifBlock(Bytes payload, ExifContent& content) {
    // Offsets in the block count from the TIFF header, which begins behind the six bytes of the
    // signature.
    const Bytes block = Slice(payload, kExifSignature.size());
    if (!StartsWith(payload, kExifSignature) || block.size() < kTiffHeaderSize)
        return content.Fail("Incorrect Exif header");
    const auto order = TiffByteOrder(block);
    return order ? ReadExifChain(block, *order, content) : content.Fail("Invalid Exif alignment marker.");
}

}  // namespace KvMetaData
