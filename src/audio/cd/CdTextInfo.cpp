/*
 * Keeps the texts of a disc and the settings for turning them into packs. Edits go straight to the
 * album entry or the track list, while the packs are built from them once, on demand, and then
 * kept. Finish the edits before the first call of GetPacks.
 */
#include "audio/cd/CdTextInfo.h"

#include "audio/cd/CdTextBuilder.h"
#include "base/Text.h"

namespace KvMetaData::Cd {
namespace {

std::u16string TextOf(const char16_t* text) {
    return std::u16string(ViewOf(text));
}

}  // namespace

// Assigning a fresh object also drops the pack cache, so the next GetPacks builds anew.
void CDTextInfo::Reset() {
    *this = CDTextInfo(m_settings.language, m_settings.reserved, m_settings.doubleByteBlock);
}

int CDTextInfo::SetAlbumInfo(const char16_t* title, const char16_t* performer, const char16_t* extraText,
                             int extraValue) {
    m_album.title = ViewOf(title);
    m_album.performer = ViewOf(performer);
    if (extraText) m_album.extraText = extraText;
    if (extraValue != 0) m_album.extraValue = extraValue;
    return extraValue;
}

const CDTextInfo::Entry& CDTextInfo::Track(int index) const {
    static const Entry kNone;
    return HasTrack(index) ? m_tracks[size_t(index)] : kNone;
}

// Builds with `useCache` false, since true would lead back here without end.
const uint8_t* CDTextInfo::GetPacks(int* byteCount) const {
    if (!byteCount) return nullptr;
    // Encoded aside, so that memory running out halfway leaves no cache that looks whole.
    if (CdTextPackList packs; m_packCache.empty() && BuildCdTextPacks(packs, this, false)) {
        ByteVector encoded;
        for (const CdTextPack& pack : packs) Append(encoded, EncodeCdTextPack(pack));
        m_packCache = std::move(encoded);
    }
    *byteCount = int(m_packCache.size());
    return m_packCache.data();
}

bool CDTextInfo::GetSizeInfo(int* language, int* reserved, int* doubleByteBlock) const {
    // The values are given even when the result is false, so callers must check it before using
    // them.
    if (language) *language = m_settings.language;
    if (reserved) *reserved = m_settings.reserved;
    if (doubleByteBlock) *doubleByteBlock = m_settings.doubleByteBlock;
    return m_settingsValid;
}

bool CDTextInfo::SetSizeInfo(int language, int reserved, int doubleByteBlock) {
    if (m_settingsValid) m_settings = {language, reserved, doubleByteBlock};
    return m_settingsValid;
}

bool CDTextInfo::AddTrack(const char16_t* title, const char16_t* performer, const char16_t* extraText, int extraValue) {
    return InsertTrack(title, performer, GetTrackCount(), extraText, extraValue);
}

bool CDTextInfo::InsertTrack(const char16_t* title, const char16_t* performer, int index, const char16_t* extraText,
                             int extraValue) {
    if (index < 0 || index > GetTrackCount()) return false;
    // An index equal to the count appends; a smaller one moves the later tracks up by one.
    m_tracks.insert(m_tracks.begin() + index, {TextOf(title), TextOf(performer), TextOf(extraText), extraValue});
    return true;
}

bool CDTextInfo::SetTrackPerformer(int index, const char16_t* text) {
    if (HasTrack(index)) m_tracks[size_t(index)].performer = ViewOf(text);
    return HasTrack(index);
}

std::unique_ptr<CAbstractCDTextInfo> CDTextInfo::Clone() const {
    try {
        auto copy = std::make_unique<CDTextInfo>(*this);
        // Lets SetSizeInfo work on a copy of a disc's texts. A pack cache already filled is copied
        // too and does not follow new settings.
        copy->m_settingsValid = true;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace KvMetaData::Cd
