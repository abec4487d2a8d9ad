#include "lib/TagCopy.h"

#include "KvMetaData/KvMetaData.h"
#include "foundation/ComException.h"
#include "lib/CoverArt.h"

namespace KvMetaData {
namespace {

constexpr AnyProperty kTags[] = {
    Property::Album,
    Property::AlbumArtist,
    Property::DiscNumber,
    Property::Comment,
    Property::CommentLanguage,
    Property::Summary,
    Property::Keywords,
    Property::Creator,
    Property::Title,
    Property::Genre,
    Property::GracenoteFileID,
    Property::GracenoteExtData,
    Property::Studio,
    Property::Producer,
    Property::Director,
    Property::Actors,
    Property::Country,
    Property::Composer,
    Property::OriginalTitle,
    Property::OfficialWWW,
    Property::Subject,
    Property::SubTitle,
    Property::ReleaseDate,
    Property::Exif::ImageDescription,
    Property::Exif::Artist,
    Property::CameraManufacturer,
    Property::CameraModel,
    Property::Exif::GPSLatitudeRef,
    Property::Exif::GPSLongitudeRef,
    Property::HeadwordList,
    Property::WMCollectionID,
    Property::StreamLanguage,
    Property::GPano::ProjectionType,
    Property::ProductionYear,
    Property::TrackNumber,
    Property::NumberOfTracks,
    Property::PictureOrientation,
    Property::Exif::ImageWidth,
    Property::Exif::ImageHeight,
    Property::LightSource,
    Property::Exif::ExposureProgram,
    Property::Exif::ColorSpace,
    Property::Exif::WhiteBalance,
    Property::ISO12232Speed,
    Property::Exif::RatingPercent,
    Property::NumberOfIndividualImages,
    Property::StereoscopicDescriptor,
    Property::GPano::CroppedAreaImageWidthPixels,
    Property::GPano::CroppedAreaImageHeightPixels,
    Property::GPano::FullPanoWidthPixels,
    Property::GPano::FullPanoHeightPixels,
    Property::GPano::CroppedAreaLeftPixels,
    Property::GPano::CroppedAreaTopPixels,
    Property::LensAperture,
    Property::Brightness,
    Property::FocalLength,
    Property::ExposureTime,
    Property::Exif::FNumber,
    Property::ShutterSpeed,
    Property::ExposureBias,
    Property::ReplayGainTrackGain,
    Property::ReplayGainTrackPeak,
    Property::ReplayGainAlbumGain,
    Property::ReplayGainAlbumPeak,
    Property::Exif::GPSLatitude,
    Property::Exif::GPSLongitude,
    Property::Rating,
    Property::FlashUsed,
    Property::Exif::DateTime,
    Property::Exif::DateTimeOriginal,
};

/// XMP keeps a coordinate and its direction letter in one value.
constexpr std::pair<AnyProperty, AnyProperty> kCoordinates[] = {
    {Property::Exif::GPSLatitude, Property::Exif::GPSLatitudeRef},
    {Property::Exif::GPSLongitude, Property::Exif::GPSLongitudeRef},
};

std::optional<AnyProperty> DirectionOf(AnyProperty coordinate) {
    for (const auto& [degrees, direction] : kCoordinates) {
        if (std::u16string_view(degrees.name) == coordinate.name) return direction;
    }
    return std::nullopt;
}

bool IsDirection(AnyProperty tag) {
    return std::ranges::any_of(kCoordinates,
                               [&](const auto& pair) { return std::u16string_view(pair.second.name) == tag.name; });
}

bool HoldSameValue(AnyProperty tag, const Properties& a, const Properties& b) {
    const auto direction = DirectionOf(tag);
    return HaveSameValue(tag, a, b) && (!direction || HaveSameValue(*direction, a, b));
}

/// What the host was given for a tag: the value of the file's own tags, else the embedded tag's, except for the
/// keyword list, of which a read takes the embedded tag's.
const Properties& GivenOf(AnyProperty tag, const NativeTags& native, const Properties& embedded) {
    const bool embeddedWins = std::u16string_view(tag.name) == Property::HeadwordList.name && embedded.Has(tag.name);
    return !embeddedWins && native.before.Has(tag.name) ? native.before : embedded;
}

bool ChangedByHost(AnyProperty tag, const Properties& source, const Properties& embedded, const NativeTags* native) {
    return !HoldSameValue(tag, source, native ? GivenOf(tag, *native, embedded) : embedded);
}

/// A direction counts with its coordinate.
void ListChangedTags(const Properties& source, const Properties& embedded, const NativeTags& native,
                     TagNames& changed) {
    for (const AnyProperty tag : kTags) {
        if (!IsDirection(tag) && ChangedByHost(tag, source, embedded, &native)) changed.push_back(tag.name);
    }
}

/// Whether the embedded tag takes the host's value, or loses its own where the host removed it. A value that it holds
/// changes only where the host changed it from what it was given, for programs that read the embedded tag alone rely
/// on it, even where the file's own tags hold the same; or where no writer stored what the host was given and those
/// tags no longer hold it, which would lose it. Comparing with what the host was given, and not with what was stored,
/// sees a change through the tags' rounding of a place, a rating or a time. A value that it lacks it gets only where no
/// writer stored the host's value elsewhere, and only where the host changed it or the file's own tags no longer hold
/// it: a value that they gave and still hold, such as a photo's description read as its title, is theirs.
bool TakesHostValue(AnyProperty tag, int32_t state, const Properties& source, const Properties& embedded,
                    const NativeTags* native) {
    if (state == kAccessNotEditable) return false;
    const bool keptByOwnTags = native && HoldSameValue(tag, native->after, source);
    if (!embedded.Has(tag.name))
        return state == kAccessUnhandled && (!keptByOwnTags || ChangedByHost(tag, source, embedded, native));
    if (ChangedByHost(tag, source, embedded, native)) return true;
    return state == kAccessUnhandled && !keptByOwnTags;
}

HRESULT ResultOf(bool copiedAll) {
    return copiedAll ? S_OK : E_FAIL;
}

/// A count from a host may be anything, but there cannot be more pictures than properties.
uint32_t PictureCount(const Properties& container, const CoverArtKind& kind) {
    return std::min(uint32_t(std::max(container.Get(kind.count), 0)), container.Container().GetCount());
}

void ClearCoverArt(const Properties& target) {
    for (const CoverArtKind& kind : CoverArtNameTable) {
        for (uint32_t i = 0, count = PictureCount(target, kind); i < count; ++i) {
            target.Remove(kind.mimeType[i]);
            target.Remove(kind.image[i]);
            target.Remove(kind.description[i]);
        }
        target.Remove(kind.count);
    }
}

bool CopyPicture(const Properties& source, const Properties& target, const CoverArtKind& kind, uint32_t index) {
    const auto imageName = kind.image[index];
    std::u16string mimeType = source.Get(kind.mimeType[index]);
    if (mimeType == kLinkedPicture) {
        const std::u16string link = source.Get(StringProperty{imageName});
        if (link.empty() || !target.Set(kind.mimeType[index], mimeType)) return false;
        if (!target.Set(StringProperty{imageName}, link)) return false;
    } else {
        const ByteVector image = source.Get(imageName);
        if (image.empty()) return false;
        if (mimeType.empty()) mimeType = DetectMimeType(image);
        if (!target.Set(kind.mimeType[index], mimeType) || !target.Set(imageName, image)) return false;
    }
    const std::u16string description = source.Get(kind.description[index]);
    if (!description.empty()) target.Set(kind.description[index], description);
    return true;
}

bool CopyCoverArtEntries(const Properties& source, const Properties& target) {
    bool copiedAll = true;
    for (const CoverArtKind& kind : CoverArtNameTable) {
        const int32_t count = source.Get(kind.count);
        if (count < 1) continue;
        bool copied = true;
        for (int32_t i = 0; i < count && copied; ++i) copied = CopyPicture(source, target, kind, uint32_t(i));
        target.Set(kind.count, count);
        copiedAll &= copied;
    }
    return copiedAll;
}

/// A picture keeps its index, by which `MarkHandledCoverArt` finds it again.
bool CopyUnhandledCoverArtEntries(const Properties& source, const Properties& target) {
    bool copiedAll = true;
    for (const CoverArtKind& kind : CoverArtNameTable) {
        const uint32_t count = PictureCount(source, kind);
        if (count == 0) continue;
        bool copied = true;
        int32_t taken = 0;
        for (uint32_t i = 0; i < count && copied; ++i) {
            if (source.AccessState(kind.image[i]) != kAccessUnhandled) continue;
            // No writer stores a picture without an image, which must not keep the other tags from being written.
            if (source.Get(kind.image[i]).empty() && source.Get(StringProperty{kind.image[i]}).empty()) continue;
            ++taken;
            copied = CopyPicture(source, target, kind, i);
        }
        target.Set(kind.count, taken);
        copiedAll &= copied;
    }
    return copiedAll;
}

void PassOnMark(const char16_t* name, const Properties& written, const Properties& caller) {
    if (written.AccessState(name) == kAccessHandled) caller.MarkHandled(name);
}

void MarkHandledCoverArt(const Properties& written, const Properties& caller) {
    for (const CoverArtKind& kind : CoverArtNameTable) {
        for (uint32_t i = 0, count = PictureCount(caller, kind); i < count; ++i) {
            PassOnMark(kind.mimeType[i], written, caller);
            PassOnMark(kind.image[i], written, caller);
            PassOnMark(kind.description[i], written, caller);
        }
    }
}

/// The rating in per cent is not editable itself: it goes with the stars that the embedded tag ends up with, so that
/// it neither contradicts them nor gets lost where the file's own tags cannot keep it, as a TIFF file's cannot.
void FollowStars(const Properties& source, const Properties& embedded, bool starsChanged, bool starsFromSource,
                 const NativeTags* native) {
    const AnyProperty percent = Property::Exif::RatingPercent;
    const bool hasStars = embedded.Has(Property::Rating.name);
    const bool hasPercent = embedded.Has(percent.name);
    if (starsChanged) {
        // Where the embedded tag keeps the rating in per cent alone, that is its form of the new stars.
        if (!source.Has(Property::Rating.name)) {
            embedded.Remove(percent.name);
        } else if (hasPercent || (hasStars && source.Has(percent.name))) {
            embedded.Set(Property::Exif::RatingPercent, RatingPercentOf(source.Get(Property::Rating)));
        }
        return;
    }
    if (!source.Has(percent.name)) return;
    const bool droppedByOwnTags = native && native->before.Has(percent.name) && !native->after.Has(percent.name);
    if (droppedByOwnTags || (hasStars && starsFromSource && !hasPercent)) CopyProperty(percent, source, embedded);
}

bool CopyExported(AnyProperty property, IPropertyContainer* source, IPropertyContainer* target) {
    if (!property.name || !source || !target) return false;
    return SUCCEEDED(
        CatchAsResult([&] { return ResultOf(CopyProperty(property, Properties(*source), Properties(*target))); }));
}

}  // namespace

HRESULT CopyAllCoverArt(const Properties& source, const Properties& target) {
    if (&source.Container() == &target.Container()) return S_OK;
    ClearCoverArt(target);
    return ResultOf(CopyCoverArtEntries(source, target));
}

HRESULT CopyAllTags(const Properties& source, const Properties& target) {
    bool copiedAll = true;
    for (const AnyProperty tag : kTags) copiedAll &= CopyProperty(tag, source, target);
    return ResultOf(SUCCEEDED(CopyAllCoverArt(source, target)) && copiedAll);
}

HRESULT CopyUnhandledTags(const Properties& source, const Properties& target, const NativeTags* native,
                          TagNames* changed) {
    // Before the target takes anything from the source. Without word of the file's own tags, a value that the host did
    // not get from the target may still be the one that those tags gave it.
    if (changed && native) ListChangedTags(source, target, *native, *changed);
    const bool starsChanged = ChangedByHost(Property::Rating, source, target, native);
    const bool starsFromSource = source.AccessState(Property::Rating.name) == kAccessUnhandled;
    bool copiedAll = true;
    for (const AnyProperty tag : kTags) {
        // A direction goes with its coordinate.
        if (IsDirection(tag) || !TakesHostValue(tag, source.AccessState(tag.name), source, target, native)) continue;
        copiedAll &= CopyProperty(tag, source, target);
        if (const auto direction = DirectionOf(tag)) copiedAll &= CopyProperty(*direction, source, target);
    }
    FollowStars(source, target, starsChanged, starsFromSource, native);
    ClearCoverArt(target);
    return ResultOf(CopyUnhandledCoverArtEntries(source, target) && copiedAll);
}

int32_t RatingPercentOf(double stars) {
    constexpr double kPercentPerStar = 25;
    constexpr double kLowest = 1;
    constexpr double kHighest = 99;
    // A photo without stars is at 0 per cent: 1 per cent is already the first star.
    if (stars < 1) return 0;
    return int32_t(std::clamp((stars - 1) * kPercentPerStar, kLowest, kHighest));
}

void MarkHandledTags(const Properties& written, const Properties& caller) {
    for (const AnyProperty tag : kTags) PassOnMark(tag.name, written, caller);
    MarkHandledCoverArt(written, caller);
}

HRESULT CopyMissingTags(const Properties& source, const Properties& target) {
    bool copiedAll = true;
    for (const AnyProperty tag : kTags) {
        if (source.Has(tag.name) && !target.Has(tag.name)) copiedAll &= CopyProperty(tag, source, target);
    }
    return ResultOf(CopyCoverArtEntries(source, target) && copiedAll);
}

}  // namespace KvMetaData

using namespace KvMetaData;

bool CopyPropertyString(const char16_t* name, IPropertyContainer* source, IPropertyContainer* target) {
    return CopyExported(StringProperty{name}, source, target);
}

bool CopyPropertyLong(const char16_t* name, IPropertyContainer* source, IPropertyContainer* target) {
    return CopyExported(LongProperty{name}, source, target);
}

bool CopyPropertyDimension(const char16_t* name, IPropertyContainer* source, IPropertyContainer* target) {
    return CopyExported(DimensionProperty{name}, source, target);
}

bool CopyPropertyBoolean(const char16_t* name, IPropertyContainer* source, IPropertyContainer* target) {
    return CopyExported(BooleanProperty{name}, source, target);
}

bool CopyPropertyDouble(const char16_t* name, IPropertyContainer* source, IPropertyContainer* target) {
    return CopyExported(DoubleProperty{name}, source, target);
}

bool CopyPropertyTimeStamp(const char16_t* name, IPropertyContainer* source, IPropertyContainer* target) {
    return CopyExported(TimeStampProperty{name}, source, target);
}

bool CopyPropertyInt64(const char16_t* name, IPropertyContainer* source, IPropertyContainer* target) {
    return CopyExported(Int64Property{name}, source, target);
}

HRESULT CopyCoverArt(IPropertyContainer* source, IPropertyContainer* target) {
    if (!source || !target) return E_POINTER;
    return CatchAsResult([&] { return CopyAllCoverArt(Properties(*source), Properties(*target)); });
}

HRESULT CopyTags(IPropertyContainer* source, IPropertyContainer* target) {
    if (!source || !target) return E_POINTER;
    return CatchAsResult([&] { return CopyAllTags(Properties(*source), Properties(*target)); });
}
