// The factory for the APEv2 tag of Monkey's Audio, AAC and MP3 files.

#include "audio/Factories.h"
#include "audio/TagNumbers.h"
#include "audio/ape/ApeCoverArt.h"
#include "base/Ascii.h"
#include "base/Text.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/FormatFactory.h"
#include "lib/TextProperty.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr Opening kOpening{.checks = {Check::MimeType, Check::Rewind}, .nullArgument = E_FAIL};
constexpr FactoryRules kRules{
    .capabilities = kCanExtract | kCanWriteToStream,
    .mimeTypes = {u"audio/x-ape", u"audio/x-aac", u"audio/mpeg"},
    .extract = kOpening,
    .write = kOpening,
};

constexpr TagKey ApeTagPropertyMap[] = {
    {"Artist", Property::Creator},
    {"Title", Property::Title},
    {"Album", Property::Album},
    {"Album artist", Property::AlbumArtist},
    {"BAND", Property::AlbumArtist},
    {"DISCNUMBER", Property::DiscNumber},
    {"Disc", Property::DiscNumber},
    {"Genre", Property::Genre},
    {"Comment", Property::Comment},
    {"Composer", Property::Composer},
    {"GracenoteFileID", Property::GracenoteFileID},
    {"GracenoteExtData", Property::GracenoteExtData},
    {"Track", Property::TrackNumber},
    {"Year", Property::ProductionYear},
    {"replaygain_track_gain", {Property::ReplayGainTrackGain, GetDoublePropertyDecibelText}},
    {"replaygain_track_peak", {Property::ReplayGainTrackPeak, GetDoublePropertyFixedText}},
    {"replaygain_album_gain", {Property::ReplayGainAlbumGain, GetDoublePropertyDecibelText}},
    {"replaygain_album_peak", {Property::ReplayGainAlbumPeak, GetDoublePropertyFixedText}},
};

constexpr std::string_view kXmpKey = "XMP";

bool HoldsText(const CApeTagItem& item) {
    return !item.IsBinary() && !item.value.empty();
}

void ApplyApeItems(const CApeTag& tag, const Properties& target) {
    for (const CApeTagItem& item : tag.Items()) {
        if (!HoldsText(item)) continue;
        for (const TagKey& row : ApeTagPropertyMap) {
            if (EqualsNoCase(item.key, row.key)) row.property.Store(target, FromUtf8(AsText(item.value)));
        }
    }
}

Bytes FindXmpPacket(const CApeTag& tag) {
    Bytes packet;
    for (const CApeTagItem& item : tag.Items()) {
        if (HoldsText(item) && item.key == kXmpKey) packet = item.value;
    }
    return packet;
}

/// The text that a new number keeps the total of: its item's, else that of the twin key that gave the value.
std::string OldNumberText(const CApeTagItem* item, const TagKey& row, const Properties& stored) {
    if (item && HoldsText(*item)) return std::string(AsText(item->value));
    return stored.Has(row.property.name) ? ToUtf8(row.property.Text(stored)) : "";
}

/// What the items held before.
Properties UpdateApeTextItems(CApeTag& tag, const Properties& source) {
    // Between twin keys the later one wins, so what counts is how the items read in the order in which they are saved.
    tag.SortItems();
    const Properties stored = Properties::Create();
    ApplyApeItems(tag, stored);

    for (const TagKey& row : ApeTagPropertyMap) {
        const CApeTagItem* item = tag.FindItem(row.key);
        if (HaveSameValue(row.property, stored, source) && item) continue;
        std::string text = source.Has(row.property.name) ? ToUtf8(row.property.Text(source)) : "";
        if (MayCarryTotal(row.property)) text = KeepTotal(OldNumberText(item, row, stored), std::move(text));
        if (text.empty()) {
            tag.DeleteItem(row.key);
        } else {
            tag.SetItem(row.key, AsBytes(text), CApeTagItem::kText);
        }
    }
    return stored;
}

void UpdateApeXmpItem(CApeTag& tag, const Properties& source, const Properties& itemsBefore) {
    const NativeTags native{.before = itemsBefore};
    ApplyApeItems(tag, native.after);
    ByteVector packet = ToVector(FindXmpPacket(tag));
    const HRESULT result = BuildEmbeddedXmp(packet, source, XmpMimeType::Data, &native);
    if (FAILED(result)) return;
    // A packet left with nothing goes, and so does an empty item.
    if (packet.empty()) {
        tag.DeleteItem(kXmpKey);
    } else if (result == S_OK) {
        tag.DeleteItem(kXmpKey);
        tag.SetItem(kXmpKey, packet, CApeTagItem::kText);
    }
}

HRESULT ReadApeTag(CStream& stream, const Properties& target, bool ignoreCoverArt) {
    CApeTag tag(stream);
    if (!tag.Analyze()) return E_FAIL;
    ApplyApeItems(tag, target);
    ExtractEmbeddedXmp(FindXmpPacket(tag), target);
    if (!ignoreCoverArt) ReadApeCoverArt(tag, target);
    return S_OK;
}

HRESULT WriteApeTag(CStream& stream, const Properties& source, bool create, bool ignoreCoverArt) {
    CApeTag tag(stream);
    if (!tag.Analyze()) return stream.HasFailed() ? E_FAIL : HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    if (!tag.WasFound() && !create) return S_FALSE;  // an MP3 file without one gets none
    const bool wasEmpty = tag.Items().empty();
    const Properties itemsBefore = UpdateApeTextItems(tag, source);
    UpdateApeXmpItem(tag, source, itemsBefore);
    if (!ignoreCoverArt) UpdateApeCoverItems(tag, source);
    if (wasEmpty && tag.Items().empty()) return S_FALSE;  // an empty tag that stays empty is left as it is
    return tag.Save();
}

// An MP3 file's own tag is ID3v2: it gets no new APE tag, and its pictures are those of ID3v2.
bool IsMp3(const Properties& file) {
    return IsEquivalentMimeType(file.Get(Property::MimeType).c_str(), u"audio/mpeg");
}

class CMetaDataFactoryAPE final : public CFormatFactory {
public:
    CMetaDataFactoryAPE() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        return ReadApeTag(stream, file, IsMp3(file) || IsIgnoreCoverArtOn());
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        const bool mp3 = IsMp3(source);
        return WriteApeTag(stream, source, !mp3, mp3 || IsIgnoreCoverArtOn());
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryAPE(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAPE>(handler);
}

}  // namespace KvMetaData
