// The questions that callers ask about a movie and its tracks.
#include "base/Table.h"
#include "mp4container/Container.h"
#include "streams/audio/AacConfig.h"

namespace KvMetaData::Mp4 {
namespace {

// The track header keeps both sizes as 16.16 fixed point. The shift drops the fraction, so
// 0x05000000 gives 1280.
void UseDisplaySize(const TrackHeader& header, TrackInfo& info) {
    info.width = header.width >> 16;
    info.height = header.height >> 16;
}

// Looks for the decoder configuration where the format keeps it, and overwrites what DescribeEntry
// took from 'esds'. Only 'avc1' and 'vc-1' fail without their configuration box; any other format
// without one leaves the field as it was.
Status DescribeVideoCodec(const SampleEntry& entry, TrackInfo& info) {
    if (entry.format == "avc1"_4cc) {
        if (!entry.avcC) return Status::NotFound;
        if (entry.btrt) {
            info.avgBitRate = entry.btrt->avgBitRate;
            info.maxBitRate = entry.btrt->maxBitRate;
        }
        info.decoderConfig = entry.avcC->parameterSets;
        // The box stores the size less one: 3 stands for NAL lengths of 4 bytes.
        info.nalLengthSize = entry.avcC->lengthSizeMinusOne + 1u;
    } else if (entry.format == "vc-1"_4cc) {
        if (!entry.dvc1) return Status::NotFound;
        // For the other profiles the configuration stays as it was, which is no failure.
        if (entry.dvc1->profile == Vc1Config::kAdvanced) info.decoderConfig = entry.dvc1->sequenceHeader;
    } else if (IsOneOf(entry.format, "hvc1"_4cc, "hev1"_4cc)) {
        // The extension begins with its own box header, which is no part of the configuration and
        // is cut off. One too short to hold a header is passed over.
        if (entry.extension.size() >= kBoxHeaderSize) info.decoderConfig = entry.extension.subspan(kBoxHeaderSize);
    } else if (!entry.extension.empty()) {
        info.decoderConfig = entry.extension;
    }
    return Status::Ok;
}

Status DescribeVideo(const Track& track, const SampleEntry& entry, ContainerFileKind kind, TrackInfo& info) {
    info.width = entry.visual.width;
    info.height = entry.visual.height;
    // One missing side replaces both, so that width and height come from the same source.
    if (info.width == 0 || info.height == 0) UseDisplaySize(*track.tkhd, info);

    // Without 'ctts' the offset stays 0. With it, the edit list's media start comes first, and the
    // composition offset of the first entry stands in when that is 0 or there is no list.
    if (const CompositionOffsetTable* offsets = TrackGetBox<BoxId::Ctts>(track)) {
        if (const EditList* edits = TrackGetBox<BoxId::Elst>(track)) {
            info.initialPresentationOffset = uint32_t(edits->MediaStart());
        }
        if (info.initialPresentationOffset == 0 && !offsets->entries.empty()) {
            info.initialPresentationOffset = uint32_t(offsets->entries.front().value);
        }
    }
    // Tracks of other file kinds end here with their size and offset, and their codec boxes are
    // not asked for.
    const bool hasBoxes = IsOneOf(kind, ContainerFileKind::Iso, ContainerFileKind::QuickTime);
    return hasBoxes ? DescribeVideoCodec(entry, info) : Status::Ok;
}

// Many writers put 2 in a sound entry whatever the stream holds (3GPP even asks for it); where the codec's own
// configuration counts the channels, that is what a decoder puts out. The entry's count still sizes PCM samples.
uint32_t ChannelCount(const SampleEntry& entry, ContainerFileKind kind) {
    if (!IsOneOf(kind, ContainerFileKind::Iso, ContainerFileKind::QuickTime)) return entry.sound.channels;
    // The speech codecs of 3GPP and 3GPP2 have no stereo.
    if (IsOneOf(entry.format, "samr"_4cc, "sawb"_4cc, "sevc"_4cc, "sqcp"_4cc, "ssmv"_4cc)) return 1;
    // A count of 0 here or in 'dec3' tells nothing, and the search goes on to the next source.
    if (entry.alac && entry.alac->channels != 0) return entry.alac->channels;
    if (const unsigned channels = entry.dec3 ? Eac3ChannelCount(*entry.dec3) : 0; channels != 0) return channels;
    if (entry.esds && CarriesAudioSpecificConfig(entry.esds->objectType)) {
        // A configuration that gives no channel count falls back on the entry's.
        return AacOutputChannels(ReadStoredAacConfig(entry.esds->decoderSpecificInfo)).value_or(entry.sound.channels);
    }
    return entry.sound.channels;
}

// A QuickTime sound entry of version 1 sizes samples by the bytes of a packet, which a compressed stream leaves at 0,
// and many writers put 16 in the entry whatever the stream holds. ALAC's own configuration names the bit depth that
// its decoder puts out.
uint32_t SampleSize(const SampleEntry& entry, ContainerFileKind kind) {
    const bool hasBoxes = IsOneOf(kind, ContainerFileKind::Iso, ContainerFileKind::QuickTime);
    if (hasBoxes && entry.alac && entry.alac->bitDepth != 0) return entry.alac->bitDepth;
    return entry.sound.sampleSize;
}

// Takes what 'esds' says first and lets later steps overwrite it: the video codec's own boxes, or
// the extension of a sound entry.
Status DescribeEntry(const Track& track, const SampleEntry& entry, ContainerFileKind kind, TrackInfo& info) {
    info.format = entry.format;
    if (entry.esds) {
        info.objectType = entry.esds->objectType;
        info.avgBitRate = entry.esds->avgBitRate;
        info.maxBitRate = entry.esds->maxBitRate;
        info.decoderConfig = entry.esds->decoderSpecificInfo;
        // ASF files are opened without sample tables, so the largest sample can't be looked up
        // there. LargestSampleSize prefers this number when it is set.
        if (kind == ContainerFileKind::Asf) info.statedLargestSample = entry.esds->bufferSize;
    }
    if (IsVisual(info.handlerType)) return DescribeVideo(track, entry, kind, info);
    if (info.handlerType == HandlerType::Subpicture) UseDisplaySize(*track.tkhd, info);
    if (info.handlerType == HandlerType::Sound) {
        info.samplingRate = entry.sound.Hertz();
        info.sampleSize = SampleSize(entry, kind);
        info.channels = ChannelCount(entry, kind);
        if (!entry.extension.empty()) info.decoderConfig = entry.extension;
    }
    return Status::Ok;
}

Status DescribeTrack(const ContainerFile& file, const Track& track, TrackInfo& info) {
    // Cleared before the test below, so a missing box leaves nothing of an earlier track behind.
    info = {};
    const MovieHeader* movie = MovieGetBox<BoxId::Mvhd>(file.root);
    const MediaHeader* media = TrackGetBox<BoxId::Mdhd>(track);
    const HandlerBox* handler = TrackGetBox<BoxId::Hdlr>(track);
    const SampleDescription* description = TrackGetBox<BoxId::Stsd>(track);
    const EditList* edits = TrackGetBox<BoxId::Elst>(track);
    if (!movie || !track.tkhd || !media || !handler || !description) return Status::NotFound;

    // The track header counts in the movie's time scale, and the duration is turned into the
    // media's: 1200 at 600 becomes 96000 at 48000. The result points at the track, so that pointer
    // is good only while the track exists.
    info = {
        .track = &track,
        .trackId = track.tkhd->trackId,
        .headerFlags = track.tkhd->full.flags,
        .layer = track.tkhd->layer,
        .handlerType = handler->type,
        .handlerName = handler->name ? *handler->name : std::string_view(),
        .language = media->Language(),
        .timeScale = media->timeScale,
        .duration = movie->timeScale == 0 ? 0 : RescaleTime(track.tkhd->duration, movie->timeScale, media->timeScale),
        .initialDelay = edits ? edits->InitialDelay() : 0,
        .sampleCount = TrackGetSampleCount(track),
        .entryCount = description->entries.size()};
    // The first entry speaks for the whole track; entryCount tells the caller whether there are
    // more.
    if (info.entryCount > 0) return DescribeEntry(track, description->entries.front(), file.kind, info);
    // Sound, subpicture and visual tracks need an entry to be described. For the rest the general
    // fields above are enough.
    const bool needsEntry =
        IsVisual(handler->type) || IsOneOf(handler->type, HandlerType::Sound, HandlerType::Subpicture);
    return needsEntry ? Status::NotFound : Status::Ok;
}

MovieInfo::TrackGroup* GroupOf(MovieInfo& info, HandlerType type) {
    switch (type) {
        case HandlerType::Video:
        case HandlerType::Interleaved: return &info.video;
        case HandlerType::Sound: return &info.audio;
        case HandlerType::Subpicture: return &info.subpicture;
        case HandlerType::Subtitle: return &info.subtitle;
        case HandlerType::Text: return &info.text;
        // Such a track belongs to no group, though trackCount includes it.
        default: return nullptr;
    }
}

}  // namespace

uint32_t TrackInfo::LargestSampleSize() const {
    if (statedLargestSample) return *statedLargestSample;
    return track ? TrackGetLargestSampleSize(*track) : 0;
}

Status ContainerGetMovieInfo(const ContainerFile& file, MovieInfo& info) {
    info = {};
    const MovieHeader* movie = MovieGetBox<BoxId::Mvhd>(file.root);
    if (!movie) return Status::NotFound;

    info = {.movie = &file.root,
            .timeScale = movie->timeScale,
            .duration = movie->duration,
            .kind = file.kind,
            .trackCount = ContainerGetTrackCount(file.root)};
    if (file.root.ftyp && file.root.ftyp->majorBrand == "MSNV"_4cc) info.flags |= MovieInfo::kPortableBrand;
    if (MovieGetBox<BoxId::Vxrm>(file.root)) info.flags |= MovieInfo::kHasVxrm;
    if (file.Has(ContainerFlag::kFourByteLengths)) info.flags |= MovieInfo::kFourByteLengths;

    for (const auto& track : ContainerTracks(file.root)) {
        // On this failure info keeps the movie's fields and the groups counted so far.
        if (!track->tkhd) return Status::NotFound;
        MovieInfo::TrackGroup* group = GroupOf(info, TrackGetHandlerType(*track));
        // The ID is taken while the count is still 0, so it stays that of the group's first track
        // in file order.
        if (group && group->count++ == 0) group->firstTrackId = track->tkhd->trackId;
        if (group == &info.video && Below(TrackGetSampleEntry(*track), &SampleEntry::compatibility)) {
            info.flags |= MovieInfo::kHasCompatibilityBox;
        }
    }
    return Status::Ok;
}

Status ContainerGetTrackInfo(const ContainerFile& file, uint32_t trackId, TrackInfo& info) {
    const Track* track = ContainerFindTrack(file.root, trackId);
    if (track) return DescribeTrack(file, *track, info);
    info = {};
    return Status::NotFound;
}

Status TrackIterator::Next(TrackInfo& info) {
    while (const Track* track = ContainerGetTrack(m_file.root, m_nextIndex)) {
        // Moved on before the description, so a track that fails isn't met again and the caller
        // can go on to the next one.
        ++m_nextIndex;
        if (!m_filter || *m_filter == TrackGetHandlerType(*track)) return DescribeTrack(m_file, *track, info);
    }
    return Status::End;
}

std::vector<TrackInfo> ContainerGetTracks(const ContainerFile& file, HandlerType type) {
    std::vector<TrackInfo> tracks;
    TrackIterator iterator(file, type);
    TrackInfo info;
    // Stops at End alone: a track that can't be described is left out without hiding those after
    // it.
    for (Status status = iterator.Next(info); status != Status::End; status = iterator.Next(info)) {
        if (!Failed(status)) tracks.push_back(info);
    }
    return tracks;
}

}  // namespace KvMetaData::Mp4
