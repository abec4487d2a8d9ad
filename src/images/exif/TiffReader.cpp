// The directories of a TIFF file, which may lie anywhere in it.

#include "images/exif/FileReaders.h"
#include "images/exif/ReadBudget.h"

namespace KvMetaData {
namespace {

// Small pages may all refer to one palette or table.
constexpr uint64_t kSharedValueAllowance = 1 * MiB;

// These lead to data that a rewrite does not know the extent of.
constexpr uint16_t kUntrackedOffsetTags[] = {ExifTag::TileOffsets, ExifTag::JpegOffset,
                                             ExifTag::JpegQuantisationTables};

class TiffParser {
public:
    TiffParser(CBufferedStreamReader& in, std::endian order, ExifContent& content)
        : m_in(in),
          m_size(uint64_t(in.GetSize())),
          m_order(order),
          m_content(content),
          m_budget(m_size, m_size + kSharedValueAllowance) {}

    /// The offset of the next directory; 0 when there is none or this one is at fault.
    uint32_t ReadTiffIfd(ExifIfd& ifd, uint32_t offset, int nesting) {
        const ByteVector table = ReadTable(offset, nesting);
        if (table.empty()) return 0;
        const size_t count = table.size() / kIfdEntrySize;
        for (size_t i = 0; i < count; ++i) {
            if (!ReadEntry(ifd, IfdEntry(m_order, table, i), nesting)) return 0;
        }
        AddImageInfo(ifd);
        return NoteStrips(ifd) ? LoadInOrder<uint32_t>(m_order, table, count * kIfdEntrySize) : 0;
    }

    /// For a rewrite, which leaves what was not claimed in the file.
    ExifLayout TakeLayout() {
        m_layout.Close(m_kept);
        m_layout.size = m_size;
        return std::move(m_layout);
    }

private:
    static constexpr std::string_view kTableCutOff = "File to short";

    /// The entries and the link; empty when there are none to be had.
    ByteVector ReadTable(uint32_t offset, int nesting) {
        if (uint64_t(offset) + kIfdCountSize > m_size) m_content.isCutShort = true;
        if (offset > m_size || !m_budget.IsFirstVisit(offset)) return {};
        const ByteVector countField = ReadBytesAt(m_in, offset, kIfdCountSize);
        if (countField.size() < kIfdCountSize) m_content.Fail(kTableCutOff);
        const size_t count = LoadInOrder<uint16_t>(m_order, countField);
        if (count == 0) return {};

        if (nesting >= kMaxIfdNesting) {
            m_content.GiveUp(kNestedTooDeeply);
        } else if (!Fits(offset, IfdTableSize(count), m_size) || !m_budget.SpendOnTable(count)) {
            m_content.isCutShort |= !Fits(offset, IfdTableSize(count), m_size);
            m_content.GiveUp(kTableCutOff);
        } else {
            m_layout.Claim(offset, offset + IfdTableSize(count));
            return ReadBytesAt(m_in, uint64_t(offset) + kIfdCountSize, IfdTableSize(count) - kIfdCountSize);
        }
        return {};
    }

    /// False when the rest of the directory cannot be trusted.
    bool ReadEntry(ExifIfd& ifd, const IfdEntry& entry, int nesting) {
        if (entry.type > ExifType::Double) {
            // A rewrite would lose it, but the entries behind it are sound.
            m_content.MeetUnknownExtent();
            m_content.Fail(kIllegalFormatCode);
            return true;
        }
        if (Contains(kUntrackedOffsetTags, entry.tag)) m_content.MeetUnknownExtent();
        const uint64_t size = entry.ValueSize();
        if (size == 0 || m_content.StepsOver(entry.tag)) return true;
        if (!entry.IsInline() && !Fits(entry.number, size, m_size)) return true;
        if (!m_budget.SpendOnValue(size)) return m_content.GiveUp(kOutOfBounds);

        ExifTagValue value{entry.type, entry.IsInline() ? ExifBytes(entry.field.first(size))
                                                        : ExifBytes(ReadBytesAt(m_in, entry.number, size))};
        if (value.bytes.size() < size) return true;
        if (!entry.IsInline()) m_layout.Claim(entry.number, entry.number + size);
        ConvertByteOrder(m_order, value.type, value.bytes);
        if (entry.tag == ExifTag::MakerNote && !entry.IsInline()) value.fixedOffset = entry.number;
        const auto target = uint32_t(IsPointerTag(entry.tag) ? GetTagInt(value).value_or(0) : 0);
        if (entry.tag == ExifTag::SubImages && entry.type == ExifType::Long) KeepSubImages(value.bytes, nesting);
        ifd.tags.try_emplace(entry.tag, std::move(value));

        if (target >= kTiffHeaderSize) {
            ExifIfd sub{.id = entry.tag, .order = m_order};
            ReadTiffIfd(sub, target, nesting + 1);
            if (!sub.tags.empty()) ifd.subIfds.push_back(std::move(sub));
        }
        return true;
    }

    /// The directories of the sub-images are not read, but they stay where they are through a rewrite, and so does
    /// every value that they point to, even one that they share with a directory that is rewritten. `list` holds
    /// their offsets in host order.
    void KeepSubImages(Bytes list, int nesting) {
        for (size_t at = 0; at + kIfdOffsetSize <= list.size(); at += kIfdOffsetSize)
            KeepDirectories(LoadLe<uint32_t>(list, at), nesting + 1);
    }

    /// The directory at `offset`, those that it links to, and their sub-images.
    void KeepDirectories(uint32_t offset, int nesting) {
        for (; offset >= kTiffHeaderSize && m_keptTables.insert(offset).second; ++nesting) {
            const size_t count = LoadInOrder<uint16_t>(m_order, ReadBytesAt(m_in, offset, kIfdCountSize));
            if (count == 0) return;
            if (nesting >= kMaxIfdNesting || !Fits(offset, IfdTableSize(count), m_size) ||
                !m_budget.SpendOnTable(count)) {
                m_content.GiveUp(kTableCutOff);
                return;
            }
            m_kept.push_back({offset, offset + IfdTableSize(count)});
            const ByteVector table =
                ReadBytesAt(m_in, uint64_t(offset) + kIfdCountSize, IfdTableSize(count) - kIfdCountSize);
            for (size_t i = 0; i < count; ++i) {
                const IfdEntry entry(m_order, table, i);
                if (!entry.IsInline()) m_kept.push_back({entry.number, entry.number + entry.ValueSize()});
                if (entry.tag != ExifTag::SubImages || entry.type != ExifType::Long) continue;
                if (!entry.IsInline() && !Fits(entry.number, entry.ValueSize(), m_size)) continue;
                if (!entry.IsInline() && !m_budget.SpendOnValue(entry.ValueSize())) {
                    m_content.GiveUp(kOutOfBounds);
                    return;
                }
                ByteVector list = entry.IsInline() ? ToVector(entry.field.first(entry.ValueSize()))
                                                   : ReadBytesAt(m_in, entry.number, entry.ValueSize());
                ConvertByteOrder(m_order, ExifType::Long, list);
                KeepSubImages(list, nesting);
            }
            offset = LoadInOrder<uint32_t>(m_order, table, count * kIfdEntrySize);
        }
    }

    void AddImageInfo(const ExifIfd& ifd) {
        ExifImageInfo image{ifd.FindInt(ExifTag::ImageWidth).value_or(0),
                            ifd.FindInt(ExifTag::ImageLength).value_or(0)};
        ComputeColorDepth(ifd.FindInt(ExifTag::BitsPerSample).value_or(1),
                          ifd.FindInt(ExifTag::PhotometricInterpretation).value_or(0),
                          ifd.FindInt(ExifTag::SamplesPerPixel).value_or(1), image);
        if (image.width > 0 && image.height > 0 && image.bitsPerPixel != 0) m_content.images.push_back(image);
    }

    /// Extends the image data by the directory's strips. False for a strip that makes no sense.
    bool NoteStrips(const ExifIfd& ifd) {
        const ExifTagValue* offsets = ifd.Find(ExifTag::StripOffsets);
        const ExifTagValue* sizes = ifd.Find(ExifTag::StripByteCounts);
        if (!offsets || !sizes || offsets->Count() != sizes->Count()) {
            if (offsets || (ifd.id == IfdId::Primary && ifd.Find(ExifTag::ImageWidth))) m_content.isComplete = false;
            return true;
        }
        for (size_t i = 0; i < offsets->Count(); ++i) {
            const uint64_t offset = uint32_t(GetTagInt(*offsets, i).value_or(0));
            const uint64_t size = uint32_t(GetTagInt(*sizes, i).value_or(0));
            const bool isStrip = offset > 0 && size > 0;
            if (!isStrip || offset < kTiffHeaderSize || !Fits(offset, size, m_size)) m_content.isComplete = false;
            if (isStrip && !Fits(offset, size, m_size)) m_content.isCutShort = true;
            if (!isStrip) return false;
            m_kept.push_back({offset, offset + size});
            m_content.imageDataEnd = std::max(m_content.imageDataEnd, (offset + size + 3) / 4 * 4);
        }
        return true;
    }

    CBufferedStreamReader& m_in;
    uint64_t m_size;
    std::endian m_order;
    ExifContent& m_content;
    ReadBudget m_budget;
    ExifLayout m_layout;
    std::vector<ExifLayout::Range> m_kept;  // the image data and the sub-images, which no value may claim
    std::set<uint32_t> m_keptTables;
};

}  // namespace

bool ReadTiffFile(CBufferedStreamReader& in, std::endian order, ExifContent& content) {
    const ByteVector header = ReadBytesAt(in, 0, kTiffHeaderSize);
    if (header.size() < kTiffHeaderSize) return content.Fail(kFileTooShort);
    auto offset = LoadInOrder<uint32_t>(order, header, kFirstIfdField);
    content.isCutShort = offset > uint64_t(in.GetSize());
    if (!in.Seek(offset)) return content.Fail("Seek failed!");

    TiffParser parser(in, order, content);
    ExifChain pages;
    while (offset != 0) {
        ExifIfd page{.order = order};
        offset = parser.ReadTiffIfd(page, offset, 0);
        if (!page.tags.empty()) pages.push_back(std::move(page));
    }
    if (pages.empty()) return !content.images.empty();
    pages.layout = parser.TakeLayout();
    content.chains.push_back(std::move(pages));
    return true;
}

}  // namespace KvMetaData
