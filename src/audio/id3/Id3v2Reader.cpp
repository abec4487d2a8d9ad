/*
 * Turns the frames of an ID3v2 tag into properties, with small readers that each look up a frame
 * and set what it holds. Several frames can feed one property, so the order of the calls decides
 * which value stays. ReadId3v2Values covers the plain values and also gives the writer its picture
 * of what is stored; ReadId3v2Properties adds duration, pictures and XMP to it.
 */
#include "audio/id3/Id3v2Reader.h"

#include "audio/id3/BasicString.h"
#include "audio/id3/FrameText.h"
#include "audio/id3/Genres.h"
#include "audio/id3/Mapping.h"
#include "base/Ascii.h"
#include "base/Guid.h"
#include "base/Numbers.h"
#include "images/xmp/EmbeddedXmp.h"

namespace KvMetaData::Id3 {
namespace {

bool IsReadable(const ID3v2Frame* frame) {
    return frame && !frame->IsOpaque();
}

constexpr size_t kMaxGenreDigits = 3;

// Setting nothing for an empty text keeps a value that an earlier frame or another tag has already
// given.
void SetUnlessEmpty(const Properties& target, StringProperty property, const std::u16string& text) {
    if (!text.empty()) target.Set(property, text);
}

// The checks leave one to three digits, so the parsed number is between 0 and 999 and the cast
// cannot meet a negative. Numbers past both tables, from 192 on, give nothing.
std::optional<std::u16string_view> NumberedGenre(std::u16string_view digits) {
    if (digits.empty() || digits.size() > kMaxGenreDigits || !std::ranges::all_of(digits, IsAsciiDigit)) {
        return std::nullopt;
    }
    return Id3v2GenreName(size_t(ParseInt32(digits)));
}

// "(17)" refers to a numbered genre. Whatever follows a reference refines it, and "((" stands for a bracket. Many
// writers store the bare number "17", which every player shows as the genre's name as well.
std::u16string_view ResolveGenre(std::u16string_view text) {
    if (const auto name = NumberedGenre(text)) return *name;
    // References are dropped from the front while something follows them: "(4)(17)" becomes "(17)"
    // and then "Rock", while "(17)Live" ends as "Live".
    while (text.size() >= 3 && text.front() == u'(') {
        if (text[1] == u'(') return text.substr(1);
        const size_t close = text.find(u')');
        // Without a closing bracket, or with nothing between the brackets as in "()a", the text is
        // no reference and stays as it is.
        if (close == text.npos || close < 2) break;
        if (close + 1 < text.size()) {
            text.remove_prefix(close + 1);
            continue;
        }
        const std::u16string_view digits = text.substr(1, close - 1);
        if (const auto name = NumberedGenre(digits)) return *name;
        // "(255)" gives an empty text, so the caller sets no genre, whereas an unknown reference
        // such as "(XY)" is returned with its brackets.
        const bool noGenre = std::ranges::all_of(digits, IsAsciiDigit) && ParseInt32(digits) == kNoGenre;
        return noGenre ? std::u16string_view() : text;
    }
    return text;
}

void ReadOwnedFrames(ID3v2FrameList& frames, const Properties& target) {
    if (const ID3v2Frame* frame = frames.FindUfidFrame(kCdDatabaseOwner)) {
        const Bytes identifier = frame->GetOwnerData(kCdDatabaseOwner);
        SetUnlessEmpty(target, Property::GracenoteFileID, DecodeId3Text(identifier, Encoding::Latin1));
    }
    if (const ID3v2Frame* frame = frames.FindPrivFrame(kCollectionIdOwner)) {
        ByteReader in(frame->GetOwnerBytes(kCollectionIdOwner));
        const GUID id = in.Guid();
        // Data too short for a GUID sets nothing, rather than an identifier made of partial bytes.
        if (in.Ok()) target.Set(Property::WMCollectionID, u'{' + GuidText(id) + u'}');
    }
}

void ReadUserText(ID3v2FrameList& frames, const UserTextRow& row, const Properties& target) {
    if (const ID3v2Frame* frame = frames.FindTxxxFrame(row.description)) {
        row.property.Store(target, frame->GetUserText(row.description));
    }
}

void ReadText(ID3v2FrameList& frames, const TextFrameRow& row, const Properties& target) {
    const ID3v2Frame* frame = frames.FindFrame(row.id);
    if (!frame) return;
    const std::u16string text = frame->GetText();
    // Only the genre frame goes through ResolveGenre; in other frames a text such as "17" or
    // "(17)" is meant literally, for instance as a title.
    SetUnlessEmpty(target, row.property, TrimBlanks(frame->Is(Frames::kGenre) ? ResolveGenre(text) : text));
}

// Any readable frame sets the property, even to 0, and so replaces an earlier value; a missing or
// opaque frame leaves it alone.
void ReadNumber(ID3v2FrameList& frames, FrameId id, LongProperty property, const Properties& target) {
    const ID3v2Frame* frame = frames.FindFrame(id);
    if (IsReadable(frame)) target.Set(property, ParseInt32(frame->GetText()));
}

void ReadComment(ID3v2FrameList& frames, const Properties& target) {
    const ID3v2Frame* frame = frames.FindPreferredCommentFrame();
    if (!IsReadable(frame)) return;
    target.Set(Property::Comment, frame->GetCommentText());
    SetUnlessEmpty(target, Property::CommentLanguage, ConvertToWide(CodePage::Ansi, frame->GetCommentLanguage()));
}

// The frame holds milliseconds: "215600" gives 215.6 precisely and 216 rounded. At 400 the rounded
// value would be 0, so only the precise one is set.
void ReadDuration(ID3v2FrameList& frames, const Properties& target) {
    const ID3v2Frame* frame = frames.FindFrame(Frames::kLength);
    const double seconds = frame ? ParseInt32(frame->GetText()) / kMillisecondsPerSecond : 0;
    if (seconds <= 0) return;
    target.Set(Property::DurationPrecise, seconds);
    if (const auto rounded = int32_t(seconds + 0.5); rounded > 0) target.Set(Property::Duration, rounded);
}

void ReadPictures(const ID3v2FrameList& frames, const Properties& target) {
    for (const auto& [key, type, content, frame] : ListTagPictures(frames)) {
        StorePicture(target, *key.kind, key.index, content.mimeType, content.data, content.description);
        // Kinds are compared by address. The picture type is kept for this kind because types
        // without a kind of their own end up in it and could not be told apart otherwise.
        if (key.kind == &kOtherCover) target.Set(Property::CoverArtOtherID[key.index], type);
        // The index starts at 0 and the count follows it, so a picture with index 2 sets the count
        // to 3.
        target.Set(key.kind->count, key.index + 1);
    }
}

}  // namespace

// The entries point to the frames in the list, so they must not outlive those frames.
std::vector<TagPicture> ListTagPictures(const ID3v2FrameList& frames) {
    std::vector<TagPicture> pictures;
    PictureCounter counter;
    for (const ID3v2Frame& frame : frames) {
        if (!frame.Is(Frames::kPicture)) continue;
        FramePicture content = frame.GetPicture();
        // Skipped before the counter moves on, so that a picture without data leaves no gap in the
        // numbers.
        if (content.data.empty()) continue;
        const uint8_t type = frame.GetPictureType();
        const CoverArtKind* kind = FindCoverArtKind(type);
        pictures.push_back({counter.Next(kind ? *kind : kOtherCover), type, std::move(content), &frame});
    }
    return pictures;
}

void ReadId3v2Values(ID3v2FrameList& frames, const Properties& target) {
    ReadOwnedFrames(frames, target);
    for (const UserTextRow& row : kUserTexts) ReadUserText(frames, row, target);
    for (const TextFrameRow& row : kTextFrames) ReadText(frames, row, target);
    // Has to follow the text frames, since TPE2 sets the same property there and would otherwise
    // win.
    ReadUserText(frames, kAlbumArtistUserText, target);
    ReadNumber(frames, Frames::kTrackNumber, Property::TrackNumber, target);
    ReadNumber(frames, Frames::kYear, Property::ProductionYear, target);
    // Shares its property with the year frame above. When a tag has both, the recording time
    // stays; when it has only the year, this call changes nothing.
    ReadNumber(frames, Frames::kRecordingTime, Property::ProductionYear, target);
    ReadComment(frames, target);
    if (const ID3v2Frame* frame = frames.FindPreferredRatingFrame(); IsReadable(frame)) {
        target.Set(Property::Rating, frame->GetPopularimeterRating());
    }
}

void ReadId3v2Properties(ID3v2FrameList& frames, const Properties& target, ReadOptions options) {
    ReadId3v2Values(frames, target);
    if (!options.mp3DurationDone) ReadDuration(frames, target);
    if (!options.ignoreCoverArt) ReadPictures(frames, target);
    if (const ID3v2Frame* frame = frames.FindPrivFrame(kXmpOwner)) {
        ExtractEmbeddedXmp(frame->GetOwnerBytes(kXmpOwner), target);
    }
}

}  // namespace KvMetaData::Id3
