#include "audio/ape/ApeTag.h"

#include "audio/id3/Id3v1Tag.h"
#include "base/Ascii.h"
#include "base/ByteReader.h"
#include "platform/SystemError.h"
#include "streams/audio/TagBounds.h"

namespace KvMetaData {
namespace {

std::optional<CApeTagItem> ParseItem(ByteReader& in) {
    const uint32_t valueSize = in.U32Le();
    const uint32_t flags = in.U32Le();
    const std::string_view key = in.Text(UntilNul(in.Rest()).size());
    in.Skip(1);  // the key's terminator
    const Bytes value = in.Take(valueSize);
    if (!in.Ok() || key.empty()) return std::nullopt;
    return CApeTagItem{key, value, flags};
}

auto HasKey(std::string_view key) {
    return [key](const CApeTagItem& item) { return EqualsNoCase(item.key, key); };
}

}  // namespace

bool CApeTag::Analyze() {
    constexpr size_t kTailSize = kApeFooterSize + Id3::kId3v1Size;
    const int64_t size = m_stream.GetSize();
    const auto tailBytes = m_stream.ReadAt<kTailSize>(uint64_t(std::max<int64_t>(size - int64_t(kTailSize), 0)));
    Bytes tail = tailBytes;
    if (size < 0 || tail.size() < Id3::kId3v1Size) return false;

    if (const Bytes last = tail.last(Id3::kId3v1Size); Id3::IsId3v1Tag(last)) m_tagsBehind = ToVector(last);
    tail = tail.first(tail.size() - m_tagsBehind.size());
    m_end = uint64_t(size) - m_tagsBehind.size();
    if (tail.size() < kApeFooterSize) return false;
    m_footer = ParseApeFooter(tail.last(kApeFooterSize));
    // A header at the end, as a tag without a footer leaves it, ends no tag: what stands in front of it is the sound's,
    // as the finders of the sound's end take it.
    if (m_footer && (m_footer->flags & ApeTagFooter::kIsHeader)) m_footer.reset();
    if (!m_footer && !StepOverId3v2EndTag()) return false;
    if (!m_footer) return true;
    // A tag without items is a footer, and maybe a header, alone.
    if (m_footer->tagSize < kApeFooterSize || m_footer->tagSize > m_end) return false;

    const uint64_t areaSize = m_footer->tagSize - kApeFooterSize;
    ByteReader in(Own(m_stream.ReadAt(m_end - m_footer->tagSize, areaSize)));
    if (in.Remaining() != areaSize) return false;
    while (m_items.size() < m_footer->itemCount) {
        const auto item = ParseItem(in);
        if (!item) break;
        m_items.push_back(*item);
    }
    m_startsWithItem = !m_items.empty();
    return true;
}

// An ID3v2 tag with a footer may stand between the APE tag and the end. It is put back behind the APE tag; the
// ID3v2 writer moves it to the front.
bool CApeTag::StepOverId3v2EndTag() {
    const uint64_t size = Id3v2EndTagSize(m_stream, m_end).value_or(0);
    if (size == 0 || size + kApeFooterSize > m_end) return true;
    const auto footer = ParseApeFooter(m_stream.ReadAt<kApeFooterSize>(m_end - size - kApeFooterSize));
    if (!footer) return true;
    ByteVector tag = m_stream.ReadAt(m_end - size, size);
    if (tag.size() != size) return false;
    m_end -= size;
    m_footer = footer;
    Append(tag, m_tagsBehind);
    m_tagsBehind = std::move(tag);
    return true;
}

HRESULT CApeTag::Save() {
    if (!WasFound() && m_items.empty()) return S_OK;
    auto tail = Serialize();
    const uint64_t start = FindStart();
    if (!tail) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    if (m_stream.HasFailed()) return E_FAIL;
    // With neither a header nor an item where the footer points, its size is wrong and may reach into the audio.
    const bool holdsItems = m_footer && m_footer->tagSize > kApeFooterSize;
    if (holdsItems && !m_startsWithItem && start == m_end - m_footer->tagSize)
        return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    Append(*tail, m_tagsBehind);

    const uint64_t oldSize = m_end + m_tagsBehind.size();
    const uint64_t newSize = start + tail->size();
    if (newSize > oldSize && !m_stream.SetSize(newSize)) return E_FAIL;
    return m_stream.WriteAt(start, *tail) && (newSize >= oldSize || m_stream.SetSize(newSize)) ? S_OK : E_FAIL;
}

// A footer may announce a header that is not there; those 32 bytes are audio then.
uint64_t CApeTag::FindStart() {
    if (!m_footer) return m_end;
    const uint64_t items = m_end - m_footer->tagSize;
    const bool hasHeader = (m_footer->flags & ApeTagFooter::kHasHeader) && items >= kApeFooterSize &&
                           StartsWith(m_stream.ReadAt<kApeFooterSize>(items - kApeFooterSize), kApeSignature);
    return hasHeader ? items - kApeFooterSize : items;
}

// Nothing for a tag too large to be read again.
std::optional<ByteVector> CApeTag::Serialize() {
    if (m_items.empty()) return ByteVector();
    SortItems();
    ByteWriter items;
    for (const CApeTagItem& item : m_items) {
        items.U32Le(item.value.size()).U32Le(item.flags).Text(item.key).U8(0).Put(item.value);
    }

    const ApeTagFooter footer{
        .tagSize = items.Size() + kApeFooterSize, .itemCount = m_items.size(), .flags = ApeTagFooter::kHasHeader};
    if (!footer.IsValid()) return std::nullopt;
    ApeTagFooter header = footer;
    header.flags |= ApeTagFooter::kIsHeader;

    ByteWriter out;
    PutApeFooter(out, header);
    out.Put(items.View());
    PutApeFooter(out, footer);
    return out.Take();
}

const CApeTagItem* CApeTag::FindItem(std::string_view key) const {
    const auto item = std::ranges::find_if(m_items, HasKey(key));
    return item == m_items.end() ? nullptr : &*item;
}

void CApeTag::SetItem(std::string_view key, Bytes value, uint32_t flags) {
    value = Own(ToVector(value));
    const auto item = std::ranges::find_if(m_items, HasKey(key));
    if (item == m_items.end()) {
        m_items.push_back({AsText(Own(ToVector(AsBytes(key)))), value, flags});
    } else {
        *item = {item->key, value, flags};
        m_items.erase(std::remove_if(item + 1, m_items.end(), HasKey(key)), m_items.end());
    }
}

bool CApeTag::DeleteItem(std::string_view key) {
    return DeleteItems(HasKey(key));
}

void CApeTag::SortItems() {
    std::ranges::stable_sort(m_items, {}, [](const CApeTagItem& item) { return item.value.size(); });
}

}  // namespace KvMetaData
