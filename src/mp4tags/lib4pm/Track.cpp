/*
 * Fills a `track_info` by descending through a track box: `trak_handler` picks the children,
 * `mdia_handler` goes on to the sample table box, and `stbl_handler` gives each table to its
 * reader. The handlers share the one track, whose kind decides whether later tables are read, so
 * the order of the boxes matters. Readers take their `payload_reader` by value, so each starts at
 * the front of its payload and does not move the caller's. The movie header is read on its own,
 * with the same helpers.
 */
#include "mp4tags/lib4pm/Track.h"

namespace KvMetaData::lib4pm {
namespace {

// Rate, volume, reserved bytes, matrix and pre-defined words.
constexpr size_t kMoviePresentationSize = 4 + 2 + 10 + 9 * 4 + 6 * 4;
constexpr size_t kLanguageAndQualitySize = 4;

uint64_t ReadTime(payload_reader& in, bool wide) {
    return wide ? read_u64_be(in) : read_u32_be(in);
}

// Passes 8 bytes, or 16 with wide times.
void PassCreationAndModification(payload_reader& in, bool wide) {
    ReadTime(in, wide);
    ReadTime(in, wide);
}

/// Passes what the movie and track headers start with, and tells whether times have 64 bits.
bool PassHeaderStart(payload_reader& in) {
    const uint8_t version = read_version(in);
    if (version > 1) throw exception("unknown mvhd version");
    PassCreationAndModification(in, version == 1);
    return version == 1;
}

// The version is read only to get past it to the count.
uint32_t ReadEntryCount(payload_reader& in) {
    read_version(in);
    return read_u32_be(in);
}

void read_mdhd(track_info& track, payload_reader in) {
    const bool wide = read_version(in) == 1;
    PassCreationAndModification(in, wide);
    track.time_scale = static_cast<int32_t>(read_u32_be(in));
    track.duration = ReadTime(in, wide);
    // All ones in 32 bits mean an unknown duration. The 64-bit form needs no such step, since its
    // all ones already equal `kUnknownDuration`.
    if (!wide && track.duration == UINT32_MAX) track.duration = kUnknownDuration;
    // The values are not used, but taking them makes a box that ends too early fail.
    in.take(kLanguageAndQualitySize);
}

void read_dpnd(track_info& track, payload_reader in) {
    track.depends_on = read_u32_be(in);
}

void read_stsz(track_info& track, payload_reader in) {
    read_version(in);
    track.constant_sample_size = read_u32_be(in);
    const uint32_t count = read_u32_be(in);
    // A nonzero constant size applies to all samples and no table follows it, so `sample_sizes`
    // stays empty.
    if (track.constant_sample_size == 0) track.sample_sizes = read_u32_be_array(in, count);
}

void read_stts(track_info& track, payload_reader in) {
    // `sample_count` is a running sum, which a second table would inflate. The pairs (3, 1024) and
    // (2, 512) add up to 5 samples.
    if (!track.time_to_sample.empty()) throw exception("duplicate stts data");
    track.time_to_sample = read_u32_pairs(in, ReadEntryCount(in));
    for (size_t i = 0; i < pair_count(track.time_to_sample); ++i)
        track.sample_count += track.time_to_sample.u32_at(2 * i);
}

void read_ctts(track_info& track, payload_reader in) {
    if (!track.composition_offsets.empty()) throw exception("duplicate ctts data");
    track.composition_offsets = read_u32_pairs(in, ReadEntryCount(in));
}

void read_stss(track_info& track, payload_reader in) {
    track.sync_samples = read_u32_be_array(in, ReadEntryCount(in));
    // Starting from 0 makes one comparison enforce both rules: numbers begin at 1 and strictly
    // rise. 1, 31, 61 passes; a leading 0 or a repeated 31 throws.
    uint64_t previous = 0;
    for (size_t i = 0; i < track.sync_samples.size(); ++i) {
        const uint64_t sample = track.sync_samples.at(i);
        if (sample <= previous) throw exception("invalid stss data");
        previous = sample;
    }
}

void read_stco(track_info& track, payload_reader in, bool wide) {
    const uint32_t count = ReadEntryCount(in);
    track.chunk_offsets = wide ? read_u64_be_array(in, count) : read_u32_be_array(in, count);
}

void read_stsc(track_info& track, payload_reader in) {
    track.sample_to_chunk = read_u32_triples(in, ReadEntryCount(in));
}

/// Compact sample sizes (`stz2`) are not supported: such a track has none.
void stbl_handler(track_info& track, uint32_t options, const atom& box) {
    // While the kind is unknown, tables are read whatever the options say, since they may come
    // before the sample description. Once it is known, the tables of an unwanted track are
    // skipped.
    if (track.kind != track_kind::unknown && !wants_sample_tables(options, track.kind)) return;
    // Each reader below gets a copy of this one, still at the start of the payload.
    const payload_reader in(box.payload);
    const bool tables = (options & kReadSampleTables) != 0;

    if (box.type == "stsd"_box) read_stsd(track, options, box.payload);
    if (box.type == "stts"_box) read_stts(track, in);
    if (box.type == "stsz"_box) read_stsz(track, in);
    // An audio track's composition offsets hold its encoder delay.
    if (box.type == "ctts"_box && (tables || !is_video(track.kind))) read_ctts(track, in);
    // Sample description, times and sizes are read even without this option; sync samples and
    // chunk tables are not.
    if (!tables) return;
    if (box.type == "stss"_box) read_stss(track, in);
    if (box.type == "stsc"_box) read_stsc(track, in);
    if (box.type == "stco"_box || box.type == "co64"_box) read_stco(track, in, box.type == "co64"_box);
}

void mdia_handler(track_info& track, uint32_t options, const atom& box) {
    if (box.type == "mdhd"_box) read_mdhd(track, payload_reader(box.payload));
    if (box.type != "minf"_box) return;
    walk_atoms_at(box.payload, {"stbl"_box}, [&](const atom& stbl) {
        walk_child_atoms(stbl.payload, [&](const atom& table) { stbl_handler(track, options, table); });
    });
}

void trak_handler(track_info& track, uint32_t options, const atom& box) {
    switch (box.type) {
        case "tkhd"_box: track.track_id = read_tkhd(payload_reader(box.payload)); break;
        case "tref"_box:
            walk_atoms_at(box.payload, {"dpnd"_box},
                          [&](const atom& dpnd) { read_dpnd(track, payload_reader(dpnd.payload)); });
            break;
        case "mdia"_box:
            walk_child_atoms(box.payload, [&](const atom& child) { mdia_handler(track, options, child); });
            break;
        default: break;
    }
}

}  // namespace

bool is_audio(track_kind kind) {
    return kind == track_kind::aac || kind == track_kind::alac || kind == track_kind::amr ||
           kind == track_kind::amr_wide_band;
}

bool is_video(track_kind kind) {
    return kind == track_kind::mpeg4_video || kind == track_kind::avc;
}

// False for a kind that is neither audio nor video, even with every option set.
bool wants_sample_tables(uint32_t options, track_kind kind) {
    return (is_audio(kind) && (options & kReadAudioTracks)) || (is_video(kind) && (options & kReadVideoTracks));
}

movie_header read_mvhd(payload_reader in) {
    const bool wide = PassHeaderStart(in);
    // Braced initializers are evaluated in order, so the time scale is read before the duration,
    // as they lie in the box.
    movie_header header{.time_scale = read_u32_be(in), .duration = ReadTime(in, wide)};
    // Passes 76 bytes to reach the next track ID.
    in.take(kMoviePresentationSize);
    header.next_track_id = read_u32_be(in);
    return header;
}

uint32_t read_tkhd(payload_reader in) {
    PassHeaderStart(in);
    return read_u32_be(in);
}

track_info read_track(Bytes payload, uint32_t options) {
    track_info track;
    walk_child_atoms(payload, [&](const atom& child) { trak_handler(track, options, child); });
    return track;
}

void walk_counted_entries(Bytes payload, const std::function<void(const atom&)>& on_entry) {
    payload_reader in(payload);
    // The stored count rules the loop, not the bytes left: 0 visits nothing, and bytes behind the
    // last counted entry are ignored.
    for (uint32_t left = ReadEntryCount(in); left > 0; --left) on_entry(read_atom(in));
}

}  // namespace KvMetaData::lib4pm
