// An opened MP4 file: its tags, pictures, chapters and tracks, and the ways to write it back.
#pragma once

#include <optional>
#include <vector>

#include "mp4tags/lib4pm/MovieRebuild.h"
#include "mp4tags/lib4pm/Placement.h"
#include "mp4tags/lib4pm/Samples.h"

namespace KvMetaData::lib4pm {

/// Chapter starts and durations count in units of 100 ns.
constexpr uint64_t kUnitsPerSecond = 10'000'000;

uint64_t to_100ns(uint64_t value, uint32_t scale);

/// In samples.
struct gapless_info {
    uint64_t delay;
    uint64_t end;
};

/// Parses the text of the item "ITUNSMPB".
std::optional<gapless_info> parse_gapless_info(std::string_view text);

/// A chapter shows the file's tags with its own entries on top; it holds no copy of them.
struct chapter {
    entry_map entries;
    uint64_t start = 0;
    bool inherits_tags = true;  // false once a caller has given it a complete set
};

/// Gives a chapter a value that is not empty, unless it has or inherits the field.
void supply_chapter_field(entry_map& own, const entry_map& inherited, std::string_view name, const std::string& value);

/// A copy is cheap, as it shares the movie box and the pictures. Indices are checked.
class mp4_file {
public:
    /// Reads from the reader's position, which must be the start of the file. A caller that has loaded the movie box
    /// already, and keeps it for as long as this object lives, saves a second reading.
    void open(file_reader& reader, bool seekable, uint32_t options, placed_payload loadedMovie = {});

    /// The `write_option`s that this file's tags call for.
    uint32_t get_capabilities() const;
    bool can_store_as_item_list() const;
    bool is_fragmented() const { return m_movie->fragmented; }
    bool has_maker_covers() const { return m_movie->maker.content && !m_movie->maker.content->covers.empty(); }
    /// False when the brand asks for the msmeta box alone, which holds a few fields and no pictures.
    bool writes_user_data() const { return m_brand != brand_family::msnv || m_movie->has_user_data; }

    const entry_map& get_global_tags() const { return m_tags; }
    void set_global_tags(entry_map tags) { m_tags = std::move(tags); }
    const cover_list& covers() const { return m_covers; }
    cover_list& covers() { return m_covers; }
    const qrt::shared_bytes& get_xmp_packet() const { return m_xmp; }
    void set_xmp_packet(Bytes packet) { m_xmp = qrt::shared_bytes(ToVector(packet)); }

    size_t get_chapter_count() const { return m_chapters.size(); }
    const chapter& get_chapter(size_t index) const { return checked_at(m_chapters, index); }
    entry_map get_chapter_tags(size_t index) const;
    uint64_t get_chapter_start(size_t index) const { return get_chapter(index).start; }
    uint64_t get_chapter_end(size_t index) const;
    double get_chapter_start_seconds(size_t index) const;
    double get_chapter_end_seconds(size_t index) const;
    const index_map& get_index_map() const { return m_index; }

    void set_chapter_count(size_t count);
    /// When a chapter was given a complete set, a save takes what all chapters have in common as the file's tags.
    void set_chapter_tags(size_t index, entry_map tags);
    /// Changes one of the chapter's own entries; null removes it.
    void set_chapter_entry(size_t index, std::string_view name, const meta_entry* entry);
    void set_chapter_start(size_t index, uint64_t start);
    void set_chapter_start_seconds(size_t index, double seconds);
    void set_index_map_entry(size_t index, index_record record);

    size_t get_track_count() const { return m_movie->tracks.size(); }
    const track_info& get_track(size_t track) const { return checked_at(m_movie->tracks, track); }
    track_kind get_track_kind(size_t track) const { return get_track(track).kind; }
    Bytes get_track_decoder_config(size_t track) const { return get_track(track).decoder_config; }
    track_summary get_track_info(size_t track) const { return get_track_summary(get_track(track)); }
    uint32_t get_track_object_type(size_t track) const { return get_track(track).object_type; }
    uint32_t get_track_id(size_t track) const { return get_track(track).track_id; }
    uint32_t get_track_dependency(size_t track) const { return get_track(track).depends_on; }
    uint32_t get_track_stream_priority(size_t track) const { return get_track(track).stream_priority; }
    uint32_t get_track_start_offset(size_t track) const { return encoder_delay(get_track(track)); }

    uint32_t get_frame_composition_offset(size_t track, uint32_t frame) const;
    uint32_t get_frame_duration(size_t track, uint32_t frame) const { return sample_duration(get_track(track), frame); }
    uint64_t get_frame_time(size_t track, uint32_t frame) const { return sample_to_time(get_track(track), frame); }
    uint32_t get_frame_size(size_t track, uint32_t frame) const { return sample_size(get_track(track), frame); }
    uint64_t get_frame_offset(size_t track, uint32_t frame) const { return sample_offset(get_track(track), frame); }
    uint32_t find_frame_for_time(size_t track, uint64_t time, uint32_t& remainder) const;
    uint32_t find_sync_frame(size_t track, uint32_t frame, bool forward) const;
    uint32_t read_frame(size_t track, uint32_t frame, file_reader& file, MutableBytes buffer) const;

    sample_iterator start_frame_iterator(size_t track) const;
    void seek_frame_iterator(sample_iterator& iterator, uint32_t frame) const;
    bool advance_frame_iterator(sample_iterator& iterator) const;
    /// Steps where it can, and seeks otherwise.
    void move_frame_iterator(sample_iterator& iterator, uint32_t frame) const;
    sample_info describe_frame_at_iterator(const sample_iterator& iterator) const;

    /// The writers leave the object describing the file that they wrote. `mask` holds `write_option`s.
    /// This one moves no media data and leaves the movie box last, where a fragmented file cannot have it.
    void write_in_place(file_reader_writer& file, uint32_t mask);
    /// Leaves the movie box before the media data. When the server was asked for a file, that is the new file.
    void rewrite_file(file_reader_writer& source, temporary_file_server& server, uint32_t mask);
    /// As `rewrite_file`, with the movie box as it is and without an XMP box.
    void relocate_movie(file_reader_writer& source, temporary_file_server& server);

private:
    void Mp4LocateMovie(file_reader& reader, bool seekable, uint32_t options, placed_payload loadedMovie);
    void finish_open();
    void build_chapters();

    movie_update prepare_tag_sources(uint32_t mask) const;
    entry_map compute_common_tags() const;
    std::vector<chapter_segment> build_segments(const entry_map& fileTags) const;
    std::vector<chapter_entry> build_chapter_list() const;
    /// Whether the host changed the file's title, which the one chapter that stands for the whole file bears.
    bool whole_file_title_changed() const;
    movie_replacement build_replacement(uint32_t mask) const;
    void adopt(movie_replacement written);

    qrt::counted_ref<const movie_box> m_movie = qrt::make_rc_container<const movie_box>();
    movie_position m_position;
    brand_family m_brand = brand_family::other;
    uint64_t m_duration = 0;

    entry_map m_tags;
    cover_list m_covers;
    qrt::shared_bytes m_xmp;
    index_map m_index;
    std::vector<chapter> m_chapters;
    bool m_chaptersListed = false;    // they came from `chpl` rather than standing for the whole file
    bool m_titleFollowsFile = false;  // the one chapter bears the file's title
    bool m_chaptersChanged = false;
};

}  // namespace KvMetaData::lib4pm
