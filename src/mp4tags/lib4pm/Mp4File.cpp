// The accessors of an opened file.
#include "mp4tags/lib4pm/Mp4File.h"

#include <stdexcept>

#include "base/Numbers.h"

namespace KvMetaData::lib4pm {

void supply_chapter_field(entry_map& own, const entry_map& inherited, std::string_view name, const std::string& value) {
    if (!value.empty() && !own.contains(name) && !inherited.contains(name)) add_field_value(own, name, value);
}

bool mp4_file::can_store_as_item_list() const {
    // The count is tested first, so chapter 0 exists when its tags are asked for. Those include
    // what it inherits from the file.
    return m_chapters.size() == 1 && all_fields_storable(get_chapter_tags(0)) && all_covers_front(m_covers);
}

uint32_t mp4_file::get_capabilities() const {
    uint32_t capabilities = kWriteItemList;
    // The maker's box is called for only when the item list cannot hold everything, for instance
    // with several chapters.
    if (!can_store_as_item_list()) capabilities |= kWriteMakerTags;
    if (m_brand == brand_family::msnv) capabilities |= kWriteMsmeta;
    if (m_brand == brand_family::three_gpp) capabilities |= kWrite3gpp;
    return capabilities;
}

entry_map mp4_file::get_chapter_tags(size_t index) const {
    entry_map tags = get_chapter(index).entries;
    // get_chapter has checked the index by now. The merge adds only what the chapter lacks, so its
    // own entries win.
    if (m_chapters[index].inherits_tags) merge_absent(tags, m_tags);
    return tags;
}

uint64_t mp4_file::get_chapter_end(size_t index) const {
    // Ends are not stored. With starts 0 and 50,000,000 and a duration of 120,000,000, the
    // chapters end at 50,000,000 and 120,000,000, that is at 5 and 12 seconds.
    return index + 1 < m_chapters.size() ? m_chapters[index + 1].start : m_duration;
}

double mp4_file::get_chapter_start_seconds(size_t index) const {
    return static_cast<double>(get_chapter_start(index)) / kUnitsPerSecond;
}

double mp4_file::get_chapter_end_seconds(size_t index) const {
    return static_cast<double>(get_chapter_end(index)) / kUnitsPerSecond;
}

void mp4_file::set_chapter_count(size_t count) {
    // Chapters added here are empty and inherit nothing; those that stay keep their entries. The
    // index goes because it needs one record per chapter.
    m_chapters.resize(count, {.inherits_tags = false});
    m_index.clear();
    m_chaptersChanged = true;
}

void mp4_file::set_chapter_tags(size_t index, entry_map tags) {
    chapter& changed = checked_at(m_chapters, index);
    changed.entries = std::move(tags);
    // Otherwise a field missing from the new set would show the file's value.
    changed.inherits_tags = false;
    m_chaptersChanged = true;
}

void mp4_file::set_chapter_entry(size_t index, std::string_view name, const meta_entry* entry) {
    entry_map& entries = checked_at(m_chapters, index).entries;
    if (entry)
        get_or_create(entries, name) = *entry;
    else
        remove_field(entries, name);
    // The stored chapter list holds starts and titles, so other fields do not affect it. The
    // inheritance is left as it was: removing an own entry can bring the file's value back.
    if (qrt::equal_nocase(name, kTitleField)) m_chaptersChanged = true;
}

void mp4_file::set_chapter_start(size_t index, uint64_t start) {
    checked_at(m_chapters, index).start = start;
    m_chaptersChanged = true;
}

void mp4_file::set_chapter_start_seconds(size_t index, double seconds) {
    // The half rounds to the nearest unit: 1.6 units become 2.1 and are then cut to 2.
    set_chapter_start(index, Saturate<uint64_t>(seconds * kUnitsPerSecond + 0.5));
}

void mp4_file::set_index_map_entry(size_t index, index_record record) {
    if (index >= m_chapters.size()) throw std::runtime_error("invalid chapter index");
    // The first record set creates blank ones for the other chapters, so the index is either empty
    // or complete.
    if (m_index.size() != m_chapters.size()) m_index.assign(m_chapters.size(), {});
    m_index[index] = std::move(record);
}

uint32_t mp4_file::get_frame_composition_offset(size_t track, uint32_t frame) const {
    return composition_offset_of(get_track(track), frame);
}

uint32_t mp4_file::find_frame_for_time(size_t track, uint64_t time, uint32_t& remainder) const {
    return time_to_sample(get_track(track), time, remainder);
}

uint32_t mp4_file::find_sync_frame(size_t track, uint32_t frame, bool forward) const {
    return nearest_sync_sample(get_track(track), frame, forward);
}

// This object keeps no file open. The caller must pass the file that the sample tables describe.
uint32_t mp4_file::read_frame(size_t track, uint32_t frame, file_reader& file, MutableBytes buffer) const {
    return read_sample(get_track(track), frame, file, buffer);
}

sample_iterator mp4_file::start_frame_iterator(size_t track) const {
    sample_iterator iterator{.track_index = track};
    // The seek fills in the rest of the iterator, which so far knows only its track.
    seek_frame_iterator(iterator, 0);
    return iterator;
}

void mp4_file::seek_frame_iterator(sample_iterator& iterator, uint32_t frame) const {
    iterator_seek(get_track(iterator.track_index), iterator, frame);
}

bool mp4_file::advance_frame_iterator(sample_iterator& iterator) const {
    return iterator_next(get_track(iterator.track_index), iterator);
}

void mp4_file::move_frame_iterator(sample_iterator& iterator, uint32_t frame) const {
    if (frame == iterator.sample) return;
    // Only the direct successor can be reached by a step; going back or skipping ahead takes a
    // seek.
    if (frame != iterator.sample + 1) return seek_frame_iterator(iterator, frame);
    if (!advance_frame_iterator(iterator)) throw std::runtime_error("error advancing iterator");
}

sample_info mp4_file::describe_frame_at_iterator(const sample_iterator& iterator) const {
    return iterator_get_info(get_track(iterator.track_index), iterator);
}

}  // namespace KvMetaData::lib4pm
