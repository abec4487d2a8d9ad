#include "mp4tags/lib4pm/Samples.h"

#include <algorithm>

namespace KvMetaData::lib4pm {
namespace {

constexpr size_t kChunkRunFields = 3;

std::optional<run_position> FindRun(const be_array& runs, uint32_t sample) {
    for (size_t entry = 0; entry < pair_count(runs); ++entry) {
        const uint32_t count = pair_at(runs, entry).count;
        if (sample < count) return run_position{.entry = entry, .index = sample};
        sample -= count;
    }
    return std::nullopt;
}

void AdvanceRun(const be_array& runs, std::optional<run_position>& position) {
    if (!position) return;
    ++position->index;
    while (position->index >= pair_at(runs, position->entry).count) {
        position->index = 0;
        if (++position->entry == pair_count(runs)) return position.reset();
    }
}

uint32_t ValueAt(const be_array& runs, const std::optional<run_position>& position) {
    return position ? pair_at(runs, position->entry).value : 0;
}

uint64_t TimeAt(const be_array& runs, run_position position) {
    uint64_t time = uint64_t{position.index} * ValueAt(runs, position);
    for (size_t entry = 0; entry < position.entry; ++entry) {
        const sample_run run = pair_at(runs, entry);
        time += uint64_t{run.count} * run.value;
    }
    return time;
}

uint64_t Sum(const be_array& table, size_t first, size_t end) {
    uint64_t sum = 0;
    for (size_t i = first; i < end; ++i) sum += table.at(i);
    return sum;
}

uint32_t BitRate(const track_info& track) {
    if (track.duration == 0 || track.duration == kUnknownDuration) return track.average_bit_rate;
    return static_cast<uint32_t>(total_sample_bytes(track) * static_cast<uint32_t>(track.time_scale) * 8 /
                                 track.duration);
}

}  // namespace

track_summary get_track_summary(const track_info& track) {
    return {.sample_rate = track.sample_rate,
            .channels = track.channels,
            .bit_rate = BitRate(track),
            .sample_size = track.sample_size,
            .time_scale = track.time_scale,
            .sample_count = track.sample_count,
            .max_bit_rate = track.max_bit_rate,
            .encoder_delay = encoder_delay(track),
            .width = track.width,
            .height = track.height,
            .duration = track.duration};
}

void check_time_scale(const track_info& track) {
    if (track.time_scale <= 0) throw exception("Invalid track time scale");
}

uint64_t total_sample_bytes(const track_info& track) {
    if (track.constant_sample_size != 0) return uint64_t{track.constant_sample_size} * track.sample_count;
    return Sum(track.sample_sizes, 0, track.sample_sizes.size());
}

uint32_t sample_size(const track_info& track, uint32_t sample) {
    return track.constant_sample_size != 0 ? track.constant_sample_size : track.sample_sizes.u32_at(sample);
}

uint64_t bytes_between_samples(const track_info& track, uint32_t first, uint32_t last) {
    if (track.constant_sample_size != 0) return uint64_t{last - first} * track.constant_sample_size;
    if (last >= track.sample_sizes.size()) throw exception_out_of_range();
    return Sum(track.sample_sizes, first, last);
}

uint32_t sample_duration(const track_info& track, uint32_t sample) {
    const auto position = FindRun(track.time_to_sample, sample);
    if (!position) throw exception("frame index out of range");
    return ValueAt(track.time_to_sample, position);
}

uint64_t sample_to_time(const track_info& track, uint32_t sample) {
    const auto position = FindRun(track.time_to_sample, sample);
    if (!position) throw exception_out_of_range();
    return TimeAt(track.time_to_sample, *position);
}

uint32_t time_to_sample(const track_info& track, uint64_t time, uint32_t& remainder) {
    uint32_t samplesBefore = 0;
    for (size_t entry = 0; entry < pair_count(track.time_to_sample); ++entry) {
        const sample_run run = pair_at(track.time_to_sample, entry);
        const uint64_t length = uint64_t{run.count} * run.value;
        if (time < length) {
            remainder = static_cast<uint32_t>(time % run.value);
            return samplesBefore + static_cast<uint32_t>(time / run.value);
        }
        time -= length;
        samplesBefore += run.count;
    }
    throw exception_out_of_range();
}

uint32_t composition_offset_of(const track_info& track, uint32_t sample) {
    return ValueAt(track.composition_offsets, FindRun(track.composition_offsets, sample));
}

uint32_t encoder_delay(const track_info& track) {
    if (track.kind != track_kind::aac) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(composition_offset_of(track, 0), track.duration));
}

uint32_t nearest_sync_sample(const track_info& track, uint32_t sample, bool roundUp) {
    if (track.sync_samples.empty()) return sample;
    const auto syncAt = [&](size_t index) { return track.sync_samples.u32_at(index) - 1; };
    size_t low = 0;
    size_t high = track.sync_samples.size() - 1;
    if (sample <= syncAt(low)) return syncAt(low);
    if (sample >= syncAt(high)) return syncAt(high);
    while (low + 1 < high) {
        const size_t middle = (low + high) / 2;
        if (syncAt(middle) == sample) return sample;
        (syncAt(middle) > sample ? high : low) = middle;
    }
    return syncAt(roundUp ? high : low);
}

void locate_chunk(const track_info& track, uint32_t sample, chunk_position& position) {
    const be_array& runs = track.sample_to_chunk;
    const auto firstChunkOf = [&](size_t entry) { return runs.u32_at(entry * kChunkRunFields); };
    const auto samplesPerChunkOf = [&](size_t entry) { return runs.u32_at(entry * kChunkRunFields + 1); };

    uint32_t firstChunk = position.entry == 0 ? 1 : firstChunkOf(position.entry - 1);
    uint32_t samplesPerChunk = position.entry == 0 ? 0 : samplesPerChunkOf(position.entry - 1);
    for (; position.entry < runs.size() / kChunkRunFields; ++position.entry) {
        const uint64_t span = uint64_t{firstChunkOf(position.entry) - firstChunk} * samplesPerChunk;
        if (sample < position.samples_before_entry + span) break;
        position.samples_before_entry += static_cast<uint32_t>(span);
        firstChunk = firstChunkOf(position.entry);
        samplesPerChunk = samplesPerChunkOf(position.entry);
    }
    position.chunk = samplesPerChunk == 0 ? 1 : (sample - position.samples_before_entry) / samplesPerChunk + firstChunk;
    position.first_sample = (position.chunk - firstChunk) * samplesPerChunk + position.samples_before_entry;
}

uint64_t chunk_offset(const track_info& track, uint32_t chunk) {
    if (track.chunk_offsets.empty()) return kBoxHeaderSize;
    if (chunk == 0) throw exception_out_of_range();
    return track.chunk_offsets.at(std::min<size_t>(chunk, track.chunk_offsets.size()) - 1);
}

uint64_t sample_offset(const track_info& track, uint32_t sample) {
    chunk_position position;
    locate_chunk(track, sample, position);
    return chunk_offset(track, position.chunk) + bytes_between_samples(track, position.first_sample, sample);
}

uint32_t read_sample(const track_info& track, uint32_t sample, file_reader& file, MutableBytes buffer) {
    const uint32_t size = sample_size(track, sample);
    if (buffer.size() < size) throw exception("passed buffer too small");
    file.seek(sample_offset(track, sample));
    if (file.read(buffer.first(size)) < size) throw exception("frame data incomplete");
    return size;
}

void iterator_seek(const track_info& track, sample_iterator& iterator, uint32_t sample) {
    iterator.sample = sample;
    iterator.composition = FindRun(track.composition_offsets, sample);
    iterator.timing = FindRun(track.time_to_sample, sample);
    iterator.decode_time = iterator.timing ? TimeAt(track.time_to_sample, *iterator.timing) : 0;
    iterator.chunk = {};
    locate_chunk(track, sample, iterator.chunk);
    iterator.offset_in_chunk = bytes_between_samples(track, iterator.chunk.first_sample, sample);
}

bool iterator_next(const track_info& track, sample_iterator& iterator) {
    if (uint64_t{iterator.sample} + 1 >= track.sample_count) return false;
    const uint32_t previous = iterator.sample++;
    iterator.decode_time += ValueAt(track.time_to_sample, iterator.timing);
    AdvanceRun(track.time_to_sample, iterator.timing);
    AdvanceRun(track.composition_offsets, iterator.composition);

    const uint32_t oldFirstSample = iterator.chunk.first_sample;
    locate_chunk(track, iterator.sample, iterator.chunk);
    iterator.offset_in_chunk = iterator.chunk.first_sample == oldFirstSample
                                   ? iterator.offset_in_chunk + sample_size(track, previous)
                                   : bytes_between_samples(track, iterator.chunk.first_sample, iterator.sample);
    return true;
}

uint64_t iterator_offset(const track_info& track, const sample_iterator& iterator) {
    return chunk_offset(track, iterator.chunk.chunk) + iterator.offset_in_chunk;
}

sample_info iterator_get_info(const track_info& track, const sample_iterator& iterator) {
    const uint32_t compositionOffset = ValueAt(track.composition_offsets, iterator.composition);
    return {.duration = ValueAt(track.time_to_sample, iterator.timing),
            .presentation_time = iterator.timing ? iterator.decode_time + compositionOffset : 0,
            .composition_offset = compositionOffset,
            .time_scale = track.time_scale,
            .offset = iterator_offset(track, iterator),
            .size = sample_size(track, iterator.sample)};
}

}  // namespace KvMetaData::lib4pm
