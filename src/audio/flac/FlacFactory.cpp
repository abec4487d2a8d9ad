// The factory for FLAC files: the facts of the stream, the comments and the pictures.

#include "audio/Factories.h"
#include "audio/flac/FlacBlocks.h"
#include "audio/flac/FlacWriter.h"
#include "audio/vorbis/CommentTags.h"
#include "audio/vorbis/PictureBlock.h"
#include "base/Numbers.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{
    .capabilities = kCanExtract | kCanWriteToStream,
    .mimeTypes = {u"audio/x-flac"},
    .extract = {.checks = {Check::NoStreams, Check::MimeType, Check::Rewind}},
    .write = {.checks = {Check::MimeType, Check::Rewind}},
};

// A comment block that claims more than it holds gives no tags, while the stream and the pictures are still
// described. Writing refuses such a block, so it is never lost.
bool ParseVorbisComment(FlacBlockReader& block, const Properties& file) {
    const auto body = block.ReadFlacBlockData();
    if (!body) return false;
    const VorbisCommentList list = ParseVorbisCommentList(*body);
    if (!list.complete) return true;
    ReadVorbisTags(list.comments, VorbisDialect::Flac, file);
    return SUCCEEDED(ExtractEmbeddedXmp(FindVorbisXmpPacket(list.comments, VorbisDialect::Flac), file));
}

// A picture that does not parse is only left out.
bool ParseFlacPicture(FlacBlockReader& block, PictureCounter& counter, const Properties& file) {
    const auto body = block.ReadFlacBlockData();
    if (!body || body->empty()) return false;
    if (const auto picture = ParsePictureBlock(*body)) StorePictureBlock(*picture, counter, file);
    return true;
}

void Publish(const FlacStreamInfo& info, uint64_t audioBytes, const Description& file) {
    file.Set(Property::ContainerFormat, u"FLAC");
    file.Set(Property::UPnPMediaClass, u"object.item.audioItem");
    const Properties audio = file.AddStream(u"AUDIO", u"FLAC");
    audio.Set(Property::OriginalStreamNumber, 0);
    audio.Set(Property::SamplingRate, info.sampleRate);
    audio.Set(Property::NumberOfChannels, info.channels);
    audio.Set(Property::SampleSize, info.bitsPerSample);

    const double seconds = info.Seconds();
    if (const auto rounded = Truncate<int32_t>(seconds + 0.5)) file.Set(Property::Duration, *rounded);
    file.Set(Property::DurationPrecise, seconds);
    if (seconds <= 0) return;
    if (const auto bitRate = Truncate<int32_t>(double(audioBytes) * 8 / seconds))
        audio.Set(Property::BitRate, *bitRate);
}

class CMetaDataFactoryFLAC final : public CFormatFactory {
public:
    CMetaDataFactoryFLAC() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        FlacBlockReader blocks(stream);
        const auto info = blocks.Open();
        if (!info) return E_FAIL;

        const bool readPictures = !IsIgnoreCoverArtOn();
        PictureCounter pictures;
        bool commentsRead = false;
        while (blocks.Next()) {
            const FlacBlockType type = blocks.Type();
            // Only the first comment block is read, since writing changes only that one.
            if (type == FlacBlockType::VorbisComment && !std::exchange(commentsRead, true) &&
                !ParseVorbisComment(blocks, file)) {
                return E_FAIL;
            }
            if (type == FlacBlockType::Picture && readPictures && !ParseFlacPicture(blocks, pictures, file))
                return E_FAIL;
        }
        // A stream of no samples has no frames either; other players read it as such.
        if (!blocks.IsComplete() || (blocks.BytesBehind() == 0 && info->totalSamples != 0)) return E_FAIL;

        pictures.StoreCounts(file);
        Publish(*info, blocks.BytesBehind(), file);
        return S_OK;
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        return WriteFlacTags(stream, source, GetHandler(), IsIgnoreCoverArtOn());
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryFLAC(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryFLAC>(handler);
}

}  // namespace KvMetaData
