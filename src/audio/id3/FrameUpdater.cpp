#include "audio/id3/FrameUpdater.h"

#include <cmath>
#include <map>
#include <set>

#include "audio/id3/BasicString.h"
#include "audio/id3/Id3v2Reader.h"
#include "audio/id3/Mapping.h"
#include "base/Numbers.h"
#include "images/xmp/EmbeddedXmp.h"

namespace KvMetaData::Id3 {
namespace {

bool HoldsPicture(const TagPicture& old, uint8_t type, const FramePicture& picture) {
    return old.type == type && old.content.mimeType == picture.mimeType &&
           old.content.description == picture.description && Equal(old.content.data, picture.data);
}

class FrameUpdater {
public:
    FrameUpdater(ID3v2FrameList& frames, const Properties& stored, const Properties& source)
        : m_frames(frames), m_stored(stored), m_source(source) {}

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

    // Whether `frame`, which may be null, has to be built. Removes it when its value has been removed.
    bool NeedsBuilding(AnyProperty property, const ID3v2Frame* frame) {
        const bool unchanged = IsUnchanged(property);
        if (m_source.Has(property.name)) return !unchanged || !frame;
        if (!unchanged) m_frames.RemoveFrame(frame);
        return false;
    }

    bool WriteUfidProperty() {
        ID3v2Frame* frame = m_frames.FindUfidFrame(kCdDatabaseOwner);
        if (!NeedsBuilding(Property::GracenoteFileID, frame)) return true;
        return FrameOrNew(frame, Frames::kUniqueFileId)
            .SetUniqueFileId(kCdDatabaseOwner, m_source.Get(Property::GracenoteFileID));
    }

    bool WriteTxxxProperty(const UserTextRow& row) {
        ID3v2Frame* frame = m_frames.FindTxxxFrame(row.description);
        if (!NeedsBuilding(row.property, frame)) return true;
        const std::u16string value = TrimBlanks(row.property.Text(m_source));
        if (!value.empty()) return FrameOrNew(frame, Frames::kUserText).SetUserText(row.description, value);
        // An empty one would never be found again, and every write would add another.
        m_frames.RemoveFrame(frame);
        return true;
    }

    bool WriteTextFrameProperty(FrameId id, const TextProperty& property) {
        ID3v2Frame* frame = m_frames.FindFrame(id);
        return !NeedsBuilding(property, frame) || FrameOrNew(frame, id).SetText(TrimBlanks(property.Text(m_source)));
    }

    // The recording time of version 2.4 wins when reading, so where there is one the year has to go there.
    bool WriteYearFrames() {
        if (IsUnchanged(Property::ProductionYear)) return true;
        ID3v2Frame* timeFrame = m_frames.FindFrame(Frames::kRecordingTime);
        ID3v2Frame* yearFrame = m_frames.FindFrame(Frames::kYear);
        const int32_t year = m_source.Get(Property::ProductionYear);
        if (year <= 0) {
            m_frames.RemoveFrame(timeFrame);
            m_frames.RemoveFrame(yearFrame);
            return true;
        }
        const std::u16string text = IntegerText(year);
        if (!timeFrame) return FrameOrNew(yearFrame, Frames::kYear).SetText(text);
        return timeFrame->SetText(text) && (!yearFrame || yearFrame->SetText(text));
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

    bool WriteCommentFrame() {
        ID3v2Frame* frame = m_frames.FindPreferredCommentFrame();
        const bool newText = NeedsBuilding(Property::Comment, frame);
        if (!m_source.Has(Property::Comment)) return true;
        const std::u16string language = m_source.Get(Property::CommentLanguage);
        if (!newText && (language.empty() || IsUnchanged(Property::CommentLanguage))) return true;
        return FrameOrNew(frame, Frames::kComment).SetComment(m_source.Get(Property::Comment), language);
    }

    bool WriteRatingFrame() {
        ID3v2Frame* frame = m_frames.FindPreferredRatingFrame();
        // A compressed or encrypted frame was never read and cannot be rebuilt, so the rating is left to the packet.
        if (frame && frame->IsOpaque()) return true;
        return !NeedsBuilding(Property::Rating, frame) ||
               FrameOrNew(frame, Frames::kPopularimeter).SetPopularimeter(m_source.Get(Property::Rating));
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
    const Properties& m_stored;
    const Properties& m_source;
};

}  // namespace

HRESULT UpdateFrames(ID3v2Tag& tag, const Properties& stored, const Properties& source, bool ignoreCoverArt) {
    FrameUpdater updater(tag.Frames(), stored, source);
    if (!updater.WriteValues()) return E_FAIL;
    // The packet takes only what no frame has taken, so it comes after the values.
    const HRESULT result = updater.WriteXmpPrivFrame(tag.Header().version >= 3);
    if (!ignoreCoverArt) updater.WriteCoverArtFrames();
    return result;
}

}  // namespace KvMetaData::Id3
