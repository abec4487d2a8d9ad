// What the tag library knows of a track, and the readers of the boxes that tell it.
#pragma once

#include <cstdint>
#include <string>

#include "mp4tags/lib4pm/Box.h"

namespace KvMetaData::lib4pm {

/// What an open loads.
enum read_option : uint32_t {
    kReadSampleTables = 0x01,
    kReadTags = 0x02,
    kReadCoverArt = 0x08,
    kReadAudioTracks = 0x10,
    kReadVideoTracks = 0x20,
    kReadEverything = 0xFFFFFFFF
};

enum class track_kind : uint32_t {
    unknown = 0,  // until the sample description is read
    other = 1,
    aac = 2,
    alac = 3,
    mpeg4_video = 4,
    avc = 5,
    amr = 7,
    amr_wide_band = 8
};

bool is_audio(track_kind kind);
bool is_video(track_kind kind);
bool wants_sample_tables(uint32_t options, track_kind kind);

constexpr uint64_t kUnknownDuration = ~uint64_t{0};

/// The tables point into the movie box, which must outlive the track.
struct track_info {
    track_kind kind = track_kind::unknown;
    uint32_t track_id = 0;
    uint32_t depends_on = 0;
    int32_t time_scale = 0;
    uint64_t duration = 0;

    uint32_t channels = 0;
    uint32_t sample_size = 0;
    uint32_t sample_rate = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string compressor_name;

    uint32_t object_type = 0;
    uint8_t stream_priority = 0;
    uint32_t max_bit_rate = 0;
    uint32_t average_bit_rate = 0;
    ByteVector decoder_config;

    uint32_t sample_count = 0;
    uint32_t constant_sample_size = 0;
    be_array sample_sizes;
    be_array time_to_sample;       // count, delta
    be_array composition_offsets;  // count, offset
    be_array sample_to_chunk;      // first chunk, samples per chunk, description
    be_array chunk_offsets;
    be_array sync_samples;  // counted from 1, as in the file
};

struct sample_run {
    uint32_t count;
    uint32_t value;
};

inline size_t pair_count(const be_array& table) {
    return table.size() / 2;
}

inline sample_run pair_at(const be_array& table, size_t index) {
    return {.count = table.u32_at(2 * index), .value = table.u32_at(2 * index + 1)};
}

struct movie_header {
    uint32_t time_scale = 0;
    uint64_t duration = 0;
    uint32_t next_track_id = 0;
};

movie_header read_mvhd(payload_reader in);
uint32_t read_tkhd(payload_reader in);  // the track ID

/// Reads the payload of a `trak` box.
track_info read_track(Bytes payload, uint32_t options);

void read_stsd(track_info& track, uint32_t options, Bytes payload);

/// Visits the entries of an `stsd` or `dref` box.
void walk_counted_entries(Bytes payload, const std::function<void(const atom&)>& on_entry);

}  // namespace KvMetaData::lib4pm
