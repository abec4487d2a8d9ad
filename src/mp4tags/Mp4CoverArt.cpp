/*
 * Moves pictures between a tag handle's cover list and the picture properties. Both directions
 * index the list by kind and page and share one count of reported pages, so a write can tell a
 * picture that the host removed from one that it was never given. A write builds the wanted set
 * from the unreported pictures and the host's, and edits the list only where that set differs from
 * the stored one.
 */
#include "mp4tags/Mp4CoverArt.h"

#include <algorithm>
#include <map>

#include "base/Numbers.h"
#include "base/Text.h"
#include "lib/CoverArt.h"
#include "lib/UntrackedAccess.h"

namespace KvMetaData {
namespace {

using lib4pm::cover_art;

constexpr size_t kMaxReportedSize = 8 * MiB;
constexpr std::string_view kStorableTypes[] = {"image/jpeg", "image/jpg", "image/png"};

/// Orders as pictures are stored: front, back, booklet, other, each by page.
using CoverKey = std::pair<const CoverArtKind*, uint32_t>;
using CoverMap = std::map<CoverKey, cover_art>;

/// Null for a kind that only the maker's box knows.
const CoverArtKind* KindOf(const cover_art& cover) {
    for (const CoverArtKind& kind : CoverArtNameTable) {
        if (qrt::equal_nocase(kind.mp4Text, cover.kind.name)) return &kind;
    }
    return nullptr;
}

CoverMap ByKey(const lib4pm::cover_list& covers) {
    CoverMap map;
    for (const cover_art& cover : covers) {
        // The first of several pictures with one kind and page wins; unknown kinds are left out.
        if (const CoverArtKind* kind = KindOf(cover)) map.try_emplace({kind, cover.kind.index}, cover);
    }
    return map;
}

// Pages count from 0 up to the first gap: with pages 0, 1 and 3 stored the result is 2, and page 3
// stays unreported.
uint32_t ReportedCount(const CoverMap& covers, const CoverArtKind& kind) {
    for (uint32_t page = 0;; ++page) {
        const auto found = covers.find({&kind, page});
        if (found == covers.end() || found->second.image.empty() || found->second.image.size() > kMaxReportedSize)
            return page;
    }
}

CoverMap Unreported(CoverMap covers) {
    for (const CoverArtKind& kind : CoverArtNameTable) {
        // The count is taken once, before the first erase changes it; a count of 2 erases page 1,
        // then page 0.
        for (uint32_t page = ReportedCount(covers, kind); page-- > 0;) covers.erase({&kind, page});
    }
    return covers;
}

/// Leaves no access marks.
cover_art PeekPicture(const Properties& source, const PictureSlot& slot, uint32_t page) {
    const UntrackedAccess untracked(source);
    return {.kind = {std::string(slot.kind->mp4Text), page},
            .mime_type = ToAnsi(source.Get(StringProperty{slot.MimeTypeName().c_str()})),
            .image = qrt::shared_bytes(source.Get(slot.kind->image[page]))};
}

bool IsStorable(const cover_art& cover) {
    return !cover.image.empty() && cover.image.size() <= lib4pm::kMaxCoverSize &&
           std::ranges::any_of(kStorableTypes, [&](auto type) { return qrt::equal_nocase(cover.mime_type, type); });
}

}  // namespace

void ReadMp4CoverArt(Mp4TagHandle* handle, const Properties& file) {
    const CoverMap covers = ByKey(Mp4TagCovers(handle));
    for (const CoverArtKind& kind : CoverArtNameTable) {
        const uint32_t count = ReportedCount(covers, kind);
        for (uint32_t page = 0; page < count; ++page) {
            const cover_art& cover = covers.at({&kind, page});
            StorePicture(file, kind, page, FromAnsi(cover.mime_type), cover.image.view(), {});
        }
        if (count > 0) file.Set(kind.count, count);
    }
}

bool WriteMp4CoverArt(const Properties& source, Mp4TagHandle* handle, bool& writeMakerCovers) {
    if (!Mp4TagStoresCovers(handle)) return false;
    lib4pm::cover_list& covers = Mp4TagCovers(handle);
    const CoverMap stored = ByKey(covers);
    CoverMap wanted = Unreported(stored);

    for (const PictureSlot& slot : ListPictures(source)) {
        const CoverKey key{slot.kind, uint32_t(ParseInt32(slot.index))};
        const auto imageName = slot.kind->image[key.second];
        if (!source.Has(imageName)) continue;

        cover_art picture = PeekPicture(source, slot, key.second);
        const auto old = stored.find(key);
        // Compared before an empty MIME type is filled in, since the detected type would make an
        // untouched picture look changed.
        const bool unchanged = old != stored.end() && old->second == picture;
        if (picture.mime_type.empty()) picture.mime_type = ToAnsi(DetectMimeType(picture.image.view()));
        const bool storable = IsStorable(picture);
        // The peek left no marks, so a picture counts as handled only here, once it is known to be
        // storable, changed or not.
        if (storable) {
            source.MarkHandled(slot.MimeTypeName().c_str());
            source.MarkHandled(imageName);
            if (qrt::equal_nocase(picture.mime_type, lib4pm::kPngMimeType)) writeMakerCovers = false;
        }
        // A reported picture is not in the wanted set yet, so the stored one goes back in when it
        // is unchanged or its replacement cannot be stored. One whose property is gone was skipped
        // above and so is dropped.
        if (storable && !unchanged)
            wanted.insert_or_assign(key, std::move(picture));
        else if (old != stored.end())
            wanted.insert(*old);
    }
    if (wanted == stored) return false;

    // Pictures of unknown kinds stay. Each insert goes before the first of them, which puts the
    // known ones in front in key order.
    covers.remove_if([](const cover_art& cover) { return KindOf(cover) != nullptr; });
    const auto foreignKinds = covers.begin();
    for (auto& [key, cover] : wanted) covers.insert(foreignKinds, std::move(cover));
    return true;
}

}  // namespace KvMetaData
