// Ogg files: describes their Vorbis, Theora, FLAC and OGM streams, and writes the comments of a lone Vorbis stream.

#include <map>

#include "audio/Factories.h"
#include "audio/ogg/CommentPacket.h"
#include "audio/ogg/StreamDescription.h"
#include "base/Text.h"
#include "lib/BitRate.h"
#include "lib/FormatFactory.h"
#include "lib/Nested.h"
#include "streams/ogg/Rewrite.h"
#include "streams/ogg/Scan.h"

namespace KvMetaData {
namespace {

constexpr char16_t kAudioType[] = u"audio/ogg";
constexpr char16_t kVideoType[] = u"video/ogg";
constexpr size_t kMaxCollectedPacketSize = 0x10006;
constexpr size_t kMaxCollectedSize = 0x2000C0;
// A comment edit that would take the file beyond this size is refused before anything is written.
constexpr uint64_t kMaxWrittenSize = UINT32_MAX;

constexpr FactoryRules kRules{.capabilities = kCanExtract | kCanWriteToStream,
                              .mimeTypes = {u"application/ogg", kAudioType, kVideoType},
                              .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}},
                              .write = {.checks = {Check::MimeType, Check::Rewind}}};

/// A demultiplexer over the host's stream.
struct COggDemuxHolder {
    explicit COggDemuxHolder(CStream& stream) : input(stream) {}
    COggDemuxHolder(const COggDemuxHolder&) = delete;

    // Has to stay above `context`, since members are initialised in the order of declaration and
    // the context is made from the input.
    OggStreamInput input;
    OggDemuxContext context = OggCreate(input);
};

/// The first packets of an OGM video stream, and the size of all.
struct OggCollectedStream {
    int64_t totalBytes = 0;
    ByteVector packets;
};

// A packet above the packet limit is neither counted nor kept. One that merely finds no more room
// is still counted, so `totalBytes` can be far more than what is kept. With 0x200000 bytes kept, a
// packet of 0x100 bytes is only counted, while one of 0xC0 still fits.
void CollectStreamPacket(const OggPacket& packet, OggCollectedStream& store) {
    const bool isData = packet.type == OggPacketType::Data || packet.type == OggPacketType::SyncPoint;
    if (!isData || packet.data.size() > kMaxCollectedPacketSize) return;
    store.totalBytes += std::ssize(packet.data);
    if (store.packets.size() + packet.data.size() <= kMaxCollectedSize) Append(store.packets, packet.data);
}

void DescribeCollectedStream(const OggCollectedStream& store, const Properties& video, IMetaDataHandler* handler,
                             double seconds) {
    // The values from the OGM header are saved before the packets are looked at, and put back
    // where that leaves the property unset.
    const double frameRate = video.Get(Property::FrameRate);
    const TDimension resolution = video.Get(Property::Resolution);
    ExtractEmbeddedStreamProperties(store.packets, handler, video, true, nullptr);
    if (!video.Has(Property::FrameRate)) video.Set(Property::FrameRate, frameRate);
    if (!video.Has(Property::Resolution)) video.Set(Property::Resolution, resolution);
    // The rate comes from the bytes counted over the whole file, not from the packets kept, which
    // stop at a limit.
    if (!video.Has(Property::BitRate)) ComputeBitRate(video, store.totalBytes, seconds);
}

/// An OGM header says little about its codec, so the packets themselves are looked at. Reads the whole file.
void DescribeOgmVideoContent(OggDemuxContext& context, const Description& file, double seconds) {
    std::map<uint32_t, OggCollectedStream> stores;  // by the index of the stream
    for (uint32_t i = 0; i < context.streams.size(); ++i) {
        if (context.streams[i].Kind() != OggStreamKind::OgmVideo) continue;
        // Each handler holds a reference to its own store. That works because a map does not move
        // its elements when others are added; a growing vector would.
        const auto collect = [&store = stores[i]](const OggPacket& packet) { CollectStreamPacket(packet, store); };
        OggAddStreamHandler(context, collect, context.streams[i].serial, false);
    }
    // Without an OGM video stream the file is not read a second time.
    if (stores.empty()) return;

    // Wherever the scan stopped, the pages are gone through again from the start, so that the
    // handlers get the first packets too.
    context.position = 0;
    while (OggProcessNextPage(context) != kOggFailed) continue;
    CScopedMetaDataHandler handler;
    for (const auto& [index, store] : stores) {
        // The index of the scanned stream serves as the index of the described one. This needs the
        // streams to have been added to `file` beforehand, one for each scanned stream and in the
        // same order.
        if (!store.packets.empty()) DescribeCollectedStream(store, file.Stream(index), handler.Get(), seconds);
    }
}

// The type changes only when it names the opposite kind: "audio/ogg" becomes "video/ogg" for a
// file with video, while "application/ogg" names neither kind and stays.
void SetClassAndMimeType(const Properties& file, std::u16string_view mimeType, bool hasVideo) {
    file.Set(Property::UPnPMediaClass, hasVideo ? u"object.item.videoItem" : u"object.item.audioItem");
    if (mimeType.find(hasVideo ? u"audio/" : u"video/") != mimeType.npos) {
        file.Set(Property::MimeType, hasVideo ? kVideoType : kAudioType);
    }
}

HRESULT ApplyEdit(CStream& stream, const OggCommentEdit& edit) {
    const auto stamp = [&](const OggStamp& page) { return stream.WriteAt(page.offset, page.bytes); };
    // The pages are replaced first, so the offsets of the stamps count in the file as it is after
    // that. A failed replacement writes no stamps, and the first stamp that fails ends the rest.
    if (stream.ReplaceRange(edit.pages.offset, edit.pages.oldSize, edit.pages.bytes) &&
        std::ranges::all_of(edit.stamps, stamp)) {
        return S_OK;
    }
    // The stream's own error is preferred, because it tells the host more than a plain failure.
    return FAILED(stream.LastResult()) ? stream.LastResult() : E_FAIL;
}

// Both directions begin with a scan of the streams. Describing adds one stream for each that was
// found and then fills in what concerns the whole file; writing goes through a row of refusals,
// then plans the edit and applies it.
class CMetaDataFactoryOgg_Lib final : public CFormatFactory {
public:
    CMetaDataFactoryOgg_Lib() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        COggDemuxHolder demux(stream);
        const std::span<const OggStreamInfo> streams = OggScanStreams(demux.context);
        if (streams.empty()) return E_FAIL;
        // Taken before the tags of a lone stream are stored in `file`, and used at the end to
        // settle the type.
        const std::u16string mimeType = file.Get(Property::MimeType);
        const auto fileSize = int64_t(demux.input.Size().value_or(0));
        file.Set(Property::ContainerFormat, u"OGG");

        const OggStreamDuration longest = DescribeStreams(streams, file, fileSize);
        const bool hasVideo = std::ranges::any_of(streams, &OggStreamInfo::IsVideo);
        // This comes after the streams are described, for it needs both their entries in `file`
        // and the longest duration. It reads the whole file, hence only in a thorough extraction.
        if (hasVideo && IsThoroughExtraction()) DescribeOgmVideoContent(demux.context, file, longest.precise);

        // Zero stands for an unknown duration and is not stored. The two are tested apart: a sound
        // of 0.3 seconds rounds to 0, so only its precise duration is set.
        if (longest.rounded != 0) file.Set(Property::Duration, longest.rounded);
        if (longest.precise != 0) file.Set(Property::DurationPrecise, longest.precise);
        if (!file.Has(Property::BitRate)) ComputeBitRate(file, fileSize, longest.precise);
        uint64_t commentBytes = 0;
        for (const OggStreamInfo& info : streams) commentBytes += info.Comment().size();
        DistributeStreamBitRates(file, commentBytes);
        SetClassAndMimeType(file, mimeType, hasVideo);
        return S_OK;
    }

    /// Returns the longest duration. The tags of a lone stream are those of the file.
    OggStreamDuration DescribeStreams(std::span<const OggStreamInfo> streams, const Description& file,
                                      int64_t fileSize) const {
        const bool alone = streams.size() == 1;
        const bool ignoreCoverArt = IsIgnoreCoverArtOn();
        OggStreamDuration longest;
        for (const OggStreamInfo& info : streams) {
            const Properties target = file.AddStream();
            // The size of the file is passed on only for a lone stream; among several it would
            // count the bytes of the others into this one's bit rate.
            const auto duration = DescribeOggStream(info, target, alone ? std::optional(fileSize) : std::nullopt);
            // A stream without a duration gives zeros, which never win here.
            longest = {std::max(longest.rounded, duration.rounded), std::max(longest.precise, duration.precise)};

            const VorbisCommentList comments = ParseCommentPacket(info.Comment());
            if (SUCCEEDED(ReadCommentPacket(comments, alone ? file : target, GetHandler(), ignoreCoverArt))) {
                // The vendor is published only when the whole packet could be read, though tags
                // stored before a failure stay.
                target.Set(Property::CodecVersionInfo, FromUtf8(comments.vendor));
            }
        }
        return longest;
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        COggDemuxHolder demux(stream);
        const std::span<const OggStreamInfo> streams = OggScanStreams(demux.context);
        const HRESULT damaged = demux.input.HasFailed() ? E_FAIL : kRefusedAsDamaged;  // E_FAIL: the disk says why
        if (demux.input.HasFailed() || streams.empty()) return damaged;
        // A lone Vorbis stream without its comment header counts as damaged. Without this test it
        // would fall to the next one and be refused as a kind of file that is only read.
        const bool isCutVorbis = streams[0].Kind() == OggStreamKind::Vorbis && streams[0].commentHeader.empty();
        if (streams.size() == 1 && isCutVorbis) return damaged;
        // The tags of several streams are not in the file's container, so writing that would delete them.
        if (streams.size() != 1 || !StartsWith(streams[0].commentHeader, kVorbisCommentSignature))
            return kRefusedAsOnlyRead;

        const Bytes old = streams[0].Comment();
        const VorbisCommentList comments = ParseCommentPacket(old);
        if (!comments.complete) return damaged;
        const auto content = RebuildCommentPacket(comments, source, GetHandler(), IsIgnoreCoverArtOn());
        if (!content) return E_FAIL;
        // The old packet goes on with its framing byte, and perhaps with padding.
        if (StartsWith(old, AsText(*content))) return S_OK;
        // Only the change of the packet is reckoned, not that of the page headers. A file that
        // ends at 1000 and has a packet of 100 bytes replaced by 150 comes to 1050.
        if (demux.context.endPosition - old.size() + content->size() > kMaxWrittenSize) return E_FAIL;

        // The scan has used the same context, so planning has to be sent back to the first page.
        demux.context.position = 0;
        // The plan is finished before the first byte is written, so a file whose pages cannot be
        // planned is refused without having been changed by `ApplyEdit`.
        const auto edit = OggPlanCommentEdit(demux.context, streams[0].serial, OggBuildCommentPacket(*content));
        return edit ? ApplyEdit(stream, *edit) : damaged;  // its pages do not add up
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryOgg_Lib(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryOgg_Lib>(handler);
}

}  // namespace KvMetaData
