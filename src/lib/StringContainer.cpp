// The sorted set of texts that serves as every list of names and MIME types.

#include <algorithm>

#include "KvMetaData/Host.h"

namespace KvMimeType {

CUniqueStringContainer::CUniqueStringContainer(const char16_t* const* names, uint32_t count) {
    if (names) m_texts.reserve(count);
    for (uint32_t i = 0; names && i < count; ++i) CUniqueStringContainer::Add(names[i]);
}

bool CUniqueStringContainer::Contains(const char16_t* text) {
    return text && std::binary_search(m_texts.begin(), m_texts.end(), std::u16string_view(text));
}

void CUniqueStringContainer::Add(const char16_t* text) {
    if (!text) return;
    const std::u16string_view key = text;
    const auto place = std::lower_bound(m_texts.begin(), m_texts.end(), key);
    if (place == m_texts.end() || *place != key) m_texts.emplace(place, key);
}

}  // namespace KvMimeType
