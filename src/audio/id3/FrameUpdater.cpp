#include "audio/id3/FrameUpdater.h"

#include <cmath>
#include <map>
#include <set>

#include "audio/TagNumbers.h"
#include "audio/id3/BasicString.h"
#include "audio/id3/Id3v2Reader.h"
#include "audio/id3/Mapping.h"
#include "base/Numbers.h"
#include "base/Table.h"
#include "images/xmp/EmbeddedXmp.h"

namespace KvMetaData::Id3 {
namespace {

bool HoldsPicture(const TagPicture& old, uint8_t type, const FramePicture& picture) {
    return old.type == type && old.content.mimeType == picture.mimeType &&
           old.content.description == picture.description && Equal(old.content.data, picture.data);
}

class FrameUpdater {
public:
    FrameUpdater(ID3v2Tag& tag, const Properties& stored, const Properties& source)
        : m_frames(tag.Frames()), m_version(tag.Header().version), m_stored(stored), m_source(source) {}

    bool WriteValues() {
        const auto writeUserText = [this](const UserTextRow& row) { return WriteTxxxProperty(row); };
        const auto writeText = [this](const TextFrameRow& row) { return WriteTextFrameProperty(row.id, row.property); };
        return WriteUfidProperty() && std::ranges::all_of(kUserTexts, writeUserText) &&
               std::ranges::all_of(kTextFrames, writeText) && WriteTxxxProperty(kAlbumArtistUserText) &&
               WriteTextFrameProperty(Frames::kTrackNumber, Property::TrackNumber) && WriteYearFrames() &&
               WriteDurationFrame() && WriteCommentFrame() && WriteRatingFrame();
    }

    HRESULT WriteXmpPrivFrame(bool mayAdd) {
        ID3v2Frame* frame = m_frames.FindPrivFrame(kXmpOwner);
        if (!frame && !mayAdd) return S_FALSE;
        ByteVector packet = frame ? ToVector(frame->GetOwnerBytes(kXmpOwner)) : ByteVector();
        const NativeTags native{.before = m_stored};
        ReadId3v2Values(m_frames, native.after);
        if (BuildEmbeddedXmp(packet, m_source, XmpMimeType::Data, &native) != S_OK) return S_OK;
        if (packet.empty()) {
            m_frames.RemoveFrame(frame);
            return S_OK;
        }
        return FrameOrNew(frame, Frames::kPrivate).SetPrivate(kXmpOwner, packet) ? S_OK : E_FAIL;
    }

    void WriteCoverArtFrames() {
        // An opaque frame was never reported, so its absence from the container means nothing.
        std::set<const ID3v2Frame*> oldFrames;
        for (const ID3v2Frame& frame : m_frames) {
            if (frame.Is(Frames::kPicture) && !frame.IsOpaque()) oldFrames.insert(&frame);
        }
        std::map<PictureKey, TagPicture> oldPictures;
        for (TagPicture& old : ListTagPictures(m_frames)) oldPictures.emplace(old.key, std::move(old));

        for (const PictureToWrite& picture : CollectPictures(m_source)) {
            if (picture.mimeType.empty()) continue;
            const auto old = oldPictures.find(picture.key);
            AddPicture(picture, old == oldPictures.end() ? nullptr : &old->second);
        }
        m_frames.RemoveFrames([&](const ID3v2Frame& frame) { return oldFrames.contains(&frame); });
    }

private:
    bool IsUnchanged(AnyProperty property) const { return HaveSameValue(property, m_stored, m_source); }
    ID3v2Frame& FrameOrNew(ID3v2Frame* frame, FrameId id) { return frame ? *frame : m_frames.AddFrame(id); }

    // Whether the frame that `find` gives, if any, has to be built. When the value has been removed, so are all the
    // frames that a read would take it from.
    template <class Find>
    bool NeedsBuilding(AnyProperty property, Find find) {
        const bool unchanged = IsUnchanged(property);
        if (m_source.Has(property.name)) return !unchanged || !find();
        if (!unchanged) {
            while (const ID3v2Frame* frame = find()) m_frames.RemoveFrame(frame);
        }
        return false;
    }

    // A new value replaces every frame of its kind: readers would show the others beside it, or instead of it.
    bool Only(ID3v2Frame& frame) {
        m_frames.RemoveOthersOfKind(frame, frame.GetKind());
        return true;
    }

    bool WriteUfidProperty() {
        const auto find = [this] { return m_frames.FindUfidFrame(kCdDatabaseOwner); };
        if (!NeedsBuilding(Property::GracenoteFileID, find)) return true;
        ID3v2Frame& frame = FrameOrNew(find(), Frames::kUniqueFileId);
        return frame.SetUniqueFileId(kCdDatabaseOwner, m_source.Get(Property::GracenoteFileID)) && Only(frame);
    }

    bool WriteTxxxProperty(const UserTextRow& row) {
        const auto find = [&] { return m_frames.FindTxxxFrame(row.description); };
        if (!NeedsBuilding(row.property, find)) return true;
        const std::u16string value = TrimBlanks(row.property.Text(m_source));
        if (!value.empty()) {
            ID3v2Frame& frame = FrameOrNew(find(), Frames::kUserText);
            return frame.SetUserText(row.description, value) && Only(frame);
        }
        // An empty one would never be found again, and every write would add another.
        while (const ID3v2Frame* frame = find()) m_frames.RemoveFrame(frame);
        return true;
    }

    bool WriteTextFrameProperty(FrameId id, const TextProperty& property) {
        const auto find = [&] { return m_frames.FindFrame(id); };
        if (!NeedsBuilding(property, find)) return true;
        ID3v2Frame* old = find();
        std::u16string text = TrimBlanks(property.Text(m_source));
        if (old && Contains(kNumbersOfTotals, id))
            text = TrimBlanks(FromUtf8(KeepTotal(ToUtf8(old->GetText()), ToUtf8(text))));
        ID3v2Frame& frame = FrameOrNew(old, id);
        return frame.SetText(text) && Only(frame);
    }

    // A new year replaces the whole old date, also its day and time, in the form of the tag's version: the
    // recording time of version 2.4, the year of the others. The two would disagree, and readers take either.
    bool WriteYearFrames() {
        if (IsUnchanged(Property::ProductionYear)) return true;
        const int32_t year = m_source.Get(Property::ProductionYear);
        const FrameId id = m_version == 4 ? Frames::kRecordingTime : Frames::kYear;
        if (year <= 0) {
            for (const FrameId part : kDateParts) {
                while (const ID3v2Frame* frame = m_frames.FindFrame(part)) m_frames.RemoveFrame(frame);
            }
            return true;
        }
        ID3v2Frame& frame = FrameOrNew(m_frames.FindFrame(id), id);
        return frame.SetText(IntegerText(year)) && Only(frame);  // all parts of a date are of one kind
    }

    bool WriteDurationFrame() {
        ID3v2Frame* frame = m_frames.FindFrame(Frames::kLength);
        const int32_t storedLength = frame ? ParseInt32(frame->GetText()) : 0;
        std::optional<double> seconds = m_source.Find(Property::DurationPrecise);
        if (!seconds) seconds = m_source.Find(Property::Duration);
        if (!seconds) {
            if (storedLength > 0) m_frames.RemoveFrame(frame);
            return true;
        }
        const auto length = Truncate<int32_t>(std::floor(*seconds * kMillisecondsPerSecond + 0.5));
        if (!length || (frame && *length == storedLength)) return true;
        return FrameOrNew(frame, Frames::kLength).SetText(IntegerText(*length));
    }

    // Comments of other languages and descriptions stay beside the one that the host sees.
    bool WriteCommentFrame() {
        const auto find = [this] { return m_frames.FindPreferredCommentFrame(); };
        const bool newText = NeedsBuilding(Property::Comment, find);
        if (!m_source.Has(Property::Comment)) return true;
        const std::u16string language = m_source.Get(Property::CommentLanguage);
        if (!newText && (language.empty() || IsUnchanged(Property::CommentLanguage))) return true;
        ID3v2Frame* old = find();
        const std::optional<FrameKind> oldKind = old ? std::optional(old->GetKind()) : std::nullopt;
        ID3v2Frame& frame = FrameOrNew(old, Frames::kComment);
        if (!frame.SetComment(m_source.Get(Property::Comment), language)) return false;
        if (oldKind) m_frames.RemoveOthersOfKind(frame, *oldKind);  // a new language gives the frame another kind
        return Only(frame);
    }

    // Ratings of other e-mail addresses stay beside the one that the host sees.
    bool WriteRatingFrame() {
        const auto find = [this] { return m_frames.FindPreferredRatingFrame(); };
        // A compressed or encrypted frame was never read and cannot be rebuilt, so the rating is left to the packet.
        if (const ID3v2Frame* frame = find(); frame && frame->IsOpaque()) return true;
        if (!NeedsBuilding(Property::Rating, find)) return true;
        ID3v2Frame& frame = FrameOrNew(find(), Frames::kPopularimeter);
        return frame.SetPopularimeter(m_source.Get(Property::Rating)) && Only(frame);
    }

    void AddPicture(const PictureToWrite& picture, const TagPicture* old) {
        uint8_t type = picture.key.kind->pictureType;
        if (picture.key.kind == &kOtherCover)
            type = uint8_t(m_source.Get(Property::CoverArtOtherID[picture.key.index]));
        const FramePicture content{picture.mimeType, picture.description, picture.image};

        ID3v2Frame& frame = m_frames.AddFrame(Frames::kPicture);
        if (old && HoldsPicture(*old, type, content)) {
            frame.CopyFrom(*old->frame);
        } else {
            frame.SetPicture(type, content);
        }
        picture.MarkHandled(m_source);
    }

    ID3v2FrameList& m_frames;
    uint8_t m_version;
    const Properties& m_stored;
    const Properties& m_source;
};

}  // namespace

HRESULT UpdateFrames(ID3v2Tag& tag, const Properties& stored, const Properties& source, bool ignoreCoverArt) {
    FrameUpdater updater(tag, stored, source);
    if (!updater.WriteValues()) return E_FAIL;
    // The packet takes only what no frame has taken, so it comes after the values.
    const HRESULT result = updater.WriteXmpPrivFrame(tag.Header().version >= 3);
    if (!ignoreCoverArt) updater.WriteCoverArtFrames();
    return result;
}

}  // namespace KvMetaData::Id3
