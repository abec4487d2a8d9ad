/*
 * Walks a track's samples with a cursor that holds the next sample's number, its file offset and a
 * place in the run tables. TrackCursorSeek works this state out from the tables.
 * ContainerReadSample reads at the offset, and AdvancePast then moves all places on by one sample,
 * so reading in order needs no new search. Sample numbers in a cursor count from 1, and 0 marks
 * the end. ContainerBuildCursors has to come first, since seeking doesn't create a cursor.
 */
#include "mp4container/SampleReader.h"

namespace KvMetaData::Mp4 {
namespace {

// The decode time of a sample on the movie's time line, in the media's time scale.
uint64_t EditedDecodeTime(const Track& track, uint32_t movieTimeScale, uint32_t number) {
    uint64_t time = TrackGetBox<BoxId::Stts>(track)->GetDecodeTime(number);
    const EditList* edits = TrackGetBox<BoxId::Elst>(track);
    if (!edits) return time;

    const uint64_t delay =
        movieTimeScale == 0 ? 0 : RescaleTime(edits->InitialDelay(), movieTimeScale, track.mdia->mdhd->timeScale);
    const auto mediaStart = uint64_t(edits->MediaStart());
    // The media start comes off where the delay outweighs it: time 0, media start 100 and delay
    // 300 give 200, as the unsigned wrap undoes itself. Otherwise it comes off only from later
    // times, and only without composition offsets.
    if (mediaStart < delay || (mediaStart < time && !TrackGetBox<BoxId::Ctts>(track))) time -= mediaStart;
    return time + delay;
}

// The last run stands for the samples that a short table leaves out.
template <class Value>
RunPosition PositionOf(const RunTable<Value>& table, uint32_t number) {
    return table.FindSample(number).value_or(RunPosition{.entry = std::max<size_t>(table.entries.size(), 1) - 1});
}

template <class Value>
Value ValueAt(const RunTable<Value>* table, const RunPosition& position) {
    return table && position.entry < table->entries.size() ? table->entries[position.entry].value : 0;
}

template <class Value>
void Advance(const RunTable<Value>* table, RunPosition& position) {
    if (!table) return;
    ++position.index;
    // A loop, since a run may have a count of 0: with counts 2, 0 and 3, the step after the second
    // sample leads straight to the third run. The last run is never left, so it also serves
    // samples beyond the table.
    while (position.entry + 1 < table->entries.size() && position.index >= table->entries[position.entry].count) {
        position = {.entry = position.entry + 1};
    }
}

// False when the chunks have run out.
bool AdvanceInFile(const SampleTable& table, TrackCursor& cursor, uint32_t size) {
    SampleToChunkTable::Position& place = cursor.place;
    const auto& runs = table.stsc->entries;
    cursor.offset += size;
    if (++place.indexInChunk < runs[place.entry].samplesPerChunk) return true;

    place.indexInChunk = 0;
    if (++place.chunk >= table.stco->Count()) return false;
    cursor.offset = table.stco->At(place.chunk);
    // The cursor counts chunks from 0 and the table from 1, so a run with firstChunk 4 begins at
    // chunk 3.
    if (place.entry + 1 < runs.size() && place.chunk + 1 >= runs[place.entry + 1].firstChunk) ++place.entry;
    return true;
}

void AdvancePast(const SampleTable& table, TrackCursor& cursor, const SampleBuffer& sample) {
    const bool hasNext = cursor.nextSample < table.stsz->sampleCount && AdvanceInFile(table, cursor, sample.size);
    cursor.nextSample = hasNext ? cursor.nextSample + 1 : 0;
    cursor.decodeTime += sample.duration;
    Advance(table.stts.get(), cursor.time);
    Advance(table.ctts.get(), cursor.composition);
    // Moves on only past a sync sample, which keeps the index at the next one to come.
    cursor.syncIndex += sample.isSync;
}

bool IsAtSyncSample(const SyncSampleTable* table, const TrackCursor& cursor) {
    return !table ||
           (cursor.syncIndex < table->entries.size() && table->entries[cursor.syncIndex] == cursor.nextSample);
}

}  // namespace

Status ContainerReadSample(ContainerFile& file, uint32_t trackId, SampleBuffer& sample) {
    TrackCursor* cursor = ContainerFindCursor(file, trackId);
    if (!cursor) return Status::NotFound;
    if (cursor->nextSample == 0) return Status::End;

    // A nextSample other than 0 comes from TrackCursorSeek, which has checked these tables. They
    // must stay in place while the cursor is in use.
    const SampleTable& table = *TrackGetBox<BoxId::Stbl>(*ContainerFindTrack(file.root, trackId));
    const uint32_t size = table.stsz->GetSize(cursor->nextSample - 1);
    if (size > sample.buffer.size()) return Status::OutOfMemory;
    file.io.Seek(cursor->offset);
    if (const Status status = file.io.Read(sample.buffer.first(size)); Failed(status)) return status;

    sample = {.buffer = sample.buffer,
              .size = size,
              .index = cursor->nextSample - 1,
              .decodeTime = cursor->decodeTime,
              .duration = ValueAt(table.stts.get(), cursor->time),
              .descriptionIndex = table.stsc->entries[cursor->place.entry].descriptionIndex,
              .compositionOffset = ValueAt(table.ctts.get(), cursor->composition),
              .isSync = IsAtSyncSample(table.stss.get(), *cursor)};
    // Has to come last: the fields above describe the sample at the cursor, and this step uses the
    // size, duration and sync flag just stored.
    AdvancePast(table, *cursor, sample);
    return Status::Ok;
}

Status ContainerBuildCursors(ContainerFile& file) {
    for (const auto& track : ContainerTracks(file.root)) {
        Ensure(track->cursor);
        const Status status = TrackCursorSeek(file, *track, 1);
        if (Failed(status) && status != Status::End) return status;
    }
    return Status::Ok;
}

TrackCursor* ContainerFindCursor(const ContainerFile& file, uint32_t trackId) {
    return Below(ContainerFindTrack(file.root, trackId), &Track::cursor);
}

Status TrackCursorSeek(const ContainerFile& file, Track& track, uint32_t sampleNumber) {
    const MovieHeader* movie = MovieGetBox<BoxId::Mvhd>(file.root);
    const SampleTable* table = TrackGetBox<BoxId::Stbl>(track);
    if (!track.cursor || !movie || !table || !table->stts || !track.mdia->mdhd) return Status::NotFound;

    const uint32_t target = table->stss ? table->stss->NextSync(sampleNumber) : sampleNumber;
    // Tested before the tables' completeness, so that a track without samples gives End, which
    // ContainerBuildCursors accepts, and not NotFound.
    if (target == 0 || target > TrackGetSampleCount(track)) return Status::End;
    if (!table->IsComplete() || table->stsc->entries.empty()) return Status::NotFound;
    // The file offset is that of the chunk plus the sizes before the sample in it: in a chunk that
    // starts with sample 9, sample 11 adds those of samples 9 and 10.
    const auto place = table->stsc->FindSample(target);
    if (!place || place->chunk >= table->stco->Count()) return Status::End;

    *track.cursor = {
        .nextSample = target,
        .place = *place,
        .offset = table->stco->At(place->chunk) + table->stsz->SumOfSizes(place->firstSample - 1, place->indexInChunk),
        .decodeTime = EditedDecodeTime(track, movie->timeScale, target),
        .time = PositionOf(*table->stts, target),
        .composition = table->ctts ? PositionOf(*table->ctts, target) : RunPosition{},
        .syncIndex = table->stss ? table->stss->IndexOf(target) : 0};
    return Status::Ok;
}

// The time is looked up in 'stts' as it is, without the edit list, so it can differ from the
// decodeTime that a sample reports. Without the table, TrackCursorSeek answers NotFound whatever
// the number.
Status TrackCursorSeekToTime(const ContainerFile& file, Track& track, uint64_t mediaTime) {
    const SampleTimeTable* times = TrackGetBox<BoxId::Stts>(track);
    return TrackCursorSeek(file, track, times ? times->FindTime(mediaTime) : 1);
}

}  // namespace KvMetaData::Mp4
