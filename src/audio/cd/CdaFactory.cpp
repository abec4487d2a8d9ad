// The 44-byte files that stand for the tracks of an audio CD. Their tags are the disc's CD-Text.

#include "audio/Factories.h"
#include "audio/cd/CdTextReader.h"
#include "audio/cd/DiscManager.h"
#include "base/ByteReader.h"
#include "base/Text.h"
#include "foundation/Uri.h"
#include "lib/FormatFactory.h"
#include "platform/storage/CodePage.h"

namespace KvMetaData {
namespace {

using namespace Cd;

constexpr FactoryRules kRules{
    .mimeTypes = {u"audio/x-cda"},
    .match = MimeMatch::IgnoreCase,
    .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}},
};

constexpr size_t kTrackFileSize = 44;
// The file without its first 8 bytes, the RIFF name and this size: 44 - 8.
constexpr uint32_t kRiffSize = 36;
constexpr uint32_t kFormatSize = 24;
constexpr double kFramesPerSecond = 75;

// The fields stand in the order in which the file holds them. `ParseTrackFile` fills them by
// position, so reordering them would swap values.
struct TrackFile {
    uint16_t number = 0;
    uint8_t frames = 0;
    uint8_t seconds = 0;
    uint8_t minutes = 0;
};

std::optional<TrackFile> ParseTrackFile(Bytes bytes) {
    ByteReader in(bytes);
    in.Skip(4);  // "RIFF"
    // The names are passed over. The length, both sizes and the 1 behind them decide whether this
    // is a track file.
    if (bytes.size() < kTrackFileSize || in.U32Le() != kRiffSize) return std::nullopt;
    in.Skip(8);  // "CDDA", "fmt "
    if (in.U32Le() != kFormatSize || in.U16Le() != 1) return std::nullopt;
    const uint16_t number = in.U16Le();
    in.Skip(16);  // the disc's serial number, the track's sectors and its start
    return TrackFile{number, in.U8(), in.U8(), in.U8()};
}

/// The result is that of selecting the drive. Without a path, the manager's current drive is read.
HRESULT ReadCdTextFor(CStream& stream, std::unique_ptr<CDTextInfo>& text) {
    const Ref<IDiscManager> manager = GetDiscManager();
    // Having no disc manager is no error: the caller keeps what the file itself says.
    if (!manager) return S_OK;
    const std::u16string name = stream.GetName();
    const auto path = name.empty() ? std::nullopt : LocalPathOfUri(name);

    const CCdAudioLock lock;
    const HRESULT result = path ? manager->SelectDrive(path->c_str(), 1) : S_OK;
    // After a failed selection the current drive may hold another disc, whose texts must not be
    // given to this track.
    if (SUCCEEDED(result)) text = ReadDiscCdText(manager.Get());
    return result;
}

void PublishCdText(const CDTextInfo& text, int trackNumber, const Properties& file) {
    const auto publish = [&](StringProperty property, std::u16string value) {
        // Each unit of the string is one byte of the disc's text, so going through Latin-1
        // restores the bytes: units 0x83 and 0x41 become one katakana letter.
        if (text.HasDoubleByteTexts()) value = DecodeCodePage(AsBytes(ToLatin1(value)), kJapaneseCodePage);
        if (!value.empty()) file.Set(property, value);
    };
    // Counted from the disc's first track: track 5 of a disc that starts at 3 has index 2.
    const int index = trackNumber - text.GetFirstTrackNumber();
    publish(Property::Album, text.GetAlbumTitle());
    publish(Property::Title, text.GetTrackTitle(index));
    publish(Property::Creator, text.GetTrackPerformer(index));
}

class CMetaDataFactoryCDA final : public CFormatFactory {
public:
    CMetaDataFactoryCDA() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const auto track = ParseTrackFile(stream.ReadUpTo<kTrackFileSize>());
        if (!track) return S_OK;

        file.AddStream(u"AUDIO", u"LPCM").Set(Property::OriginalStreamNumber, 0);
        file.Set(Property::ContainerFormat, u"CDDA");
        const int32_t seconds = track->minutes * 60 + track->seconds;
        file.Set(Property::Duration, seconds);
        // 3 minutes, 25 seconds and 30 frames give 205 above and 205.4 here.
        file.Set(Property::DurationPrecise, seconds + track->frames / kFramesPerSecond);
        file.Set(Property::TrackNumber, track->number);

        std::unique_ptr<CDTextInfo> text;
        // The properties above are set before the drive is touched, so a failed selection is
        // returned without costing the track its number and duration.
        const HRESULT result = ReadCdTextFor(stream, text);
        if (text) PublishCdText(*text, track->number, file);
        return result;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryCDA(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryCDA>(handler);
}

}  // namespace KvMetaData
