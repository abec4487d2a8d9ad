// The factory for the ID3v2 tags of MPEG audio.

#include "audio/Factories.h"
#include "audio/id3/Id3v2Reader.h"
#include "audio/id3/Id3v2Writer.h"
#include "lib/FormatFactory.h"
#include "streams/audio/MpegAudioStream.h"

namespace KvMetaData {
namespace {

using namespace Id3;

constexpr FactoryRules kRules{
    .capabilities = kCanExtract | kCanWriteToStream,
    .mimeTypes = {u"audio/mpeg", u"audio/mp1", u"audio/mp2"},
    .extract = {.checks = {Check::Rewind}},  // the MPEG audio factory's marker has to go whatever the MIME type
};

class CMetaDataFactoryID3v2 final : public CFormatFactory {
public:
    CMetaDataFactoryID3v2() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const bool durationDone = file.Get(kCompleteMp3ExtractionDone);
        file.Remove(kCompleteMp3ExtractionDone);
        if (!Serves(file.Get(Property::MimeType).c_str())) return S_OK;

        const UnsyncOptions unsync{.undoOnRead = !IsOptionOn(Option::DisableID3v2UnsyncOnExtract)};
        const ReadOptions options{.mp3DurationDone = durationDone, .ignoreCoverArt = IsIgnoreCoverArtOn()};
        // A damaged frame ends the tag. The frames before it are read all the same, as a write keeps them.
        const auto readTagAt = [&](uint64_t position) {
            ID3v2Tag tag(unsync);
            const bool whole = tag.Read(stream, position);
            ReadId3v2Properties(tag.Frames(), file, options);
            return whole;
        };

        // The tag at the start is read second, so that its values win.
        if (const auto position = LocateId3v2FooterTag(stream)) readTagAt(*position);
        if (!stream.SeekTo(0)) return ZEL_E_CANNOT_SEEK;
        const auto position = LocateId3v2Tag(stream);
        return (!position || readTagAt(*position)) && !stream.HasFailed() ? S_OK : E_FAIL;
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        const UnsyncOptions unsync{.undoOnRead = !IsOptionOn(Option::DisableID3v2UnsyncOnExtract),
                                   .applyOnWrite = !IsOptionOn(Option::DisableID3v2UnsyncOnWrite)};
        return WriteId3v2Tag(stream, source, unsync, IsIgnoreCoverArtOn());
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryID3v2(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryID3v2>(handler);
}

}  // namespace KvMetaData
