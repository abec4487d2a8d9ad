// Sizes, positions and times of a track's samples. Samples count from 0, chunks from 1, times in the track's scale.
#pragma once

#include <cstdint>
#include <optional>

#include "mp4tags/lib4pm/Track.h"

namespace KvMetaData::lib4pm {

struct track_summary {
    uint32_t sample_rate;
    uint32_t channels;
    uint32_t bit_rate;
    uint32_t sample_size;
    int32_t time_scale;
    uint32_t sample_count;
    uint32_t max_bit_rate;
    uint32_t encoder_delay;
    uint32_t width;
    uint32_t height;
    uint64_t duration;
};

track_summary get_track_summary(const track_info& track);
void check_time_scale(const track_info& track);

uint64_t total_sample_bytes(const track_info& track);
uint32_t sample_size(const track_info& track, uint32_t sample);

/// The size of the samples from `first` up to, but without, `last`.
uint64_t bytes_between_samples(const track_info& track, uint32_t first, uint32_t last);

uint32_t sample_duration(const track_info& track, uint32_t sample);
uint64_t sample_to_time(const track_info& track, uint32_t sample);
uint32_t time_to_sample(const track_info& track, uint64_t time, uint32_t& remainder);
uint32_t composition_offset_of(const track_info& track, uint32_t sample);

/// Only AAC tracks have one.
uint32_t encoder_delay(const track_info& track);

/// A sync sample is its own nearest; before the first and behind the last one, that one is returned.
uint32_t nearest_sync_sample(const track_info& track, uint32_t sample, bool roundUp);

/// Where `locate_chunk` stopped; it resumes there for a later sample.
struct chunk_position {
    size_t entry = 0;
    uint32_t samples_before_entry = 0;
    uint32_t chunk = 0;
    uint32_t first_sample = 0;
};

void locate_chunk(const track_info& track, uint32_t sample, chunk_position& position);
uint64_t chunk_offset(const track_info& track, uint32_t chunk);
uint64_t sample_offset(const track_info& track, uint32_t sample);

/// Returns the sample's size.
uint32_t read_sample(const track_info& track, uint32_t sample, file_reader& file, MutableBytes buffer);

/// A sample's place in a run-length table.
struct run_position {
    size_t entry;
    uint32_t index;
};

/// Walks the samples at one step each.
struct sample_iterator {
    uint32_t sample = 0;
    size_t track_index = 0;
    std::optional<run_position> composition;
    std::optional<run_position> timing;
    uint64_t decode_time = 0;
    uint64_t offset_in_chunk = 0;
    chunk_position chunk;
};

struct sample_info {
    uint32_t duration;
    uint64_t presentation_time;
    uint32_t composition_offset;
    int32_t time_scale;
    uint64_t offset;
    uint32_t size;
};

void iterator_seek(const track_info& track, sample_iterator& iterator, uint32_t sample);

/// False, with nothing changed, on the last sample.
bool iterator_next(const track_info& track, sample_iterator& iterator);
uint64_t iterator_offset(const track_info& track, const sample_iterator& iterator);
sample_info iterator_get_info(const track_info& track, const sample_iterator& iterator);

}  // namespace KvMetaData::lib4pm
