/*
 * Translates property names to numeric ids and back, and ids to value types, all from one table
 * fixed at compile time. The table is sorted by id for a binary search; a second index over the
 * same rows, grouped into buckets by name key, serves lookups by name. A row is either a plain
 * property or a group, whose members take the ids from the row's own upwards and are named by the
 * group's prefix followed by a number. The three global functions at the end join these lookups
 * and report null pointers as E_POINTER and unknown names or ids as E_FAIL.
 */
#include "lib/PropertyTable.h"

#include <algorithm>
#include <array>

#include "KvMetaData/KvMetaData.h"
#include "base/Numbers.h"
#include "base/Ordinal.h"
#include "foundation/ComException.h"

namespace KvMetaData {
namespace {

// Ids from here on belong to groups, those below to plain properties. Both directions rely on this
// split: a plain row above it would have its id rounded down and a number added to its name, and a
// group row below it would be found by its first id alone.
constexpr uint32_t kFirstGroupId = 100000;

// The constructors are implicit, so that a table line can be just an id and a property. The type
// is taken from the property's template argument and so cannot disagree with its declaration.
struct Row {
    template <PropertyType kType>
    constexpr Row(uint32_t id, TPropertyName<kType> property) : id(id), name(property.name), type(kType) {}
    // A group is stored under its prefix, whose final dot is what IsGroup later recognizes it by.
    template <PropertyType kType>
    constexpr Row(uint32_t id, TPropertyGroup<kType> group) : id(id), name(group.prefix), type(kType) {}

    uint32_t id;
    std::u16string_view name;
    PropertyType type;
};

// New rows go in by ascending id. A group's id must be a multiple of 1000, since FindById rounds a
// member's id down to that, and the next 999 ids belong to its members. Two ids may share a
// property, as 1092 and 1093 do with TimesPlayedBack: both give the same name, but that name gives
// 1093 only.
constexpr auto kRowsById = std::to_array<Row>({
    {1000, Property::Album},
    {1001, Property::AlbumArtist},
    {1002, Property::DiscNumber},
    {1003, Property::Comment},
    {1004, Property::CommentLanguage},
    {1005, Property::Summary},
    {1006, Property::Keywords},
    {1007, Property::Creator},
    {1008, Property::Genre},
    {1009, Property::ProductionYear},
    {1010, Property::ReleaseDate},
    {1011, Property::Title},
    {1012, Property::SubTitle},
    {1013, Property::TitleOrFileName},
    {1014, Property::FileName},
    {1015, Property::FileExtension},
    {1016, Property::ParentURI},
    {1017, Property::ParentFolderName},
    {1018, Property::IsDirectory},
    {1019, Property::TrackNumber},
    {1020, Property::FreeDBID},
    {1021, Property::GracenoteFileID},
    {1022, Property::GracenoteExtData},
    {1023, Property::ReplayGainTrackGain},
    {1024, Property::ReplayGainTrackPeak},
    {1025, Property::ReplayGainAlbumGain},
    {1026, Property::ReplayGainAlbumPeak},
    {1027, Property::Studio},
    {1028, Property::Producer},
    {1029, Property::Director},
    {1030, Property::Actors},
    {1031, Property::Country},
    {1032, Property::Composer},
    {1033, Property::TextWriter},
    {1034, Property::OriginalArtist},
    {1035, Property::OriginalFile},
    {1036, Property::OriginalReleaseYear},
    {1037, Property::OriginalTextWriter},
    {1038, Property::OriginalTitle},
    {1039, Property::OfficialWWW},
    {1040, Property::OfficialRadioStationWWW},
    {1041, Property::OfficialStudioWWW},
    {1042, Property::OfficialArtistWWW},
    {1043, Property::OfficialAudioFileWWW},
    {1044, Property::OfficialAudioSourceWWW},
    {1045, Property::Category},
    {1046, Property::MimeType},
    {1047, Property::UPnPMediaClass},
    {1048, Property::DLNAProfileName},
    {1049, Property::Duration},
    {1050, Property::DurationPrecise},
    {1051, Property::BitRate},
    {1052, Property::MinBitRate},
    {1053, Property::MaxBitRate},
    {1054, Property::TVFormat},
    {1055, Property::FrameRate},
    {1056, Property::Interlaced},
    {1057, Property::SamplingRate},
    {1058, Property::SampleSize},
    {1059, Property::Resolution},
    {1060, Property::AspectRatio},
    {1061, Property::ColorDepth},
    {1062, Property::NumberOfIndexedColorsUsed},
    {1063, Property::NumberOfChannels},
    {1064, Property::ContainerFormat},
    {1065, Property::NumberOfStreams},
    {1066, Property::NumberOfVideoStreams},
    {1067, Property::NumberOfAudioStreams},
    {1068, Property::NumberOfImageStreams},
    {1069, Property::NumberOfSlideShowStreams},
    {1070, Property::StreamNumber},
    {1071, Property::OriginalStreamNumber},
    {1072, Property::StreamType},
    {1073, Property::StreamFormat},
    {1074, Property::CreationTime},
    {1075, Property::CreationTimeTicks},
    {1076, Property::ModificationTime},
    {1077, Property::NumberOfTracks},
    {1078, Property::OriginalURI},
    {1079, Property::SourceURIRelative},
    {1080, Property::FreeContent},
    {1081, Property::ProtectedContent},
    {1082, Property::ProtectionScheme},
    {1083, Property::Unseekable},
    {1084, Property::AsfIndexPresent},
    {1085, Property::CodecVersionInfo},
    {1086, Property::KelvraDigitalAudioProfile},
    {1087, Property::KelvraDigitalVideoProfile},
    {1088, Property::FirstIndexedTime},
    {1089, Property::LastIndexedTime},
    {1090, Property::AccessTime},
    {1091, Property::Rating},
    {1092, Property::TimesPlayedBack},
    {1093, Property::TimesPlayedBack},
    {1094, Property::HeadwordList},
    {1095, Property::AlbumList},
    {1096, Property::Subject},
    {1097, Property::Recipients},
    {1098, Property::Sender},
    {1099, Property::JobTitle},
    {1100, Property::Name},
    {1101, Property::Surname},
    {1102, Property::GivenName},
    {1103, Property::MiddleName},
    {1104, Property::HomePage},
    {1105, Property::CompanyName},
    {1106, Property::EmailAddresses},
    {1107, Property::BusinessFax},
    {1108, Property::MobilePhone},
    {1109, Property::BusinessPhone},
    {1110, Property::HomePhone},
    {1111, Property::CarPhone},
    {1112, Property::HomeAddress},
    {1113, Property::BusinessAddress},
    {1114, Property::OtherAddress},
    {1115, Property::StartDate},
    {1116, Property::DueDate},
    {1117, Property::Completed},
    {1118, Property::PodcastType},
    {1119, Property::WMCollectionID},
    {1120, Property::FourCC},
    {1121, Property::FormatTag},
    {1122, Property::MediaType},
    {1123, Property::NumberOfSubPictureStreams},
    {1124, Property::NumberOfSubTitleStreams},
    {1125, Property::StreamLanguage},
    {1126, Property::NumberOfIndividualImages},
    {1127, Property::StereoscopicDescriptor},
    {1128, Property::MimeTypeExtensionFallback},
    {1129, Property::MP4CreationTime},
    {1130, Property::MP4ModificationTime},
    {1131, Property::Rotation},
    {1132, Property::BitDepth},
    {1133, Property::HDR},
    {1134, Property::ColorPrimaries},
    {1135, Property::TransferCharacteristics},
    {1136, Property::MatrixCoeffs},
    {1137, Property::GeneralProfileIdc},
    {1138, Property::FramerateNumerater},
    {1139, Property::FramerateDonominator},
    {2000, Property::PictureOrientation},
    {2001, Property::LensAperture},
    {2002, Property::Brightness},
    {2003, Property::ShutterSpeed},
    {2004, Property::FocalLength},
    {2005, Property::ISO12232Speed},
    {2006, Property::CameraModel},
    {2007, Property::CameraManufacturer},
    {2008, Property::ExposureTime},
    {2009, Property::ExposureBias},
    {2010, Property::LightSource},
    {2011, Property::FlashUsed},
    {2012, Property::Exif::ThumbnailFile},
    {2013, Property::Exif::ImageTitle},
    {2014, Property::Exif::ImageDescription},
    {2015, Property::Exif::Artist},
    {2016, Property::Exif::DateTime},
    {2017, Property::Exif::DateTimeOriginal},
    {2018, Property::Exif::ExposureProgram},
    {2019, Property::Exif::ColorSpace},
    {2020, Property::Exif::ImageWidth},
    {2021, Property::Exif::ImageHeight},
    {2022, Property::Exif::FlashUsed},
    {2023, Property::Exif::WhiteBalance},
    {2024, Property::Exif::GPSLatitudeRef},
    {2025, Property::Exif::GPSLatitude},
    {2026, Property::Exif::GPSLongitudeRef},
    {2027, Property::Exif::GPSLongitude},
    {2028, Property::Exif::RatingPercent},
    {2029, Property::Exif::FNumber},
    {2030, Property::Exif::GPSAltitudeRef},
    {2031, Property::Exif::GPSAltitude},
    {2032, Property::Exif::GPSProcessingMethod},
    {3000, Property::CoverArtFrontCount},
    {3001, Property::CoverArtBackCount},
    {3003, Property::CoverArtBookletCount},
    {3004, Property::CoverArtOtherCount},
    {4000, Property::ChapterCount},
    {5000, Property::GPano::ProjectionType},
    {5001, Property::GPano::CroppedAreaImageWidthPixels},
    {5002, Property::GPano::CroppedAreaImageHeightPixels},
    {5003, Property::GPano::FullPanoWidthPixels},
    {5004, Property::GPano::FullPanoHeightPixels},
    {5005, Property::GPano::CroppedAreaLeftPixels},
    {5006, Property::GPano::CroppedAreaTopPixels},
    {100000, Property::CoverArtFrontMimeType},
    {101000, Property::CoverArtFrontImage},
    {102000, Property::CoverArtFrontDescription},
    {103000, Property::CoverArtBackMimeType},
    {104000, Property::CoverArtBackImage},
    {105000, Property::CoverArtBackDescription},
    {106000, Property::CoverArtBookletMimeType},
    {107000, Property::CoverArtBookletImage},
    {108000, Property::CoverArtBookletDescription},
    {109000, Property::CoverArtOtherMimeType},
    {110000, Property::CoverArtOtherImage},
    {111000, Property::CoverArtOtherDescription},
    {112000, Property::CoverArtOtherID},
    {200000, Property::ChapterMimeType},
    {201000, Property::ChapterImage},
    {202000, Property::ChapterDescription},
    {203000, Property::ChapterStart},
});
// FindById searches by halving, so a row out of order could hide others from it; here it stops the
// build instead. Equal ids would pass this check, so keeping them distinct is up to whoever adds a
// row.
static_assert(std::ranges::is_sorted(kRowsById, {}, &Row::id));

// The final dot is the only mark of a group, so the name of a plain property must not end in one.
constexpr bool IsGroup(const Row& row) {
    return row.name.ends_with(u'.');
}

/// Whether the name of a plain row would also be read as a member of the group of another row. The dot that ends a
/// group's name is looked for first: a compiler evaluates the check step by step, and most names have none there.
constexpr bool IsMemberName(const Row& plain, const Row& group) {
    // The last place of the prefix. The prefix must not be empty, or this would wrap around; the
    // caller sees to that by testing IsGroup first. For a prefix "A.B." it is 3: "A.Bc" fails
    // there at once, while "A.B.x" goes on to the full comparison.
    const size_t dot = group.name.size() - 1;
    return plain.name.size() > dot && plain.name[dot] == u'.' && plain.name.starts_with(group.name);
}

// A name found whole in the table is a plain name, never a member of a group, so a lookup may start with it.
static_assert([] {
    // Tests each plain row against each group. If a pair matched, Name2PropertyId would answer
    // with the plain row's id where SplitIndexedPropertyName reads a group and a number.
    for (const Row& plain : kRowsById) {
        if (IsGroup(plain)) continue;
        for (const Row& group : kRowsById) {
            if (IsGroup(group) && IsMemberName(plain, group)) return false;
        }
    }
    return true;
}());

// Gives the row of a plain id, or the group's row for a member's id; callers get the member's
// number by subtracting the row's id.
const Row* FindById(uint32_t id) {
    // 101007 becomes 101000, the row of CoverArtFrontImage. Plain ids are left alone, or 1013
    // would turn into 1000.
    if (id >= kFirstGroupId) id -= id % IndexedPropertyName::kGroupSize;
    const auto row = std::ranges::lower_bound(kRowsById, id, {}, &Row::id);
    // The search stops at the next higher id when there is no exact one: 3002 lands on 3003 and
    // 113000 on 200000, and both give null.
    return row != kRowsById.end() && row->id == id ? &*row : nullptr;
}

/// Hosts ask for the type of every value that they show, so a name is found by the key of its text, among the few rows
/// whose keys share its bucket.
constexpr size_t kNameBuckets = 509;

constexpr size_t BucketOf(uint64_t key) {
    return key % kNameBuckets;
}

// The key is kept beside the row so that most mismatches in a bucket are settled without comparing
// text.
struct NamedRow {
    uint64_t key;
    const Row* row;
};

struct NameIndex {
    std::array<NamedRow, kRowsById.size()> rows{};    // by bucket
    // One more than there are buckets, so that the end of bucket b is starts[b + 1] for the last
    // one too. The zeros matter, as the counting below adds to them. An entry can count up to
    // 65535 rows.
    std::array<uint16_t, kNameBuckets + 1> starts{};  // where each bucket's rows begin
};

/// Of two ids that share a name, the name gives the higher, which comes first in its bucket.
constexpr NameIndex kRowsByName = [] {
    NameIndex index;
    for (size_t i = 0; i < kRowsById.size(); ++i) index.rows[i] = {NameKey(kRowsById[i].name), &kRowsById[i]};
    std::ranges::sort(index.rows, [](const NamedRow& a, const NamedRow& b) {
        // Within a bucket the higher id comes first and keys are not in order, so a lookup has to
        // look at each row there. For TimesPlayedBack, 1093 stands before 1092 and is the one
        // found.
        return BucketOf(a.key) != BucketOf(b.key) ? BucketOf(a.key) < BucketOf(b.key) : a.row->id > b.row->id;
    });
    // Each bucket's count is put one place further on, so that the running sum turns counts into
    // starts. Buckets with 2, 0 and 3 rows give 0, 2, 0, 3 and then 0, 2, 2, 5: the middle one
    // begins and ends at 2 and is empty.
    for (const NamedRow& entry : index.rows) ++index.starts[BucketOf(entry.key) + 1];
    for (size_t bucket = 0; bucket < kNameBuckets; ++bucket) index.starts[bucket + 1] += index.starts[bucket];
    return index;
}();

// Finds only names that stand whole in the table. A group is found by its prefix with the dot, not
// by the name of a member, which has to be split first.
const Row* FindByName(std::u16string_view name) {
    const uint64_t key = NameKey(name);
    const size_t bucket = BucketOf(key);
    for (size_t i = kRowsByName.starts[bucket]; i < kRowsByName.starts[bucket + 1]; ++i) {
        const NamedRow& entry = kRowsByName.rows[i];
        // Equal keys do not prove equal names, so the text decides.
        if (entry.key == key && OrdinalEqual(entry.row->name, name)) return entry.row;
    }
    return nullptr;
}

}  // namespace

// Both results are views into `name`, whose text must outlive them. A name whose prefix is no
// group comes back whole, with index 0.
IndexedPropertyName SplitIndexedPropertyName(std::u16string_view name) {
    // Without a dot, rfind gives npos, and adding 1 wraps it to 0, which leaves the prefix empty.
    const std::u16string_view prefix = name.substr(0, name.rfind(u'.') + 1);
    // A name directly below this root is returned whole without a search of the table.
    if (prefix == u"TAVO.MetaData." || !FindByName(prefix)) return {name};
    // For a group's prefix followed by "7" this gives the prefix and 7.
    return {prefix, ParseInt32(name.substr(prefix.size()))};
}

}  // namespace KvMetaData

using namespace KvMetaData;

// On failure `id` is left as it was.
HRESULT Name2PropertyId(const char16_t* name, uint32_t* id) {
    if (!name || !id) return E_POINTER;
    return CatchAsResult([&] {
        // Hosts ask for the id of every value that they show, and most names are plain.
        if (const Row* row = FindByName(name); row && !IsGroup(*row)) {
            *id = row->id;
            return S_OK;
        }
        // What gets here was not found as a plain name. If its prefix is no group either, the
        // split returns the name unchanged and the second lookup fails like the first.
        const IndexedPropertyName split = SplitIndexedPropertyName(name);
        const Row* row = FindByName(split.key);
        // An index of 1000 or more would run into the next group: CoverArtFrontMimeType with 1000
        // would get 101000, the first id of CoverArtFrontImage.
        if (!row || !split.HasId()) return E_FAIL;
        *id = row->id + uint32_t(split.index);
        return S_OK;
    });
}

// Does the reverse of Name2PropertyId, except where ids share a name: 1092 gives a name that leads
// back to 1093.
HRESULT Id2PropertyName(uint32_t id, IStringReceiver* receiver) {
    if (!receiver) return E_POINTER;
    const Row* row = FindById(id);
    if (!row) return E_FAIL;
    // Building the name may run out of memory, and that must reach the caller as a result, not as
    // an exception.
    return CatchAsResult([&] {
        std::u16string name(row->name);
        // 101007 gives the prefix of CoverArtFrontImage followed by "7", and 101000 the same
        // prefix with "0". Plain names stay as they are.
        if (id >= kFirstGroupId) name += IntegerText(id - row->id);
        // The text is gone once this function returns, so the receiver has to copy what it wants
        // to keep.
        receiver->Receive(name.c_str());
        return S_OK;
    });
}

// A member of a group has the type of its group, so 101007 and 101000 give the same answer. On
// failure `type` is left as it was.
HRESULT Id2PropertyType(uint32_t id, uint32_t* type) {
    if (!type) return E_POINTER;
    const Row* row = FindById(id);
    if (!row) return E_FAIL;
    *type = uint32_t(row->type);
    return S_OK;
}
