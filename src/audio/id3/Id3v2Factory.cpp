// The factory for the ID3v2 tags of MPEG audio.

#include <deque>

#include "audio/Factories.h"
#include "audio/id3/Id3v2Reader.h"
#include "audio/id3/Id3v2Writer.h"
#include "audio/id3/TagChain.h"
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

        // The folded tag is read as a write leaves it, and last, so that its values win over those of the tags that
        // stay apart.
        TagLayout layout(unsync);
        const HRESULT laid = LayOutTags(stream, layout);
        if (laid == ZEL_E_CANNOT_SEEK) return laid;
        if (layout.IsBackApart()) ReadId3v2Properties(layout.back.tag.Frames(), file, options);
        if (layout.unfolded) ReadTags(stream, *layout.unfolded, layout.backPosition, unsync).Map(file, options);
        if (SUCCEEDED(laid) && (layout.hasFront || layout.back.WasRead()))
            ReadId3v2Properties(layout.Folded().Frames(), file, options);
        const bool whole = !layout.hasFront || layout.front.whole;
        return SUCCEEDED(laid) && whole && !stream.HasFailed() ? S_OK : E_FAIL;
    }

    // Tags that follow each other directly, read each for itself, the first one's values winning.
    struct TagChain {
        std::deque<ID3v2Tag> tags;

        void Map(const Description& file, const ReadOptions& options) {
            for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) ReadId3v2Properties(tag->Frames(), file, options);
        }
    };

    // A damaged frame ends a tag, and a damaged tag the chain. The frames before it are read all the same, as a
    // write keeps them. The chain ends at the end tag, which is read for itself.
    static TagChain ReadTags(CStream& stream, uint64_t position, std::optional<uint64_t> endTag, UnsyncOptions unsync) {
        TagChain chain;
        std::optional<uint64_t> next = position;
        while (next && next != endTag) {
            ID3v2Tag& tag = chain.tags.emplace_back(unsync);
            const bool whole = tag.Read(stream, *next);
            next = whole ? LocateChainedId3v2Tag(stream, *next, tag.Header()) : std::nullopt;
        }
        return chain;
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
