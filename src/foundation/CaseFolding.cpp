/*
 * Takes UTF-16 text apart into code points, looks each one up in a sorted table and appends its
 * replacement, or the code point itself if no row applies. AppendFolded makes that choice for both
 * maps. The string functions collect the result in a growing string, while the pointer functions
 * all end in FoldCaseUtf16, which fills a buffer of fixed size.
 */
#include "foundation/CaseFolding.h"

#include "base/Text.h"
#include "foundation/CaseFoldingTable.h"

namespace KvMetaData {
namespace {

static_assert(std::size(CaseFoldingTable) == 871);
// The binary search in AppendFolded depends on this order.
static_assert(std::ranges::is_sorted(CaseFoldingTable, {}, &CaseFoldingRow::codePoint));

void AppendFolded(std::u16string& text, char32_t codePoint, CaseFoldingMap map) {
    const char ownStatus = map == CaseFoldingMap::Full ? 'F' : 'S';
    const auto* row = std::ranges::lower_bound(CaseFoldingTable, codePoint, {}, &CaseFoldingRow::codePoint);
    for (; row != std::end(CaseFoldingTable) && row->codePoint == codePoint; ++row) {
        // Rows marked C serve both maps, F only the full one and S only the simple one. A code
        // point may have several rows, so the loop goes on to the next one instead of giving up.
        if (row->status != 'C' && row->status != ownStatus) continue;
        AppendUtf16(text, row->first);
        if (row->second != 0) AppendUtf16(text, row->second);
        return;
    }
    AppendUtf16(text, codePoint);
}

std::u16string Folded(std::u16string_view text, CaseFoldingMap map) {
    std::u16string folded;
    folded.reserve(text.size());
    for (text = UntilNul(text); !text.empty();) AppendFolded(folded, TakeCodePoint(text), map);
    return folded;
}

}  // namespace

bool FoldCaseUtf16(const char16_t* source, size_t length, char16_t* destination, size_t capacity, CaseFoldingMap map) {
    if (!source || !destination || capacity == 0) return false;
    // Keeps the text terminated at every step. It also erases the source if the two buffers
    // overlap, so they must not.
    std::fill_n(destination, capacity, u'\0');
    size_t used = 0;
    for (std::u16string_view text(source, length); !text.empty();) {
        std::u16string units;
        AppendFolded(units, TakeCodePoint(text), map);
        // One unit stays free for the terminator: "ss" needs a capacity of 3. A replacement is
        // copied whole or not at all.
        if (units.size() >= capacity - used) return false;
        used += units.copy(destination + used, units.size());
    }
    return true;
}

std::u16string FullCaseFold(std::u16string_view text) {
    return Folded(text, CaseFoldingMap::Full);
}

std::u16string SimpleCaseFold(std::u16string_view text) {
    return Folded(text, CaseFoldingMap::Simple);
}

bool FullCaseFold(const char16_t* source, size_t length, char16_t* destination, size_t capacity) {
    return FoldCaseUtf16(source, length, destination, capacity, CaseFoldingMap::Full);
}

bool FullCaseFold(const char16_t* source, char16_t* destination, size_t capacity) {
    return FullCaseFold(source, ViewOf(source).size(), destination, capacity);
}

bool SimpleCaseFold(const char16_t* source, size_t length, char16_t* destination, size_t capacity) {
    return FoldCaseUtf16(source, length, destination, capacity, CaseFoldingMap::Simple);
}

bool SimpleCaseFold(const char16_t* source, char16_t* destination, size_t capacity) {
    return SimpleCaseFold(source, ViewOf(source).size(), destination, capacity);
}

}  // namespace KvMetaData
