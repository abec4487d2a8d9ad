/*
 * Maps comments to properties and back through one key table per dialect. An update reads the old
 * comments into scratch properties, compares these with the source and rewrites the comments of
 * the rows that differ. The XMP step runs afterwards, because it compares the tags of the old
 * comments with those of the finished new ones. Rows are told apart by their address in the static
 * tables, so a file has to be handled with the same dialect throughout.
 */
#include "audio/vorbis/CommentTags.h"

#include <set>

#include "audio/TagNumbers.h"
#include "base/Ascii.h"
#include "base/Text.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/TextProperty.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kXmpKey = "XMP";

// Several rows may share a property, as three do for the album artist. The row order decides the
// order in which UpdateVorbisTags adds comments that the file lacks.
constexpr auto MakeKeyTable(std::string_view firstAlbumArtistKey, std::string_view secondAlbumArtistKey) {
    return std::to_array<TagKey>({
        {"ARTIST", Property::Creator},
        {"TITLE", Property::Title},
        {"ALBUM", Property::Album},
        {firstAlbumArtistKey, Property::AlbumArtist},
        {secondAlbumArtistKey, Property::AlbumArtist},
        {"BAND", Property::AlbumArtist},
        {"DISCNUMBER", Property::DiscNumber},
        {"GENRE", Property::Genre},
        {"COMPOSER", Property::Composer},
        {"COMMENT", Property::Comment},
        {"GracenoteFileID", Property::GracenoteFileID},
        {"GracenoteExtData", Property::GracenoteExtData},
        {"TRACKNUMBER", Property::TrackNumber},
        {"DATE", Property::ProductionYear},
        {"replaygain_track_gain", {Property::ReplayGainTrackGain, GetDoublePropertyDecibelText}},
        {"replaygain_track_peak", {Property::ReplayGainTrackPeak, GetDoublePropertyFixedText}},
        {"replaygain_album_gain", {Property::ReplayGainAlbumGain, GetDoublePropertyDecibelText}},
        {"replaygain_album_peak", {Property::ReplayGainAlbumPeak, GetDoublePropertyFixedText}},
    });
}

constexpr auto kFlacKeys = MakeKeyTable("ALBUMARTIST", "ALBUM ARTIST");
constexpr auto kOggKeys = MakeKeyTable("ALBUM ARTIST", "ALBUMARTIST");

std::span<const TagKey> VorbisCommentKeyTable(VorbisDialect dialect) {
    return dialect == VorbisDialect::Flac ? kFlacKeys : kOggKeys;
}

// Null for an unmapped key. Otherwise the pointer is into a static table, so it stays valid and
// can serve as the row's identity in a set.
const TagKey* FindRowOf(std::string_view comment, VorbisDialect dialect) {
    const std::string_view key = VorbisCommentKey(comment);
    for (const TagKey& row : VorbisCommentKeyTable(dialect)) {
        if (EqualsNoCase(key, row.key)) return &row;
    }
    return nullptr;
}

bool IsXmpComment(std::string_view comment) {
    return EqualsNoCase(VorbisCommentKey(comment), kXmpKey);
}

// A bare "TITLE" has the key TITLE in both dialects, but its value is "TITLE" for FLAC and empty
// for Ogg. "TITLE=a=b" yields "a=b" in both.
std::string_view ValueOf(std::string_view comment, VorbisDialect dialect) {
    const bool bare = comment.find('=') == comment.npos;
    return bare && dialect == VorbisDialect::Flac ? comment : VorbisCommentValue(comment);
}

std::string MakeComment(std::string_view key, std::string_view value) {
    return std::string(key).append("=").append(value);
}

}  // namespace

void ReadVorbisTags(VorbisComments comments, VorbisDialect dialect, const Properties& target) {
    for (const std::string_view comment : comments) {
        if (const TagKey* row = FindRowOf(comment, dialect))
            row->property.Store(target, FromUtf8(ValueOf(comment, dialect)));
    }
}

Bytes FindVorbisXmpPacket(VorbisComments comments, VorbisDialect dialect) {
    const auto last = std::find_if(comments.rbegin(), comments.rend(), IsXmpComment);
    return last == comments.rend() ? Bytes() : AsBytes(ValueOf(*last, dialect));
}

std::vector<std::string> UpdateVorbisTags(VorbisComments old, VorbisDialect dialect, const Properties& source) {
    const Properties stored = Properties::Create();
    ReadVorbisTags(old, dialect, stored);
    // Rows of one property are compared by the same value and so change together: a new album
    // artist marks ALBUMARTIST, ALBUM ARTIST and BAND.
    std::set<const TagKey*> changed;
    for (const TagKey& row : VorbisCommentKeyTable(dialect)) {
        if (!HaveSameValue(row.property, stored, source)) changed.insert(&row);
    }

    std::vector<std::string> comments;
    std::set<const TagKey*> written;
    // The first comment of a key takes the new value, and the others go.
    const auto writeOnce = [&](const TagKey& row, std::string_view key, std::string_view oldValue) {
        // The row is recorded even when the source lacks the property. Nothing is written then,
        // which is how a removed property loses its comments.
        if (!written.insert(&row).second || !source.Has(row.property.name)) return;
        std::string value = ToUtf8(row.property.Text(source));
        if (MayCarryTotal(row.property)) value = KeepTotal(oldValue, std::move(value));
        comments.push_back(MakeComment(key, value));
    };
    for (const std::string_view comment : old) {
        const TagKey* row = FindRowOf(comment, dialect);
        // `row` is null for an unmapped key. `changed` holds only addresses of rows, so the
        // dereference below is never reached with null.
        if (changed.contains(row)) {
            // The key is taken from the old comment, so a file's own spelling such as "Title"
            // survives a new value.
            writeOnce(*row, VorbisCommentKey(comment), ValueOf(comment, dialect));
        } else if (!IsXmpComment(comment)) {
            comments.emplace_back(comment);
            // Keeps the last loop from adding a second comment for this row. Unchanged duplicates
            // are all copied, since nothing here checks for an earlier one.
            written.insert(row);
        }
    }
    // Covers unchanged rows too: a file with only BAND=X gains both album artist keys with X as
    // well, if the source still has that value.
    for (const TagKey& row : VorbisCommentKeyTable(dialect)) writeOnce(row, row.key, {});
    return comments;
}

bool AppendVorbisXmpComment(std::vector<std::string>& comments, VorbisComments old, VorbisDialect dialect,
                            const Properties& source) {
    const NativeTags native;
    ReadVorbisTags(old, dialect, native.before);
    // The views point into `comments`, so they are used up here, before the push_back below can
    // move the strings.
    ReadVorbisTags(std::vector<std::string_view>(comments.begin(), comments.end()), dialect, native.after);
    ByteVector packet = ToVector(FindVorbisXmpPacket(old, dialect));
    if (FAILED(BuildEmbeddedXmp(packet, source, XmpMimeType::Data, &native))) return false;
    // UpdateVorbisTags has dropped the old XMP comment, so with an empty packet the file ends up
    // without one.
    if (!packet.empty()) comments.push_back(MakeComment(kXmpKey, AsText(packet)));
    return true;
}

}  // namespace KvMetaData
