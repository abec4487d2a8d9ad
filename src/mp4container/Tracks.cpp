/*
 * Finds, creates and removes the tracks of a movie, answers short questions about them and tidies
 * their sample tables. The lookups go through ContainerTracks, which is empty for a file without a
 * movie. ContainerCreateTrack picks the ID, has ContainerInsertTrack find the place, builds the
 * boxes through CreateMedia and CreateSampleTable, and then brings the movie's next ID up to date.
 * A track's ID lives in 'tkhd', and TrackGetId gives 0 without that box.
 */
#include "mp4container/Tracks.h"

#include "base/Numbers.h"
#include "base/Table.h"
#include "mp4container/BoxList.h"

namespace KvMetaData::Mp4 {
namespace {

struct HandlerDefaults {
    HandlerType type;
    std::string_view name;
    BoxId mediaHeader;
};

constexpr HandlerDefaults kOtherHandler = {HandlerType::Unknown, "Default Media Handler", BoxId::Nmhd};
constexpr HandlerDefaults kHandlerDefaults[] = {
    {HandlerType::Video, "Video Media Handler", BoxId::Vmhd},
    {HandlerType::Sound, "Sound Media Handler", BoxId::Smhd},
    {HandlerType::Hint, "Hint Media Handler", BoxId::Hmhd},
    {HandlerType::Subpicture, "Subpicture Media Handler", BoxId::Nmhd},
    {HandlerType::Subtitle, "Subtitle Media Handler", BoxId::Nmhd},
    {HandlerType::Interleaved, "Interleaved Media Handler", BoxId::Vmhd},
    {HandlerType::StreamingExtension, "Streaming Extension Media Handler", BoxId::Nmhd},
    {HandlerType::Text, "SubtitleHandler", BoxId::Nmhd},
};

// The unit in which a sound format is packed. In what PacketOf returns, bytes covers all channels:
// stereo 'ima4' gives 34 * 2 = 68 bytes for 64 frames.
struct SoundPacket {
    FourCC format;
    uint32_t bytes;  // of one channel, in the table
    uint32_t frames;
};

constexpr SoundPacket kSoundPackets[] = {
    {"ima4"_4cc, 34, 64}, {"MAC6"_4cc, 1, 6}, {"MAC3"_4cc, 2, 6}, {"alaw"_4cc, 1, 1},
    {"ulaw"_4cc, 1, 1},   {"raw "_4cc, 1, 1}, {"sowt"_4cc, 2, 1}, {"twos"_4cc, 2, 1},
    {"in24"_4cc, 3, 1},   {"in32"_4cc, 4, 1}, {"fl32"_4cc, 4, 1}, {"fl64"_4cc, 8, 1},
};

std::optional<SoundPacket> PacketOf(const SampleEntry& entry) {
    const SoundFields& sound = entry.sound;
    // The numbers of a version 1 entry win over the table. They cover all channels already, so
    // they aren't multiplied.
    if (sound.version == 1 && sound.samplesPerPacket != 0 && sound.bytesPerFrame != 0) {
        return SoundPacket{entry.format, sound.bytesPerFrame, sound.samplesPerPacket};
    }
    const SoundPacket* row = FindRow(kSoundPackets, &SoundPacket::format, entry.format);
    if (!row) return std::nullopt;
    return SoundPacket{entry.format, row->bytes * sound.channels, row->frames};
}

void CreateSampleTable(SampleTable& table, HandlerType type, uint32_t timeScale) {
    SampleDescription& description = Ensure(table.stsd);
    description.family = EntryFamilyOf(type);
    SampleEntry& entry = description.entries.emplace_back();
    // The time scale doubles as the sampling rate, so a sound track's setup has to give it in
    // hertz.
    if (type == HandlerType::Sound) entry.sound.samplingRate = SoundFields::FixedRate(timeScale);
    Ensure(table.stts);
    Ensure(table.stsc);
    Ensure(table.stsz);
    Ensure(table.stco);
    // Without this box every sample counts as a sync sample, so a visual track starts with an
    // empty one.
    if (IsVisual(type)) Ensure(table.stss);
}

void CreateMedia(MediaBox& media, HandlerType type, const TrackSetup& setup) {
    const HandlerDefaults* row = FindRow(kHandlerDefaults, &HandlerDefaults::type, type);
    const HandlerDefaults& defaults = row ? *row : kOtherHandler;

    Ensure(media.mdhd).timeScale = setup.timeScale;
    if (!setup.language.empty()) media.mdhd->language = PackedLanguage::From(setup.language);
    Ensure(media.hdlr) = {.type = type, .name = setup.handlerName.value_or(std::string(defaults.name))};

    MediaInformation& information = Ensure(media.minf);
    BoxCreateChild(information, ChildrenOf<MediaInformation>(), defaults.mediaHeader);
    Ensure(Ensure(information.dinf).dref).entries.emplace_back();
    CreateSampleTable(Ensure(information.stbl), type, setup.timeScale);
}

// Passes over tracks without 'tkhd', so looking for ID 0 doesn't find them.
auto FindById(std::span<const std::unique_ptr<Track>> tracks, uint32_t trackId) {
    return std::ranges::find_if(tracks,
                                [=](const auto& track) { return track->tkhd && track->tkhd->trackId == trackId; });
}

}  // namespace

std::span<const std::unique_ptr<Track>> ContainerTracks(const RootBox& root) {
    if (!root.moov) return {};
    return root.moov->tracks;
}

Track* ContainerFindTrack(const RootBox& root, uint32_t trackId) {
    const auto tracks = ContainerTracks(root);
    const auto found = FindById(tracks, trackId);
    return found == tracks.end() ? nullptr : found->get();
}

Track* ContainerGetTrack(const RootBox& root, size_t index) {
    return index < ContainerGetTrackCount(root) ? ContainerTracks(root)[index].get() : nullptr;
}

// An unknown ID gives 0 too, like the first track; ContainerFindTrack tells the two apart.
size_t ContainerGetTrackIndex(const RootBox& root, uint32_t trackId) {
    const auto tracks = ContainerTracks(root);
    const auto found = FindById(tracks, trackId);
    return found == tracks.end() ? 0 : size_t(found - tracks.begin());
}

size_t ContainerGetTrackCount(const RootBox& root) {
    return ContainerTracks(root).size();
}

// Among tracks 1, 2 and 5, a 3 goes before the 5. An ID of 0, or one that is taken, goes to the
// end. The new track has no 'tkhd' yet, so the caller has to store the ID. The other tracks keep
// their addresses, as the vector moves just the pointers.
Track& ContainerInsertTrack(Movie& movie, uint32_t trackId) {
    auto place = movie.tracks.end();
    if (trackId != 0) {
        place = std::ranges::find_if(movie.tracks, [=](const auto& track) { return TrackGetId(*track) >= trackId; });
        if (place != movie.tracks.end() && TrackGetId(**place) == trackId) place = movie.tracks.end();
    }
    return **movie.tracks.insert(place, std::make_unique<Track>());
}

// Compares addresses, not IDs. The track is destroyed, so the reference is dead afterwards.
void ContainerRemoveTrack(Movie& movie, const Track& track) {
    const auto found = std::ranges::find(movie.tracks, &track, &std::unique_ptr<Track>::get);
    if (found != movie.tracks.end()) movie.tracks.erase(found);
}

Track* ContainerCreateTrack(RootBox& root, HandlerType type, const TrackSetup& setup) {
    const MovieHeader* movie = MovieGetBox<BoxId::Mvhd>(root);
    if (!movie) return nullptr;
    const uint32_t trackId = setup.trackId != 0 ? setup.trackId : movie->nextTrackId;
    // Refused before anything changes, so the movie stays as it was.
    if (ContainerFindTrack(root, trackId)) return nullptr;

    // Gets the caller's ID and not the chosen one: 0 puts a track with an automatic ID at the end.
    Track& track = ContainerInsertTrack(*root.moov, setup.trackId);
    Ensure(track.tkhd).trackId = trackId;
    if (type == HandlerType::Sound) track.tkhd->volume = kFullVolume;
    if (setup.reference.type != ReferenceType::None) Ensure(track.tref) = setup.reference;
    CreateMedia(Ensure(track.mdia), type, setup);
    ContainerUpdateNextTrackId(root);
    return &track;
}

void ContainerUpdateNextTrackId(RootBox& root) {
    // Has 64 bits so that largest + 1 can't wrap to 0 after ID 4294967295. The next ID then stays
    // at that number, which ContainerCreateTrack refuses as taken.
    uint64_t largest = 0;
    for (const auto& track : ContainerTracks(root)) largest = std::max<uint64_t>(largest, TrackGetId(*track));
    if (MovieHeader* movie = MovieGetBox<BoxId::Mvhd>(root)) movie->nextTrackId = Saturate<uint32_t>(largest + 1);
}

uint32_t TrackGetId(const Track& track) {
    return track.tkhd ? track.tkhd->trackId : 0;
}

HandlerType TrackGetHandlerType(const Track& track) {
    const HandlerBox* handler = TrackGetBox<BoxId::Hdlr>(track);
    return handler ? handler->type : HandlerType::Unknown;
}

SampleEntry* TrackGetSampleEntry(const Track& track, size_t index) {
    SampleDescription* description = TrackGetBox<BoxId::Stsd>(track);
    return description && index < description->entries.size() ? &description->entries[index] : nullptr;
}

uint32_t TrackGetSampleCount(const Track& track) {
    const SampleSizeTable* sizes = TrackGetBox<BoxId::Stsz>(track);
    return sizes ? sizes->sampleCount : 0;
}

uint32_t TrackGetLargestSampleSize(const Track& track) {
    const SampleSizeTable* sizes = TrackGetBox<BoxId::Stsz>(track);
    return sizes ? sizes->MaxSize() : 0;
}

uint64_t TrackGetTotalBytes(const Track& track) {
    const SampleSizeTable* sizes = TrackGetBox<BoxId::Stsz>(track);
    return sizes ? sizes->SumOfSizes(0, sizes->sampleCount) : 0;
}

size_t TrackGetChunkCount(const Track& track) {
    const ChunkOffsetTable* offsets = TrackGetBox<BoxId::Stco>(track);
    return offsets ? offsets->Count() : 0;
}

Status HandlerSetName(Track& track, std::string_view name) {
    HandlerBox* handler = TrackGetBox<BoxId::Hdlr>(track);
    if (!handler) return Status::NotFound;
    handler->name = name;
    return Status::Ok;
}

// A single run shifts all samples alike, so neither their order nor their distances depend on it.
void CttsDropIfSingle(Track& track) {
    SampleTable* table = TrackGetBox<BoxId::Stbl>(track);
    if (table && table->ctts && table->ctts->entries.size() == 1) table->ctts.reset();
}

// A table that names all samples says the same as none, as IsAtSyncSample shows. An empty one goes
// as well, after which all samples count as sync samples.
void StssDropIfAllSync(Track& track) {
    SampleTable* table = TrackGetBox<BoxId::Stbl>(track);
    if (table && table->stss && IsOneOf(table->stss->entries.size(), 0, TrackGetSampleCount(track)))
        table->stss.reset();
}

// QuickTime can count a single sound frame as a sample of duration 1. This makes one sample of a
// chunk instead, rebuilding 'stts', 'stsz' and 'stsc' while the chunk offsets stay. Tables of
// another shape, and formats that PacketOf doesn't know, are left alone with Ok.
Status ExpandQuickTimeSoundTables(Track& track) {
    if (TrackGetHandlerType(track) != HandlerType::Sound) return Status::Ok;
    SampleTable* table = TrackGetBox<BoxId::Stbl>(track);
    if (!table || !table->IsComplete()) return Status::NotFound;
    if (table->stts->entries.size() != 1 || table->stts->entries.front().value != 1) return Status::Ok;
    const SampleEntry* entry = TrackGetSampleEntry(track);
    if (!entry) return Status::NotFound;
    const std::optional<SoundPacket> packet = PacketOf(*entry);
    if (!packet) return Status::Ok;

    *table->stts = {};
    *table->stsz = {};
    // The loop still needs the old runs, while the table already says one sample per chunk from
    // chunk 1 on.
    const auto runs = std::exchange(table->stsc->entries, {{1, 1, 1}});
    const auto chunkCount = int64_t(table->stco->Count());
    for (size_t i = 0; i < runs.size(); ++i) {
        const int64_t nextFirst = i + 1 < runs.size() ? runs[i + 1].firstChunk : chunkCount + 1;
        // The new sample count is the number of chunks done, so the total can't pass chunkCount.
        // With 5 chunks, runs that start at 1 and 4 cover 3 and 2. Runs out of order come out at 0
        // or below and are skipped.
        const int64_t chunks = std::min(nextFirst - runs[i].firstChunk, chunkCount - table->stsz->sampleCount);
        if (chunks <= 0) continue;
        // Multiplied before the division, in 64 bits: 2048 frames of stereo 'ima4' take 2048 * 68
        // / 64 = 2176 bytes.
        const uint64_t chunkSize = uint64_t(runs[i].samplesPerChunk) * packet->bytes / packet->frames;
        table->stts->Append(uint32_t(chunks), runs[i].samplesPerChunk);
        table->stsz->AddSamples(Saturate<uint32_t>(chunkSize), uint32_t(chunks));
    }
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
