/*
 * Moves values between properties and SimpleTags, driven by one table that serves both directions.
 * Reading stores the table's rows first and then extracts the XMP packet, itself kept in a tag.
 * Writing updates the rows, then rebuilds the packet with the row values from before and after the
 * update. A check made ahead of writing compares the editor's tags with those the parser finds,
 * because a property missing from the source means that its tag is removed.
 */
#include "matroska/factory/TagMap.h"

#include <bit>

#include "base/Numbers.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/TextProperty.h"
#include "matroska/Parser.h"

namespace KvMetaData::Matroska {
namespace {

// The two TargetTypeValues in use.
constexpr uint32_t kAlbum = 50;  // or the film
constexpr uint32_t kTrack = 30;

constexpr std::string_view kXmpTagName = "XMP";
constexpr size_t kLongestFloatText = 19;

// A row is identified by name and level together: "TITLE" is the album at level 50 and the title
// at level 30.
struct TagRow {
    std::string_view name;
    uint32_t level;
    TextProperty property;
};

// Adding a row here is enough for it to be read, written and checked for loss. A property given
// without a function uses TextProperty's default conversion; the gain and peak rows name their
// own.
constexpr TagRow kTagMap[] = {
    {"TOTAL_PARTS", kAlbum, Property::NumberOfTracks},
    {"PART_NUMBER", kAlbum, Property::DiscNumber},
    {"PART_NUMBER", kTrack, Property::TrackNumber},
    {"TITLE", kAlbum, Property::Album},
    {"TITLE", kTrack, Property::Title},
    {"ARTIST", kAlbum, Property::AlbumArtist},
    {"ARTIST", kTrack, Property::Creator},
    {"COMPOSER", kTrack, Property::Composer},
    {"COMMENT", kTrack, Property::Comment},
    {"GENRE", kTrack, Property::Genre},
    {"RATING", kTrack, Property::Rating},
    {"SUMMARY", kAlbum, Property::Summary},
    {"SUBJECT", kAlbum, Property::Subject},
    {"PRODUCER", kAlbum, Property::Producer},
    {"DIRECTOR", kAlbum, Property::Director},
    {"URL", kAlbum, Property::OfficialWWW},
    {"DATE_RECORDED", kAlbum, Property::ProductionYear},
    {"GRACENOTE_FILEID", kTrack, Property::GracenoteFileID},
    {"GRACENOTE_EXTDATA", kTrack, Property::GracenoteExtData},
    {"REPLAYGAIN_GAIN", kAlbum, {Property::ReplayGainAlbumGain, GetDoublePropertyDecibelText}},
    {"REPLAYGAIN_GAIN", kTrack, {Property::ReplayGainTrackGain, GetDoublePropertyDecibelText}},
    {"REPLAYGAIN_PEAK", kAlbum, {Property::ReplayGainAlbumPeak, GetDoublePropertyFixedText}},
    {"REPLAYGAIN_PEAK", kTrack, {Property::ReplayGainTrackPeak, GetDoublePropertyFixedText}},
};

/// A tag that already reads as the source's value keeps its text, which may say more ("2009-05-01" for 2009).
void UpdateRow(CMatroskaTagEditor& editor, const TagRow& row, const Properties& source) {
    const std::string stored = FindMatroskaGlobalTagValue(editor.Tags(), row.name, row.level);
    // A property that the source lacks means removal. A tag with empty text counts as absent here
    // and is left alone.
    if (!source.Has(row.property.name)) {
        if (!stored.empty()) editor.MatroskaRemoveTag(row.name, row.level);
    } else if (stored.empty() || !row.property.ReadsAs(FromUtf8(stored), source)) {
        editor.MatroskaSetTag(row.name, row.level, ToUtf8(row.property.Text(source)));
    }
}

// Properties without a tag are not touched, so values already in the target survive.
void ReadTagRows(const std::vector<MkvTags>& list, const Properties& target) {
    for (const TagRow& row : kTagMap) {
        const std::string text = FindMatroskaGlobalTagValue(list, row.name, row.level);
        if (!text.empty()) row.property.Store(target, FromUtf8(text));
    }
}

}  // namespace

std::string FindMatroskaGlobalTagValue(const std::vector<MkvTags>& list, std::string_view name,
                                       uint32_t targetTypeValue, TagValueKind kind) {
    const MkvSimpleTag* tag = FindGlobalSimpleTag(list, name, targetTypeValue);
    if (!tag) return {};
    return kind == TagValueKind::String ? std::string(tag->string.Text()) : MatroskaBinaryFloatText(tag->binary.value);
}

std::string FindMatroskaTrackTagValue(const std::vector<MkvTags>& list, std::string_view name, uint32_t trackUid) {
    for (const MkvTags& tags : list) {
        for (const MkvTag& tag : tags.tags) {
            // Both sides are compared by their low 32 bits, as the callers pass a UID already cut
            // to that size.
            if (uint32_t(tag.targets.trackUid.value) != trackUid) continue;
            for (const MkvSimpleTag& simpleTag : tag.simpleTags) {
                // The first match ends the search even if its text is empty, which callers then
                // treat like a missing tag.
                if (simpleTag.IsTopLevel(name)) return std::string(simpleTag.string.Text());
            }
        }
    }
    return {};
}

std::string MatroskaBinaryFloatText(Bytes bytes) {
    if (bytes.size() < sizeof(float)) return {};
    // The bytes 00 00 C0 3F are 1.5 and give "1.500000". Bytes after the fourth are ignored. Large
    // floats can have 39 digits before the point, so the text is cut to 19 characters.
    return ToUtf8(FixedText(std::bit_cast<float>(LoadLe<uint32_t>(bytes)), 6)).substr(0, kLongestFloatText);
}

void ApplyMatroskaTrackRateTags(const Properties& stream, const std::vector<MkvTags>& list, uint32_t trackUid,
                                RateTags wanted) {
    if (const std::string text = FindMatroskaTrackTagValue(list, "BPS", trackUid); !text.empty()) {
        // A rate that does not fit an int32_t is dropped, leaving the stream's earlier value.
        if (const int64_t rate = ParseInt64(text); std::in_range<int32_t>(rate)) stream.Set(Property::BitRate, rate);
    }
    if (wanted == RateTags::BitRate) return;
    if (const std::string text = FindMatroskaTrackTagValue(list, "FPS", trackUid); !text.empty()) {
        if (const double rate = ParseDouble(text); Truncate<int32_t>(rate)) stream.Set(Property::FrameRate, rate);
    }
}

// A missing or empty packet is a success. Otherwise the result is that of the packet alone, since
// storing the rows reports no failure.
HRESULT ReadMatroskaTags(const Properties& file, const std::vector<MkvTags>& list) {
    ReadTagRows(list, file);
    const std::string packet = FindMatroskaGlobalTagValue(list, kXmpTagName, kTrack);
    return packet.empty() ? S_OK : ExtractEmbeddedXmp(AsBytes(packet), file);
}

bool WouldLoseUnreadTags(const CMatroskaTagEditor& editor, iFile& file, const Properties& source, bool* unreadable) {
    std::optional<CMatroskaParser> reader;  // opened only when something is at stake
    bool readable = false;
    const auto isUnread = [&](std::string_view name, uint32_t level) {
        // What the editor does not see it cannot remove, so the file need not be parsed for it.
        if (FindMatroskaGlobalTagValue(editor.Tags(), name, level).empty()) return false;
        // Opening is tried once. If it fails, `readable` stays false and each tag asked about
        // afterwards counts as unread.
        if (!reader) readable = reader.emplace().MatroskaOpen(file);
        return !readable || FindMatroskaGlobalTagValue(reader->Segment().tags, name, level).empty();
    };
    // The packet is tested whatever the source holds, as it is not tied to one property. Rows
    // matter just where the source lacks the property, since UpdateRow removes the tag in that
    // case alone.
    const bool loses = isUnread(kXmpTagName, kTrack) || std::ranges::any_of(kTagMap, [&](const TagRow& row) {
                           return !source.Has(row.property.name) && isUnread(row.name, row.level);
                       });
    // Read after the test above, which is what opens the parser. If it was never needed, the
    // answer is false.
    if (unreadable) *unreadable = reader && !readable;
    return loses;
}

HRESULT UpdateMatroskaTags(CMatroskaTagEditor& editor, const Properties& source) {
    // The rows go first: they mark their properties as handled, so that the packet takes only the rest.
    const NativeTags native;
    // The two snapshots have to enclose the row updates, so that the packet's builder can see what
    // the native tags said before and after.
    ReadTagRows(editor.Tags(), native.before);
    for (const TagRow& row : kTagMap) UpdateRow(editor, row, source);
    ReadTagRows(editor.Tags(), native.after);

    ByteVector packet = ToVector(AsBytes(FindMatroskaGlobalTagValue(editor.Tags(), kXmpTagName, kTrack)));
    const HRESULT result = BuildEmbeddedXmp(packet, source, XmpMimeType::Data, &native);
    if (FAILED(result)) return result;
    if (result != S_OK) return S_OK;  // the packet stays as it is
    // A packet that ends up empty takes its tag with it, so no tag with empty text is left behind.
    if (packet.empty()) {
        editor.MatroskaRemoveTag(kXmpTagName, kTrack);
    } else {
        editor.MatroskaSetTag(kXmpTagName, kTrack, AsText(packet));
    }
    return S_OK;
}

}  // namespace KvMetaData::Matroska
