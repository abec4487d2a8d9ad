// Saving a file: deciding what the tag boxes get, and handing the rebuilt movie box to its placement.
#include <algorithm>

#include "mp4tags/lib4pm/Mp4File.h"

namespace KvMetaData::lib4pm {
namespace {

// An absent title, one that is not a user tag and one with several values all give an empty
// string.
std::string TitleText(const meta_entry* title) {
    return title && title->user_tag && title->values.size() == 1 ? title->values.front() : std::string();
}

}  // namespace

// Narrows the first chapter's tags by each later chapter. Artists A and A with genres X and Y
// leave just the artist; no chapters give an empty map.
entry_map mp4_file::compute_common_tags() const {
    if (m_chapters.empty()) return {};
    entry_map common = get_chapter_tags(0);
    for (size_t i = 1; i < m_chapters.size(); ++i) {
        const entry_map tags = get_chapter_tags(i);
        std::erase_if(common, [&](const auto& field) { return !same_field(common, tags, field.first); });
    }
    return common;
}

std::vector<chapter_segment> mp4_file::build_segments(const entry_map& fileTags) const {
    // Segments that no chapter shows are carried over.
    const auto& maker = m_movie->maker.content;
    std::vector<chapter_segment> unseen;
    // Stored segments refer to chapters by index, so they count only while the chapter list is
    // unchanged.
    if (maker && !m_chaptersChanged) unseen = maker->segments;
    if (!m_chaptersListed && !unseen.empty()) return unseen;

    // One chapter that does not inherit switches the whole list to comparing full tags.
    const bool byCommonTags = !std::ranges::all_of(m_chapters, &chapter::inherits_tags);
    std::vector<chapter_segment> segments;
    for (uint32_t i = 0; i < m_chapters.size(); ++i) {
        entry_map own = byCommonTags ? get_chapter_tags(i) : m_chapters[i].entries;
        if (byCommonTags) {
            // `fileTags` then holds the fields common to all chapters, so a segment keeps just
            // what sets its chapter apart.
            std::erase_if(own, [&](const auto& field) { return same_field(own, fileTags, field.first); });
        } else if (m_chaptersListed && !m_titleFollowsFile && i < m_movie->chapters.size()) {
            // The next open would supply it, and the save after that would differ from this one.
            supply_chapter_field(own, fileTags, kTitleField, m_movie->chapters[i].title);
        }
        segments.push_back({i, std::move(own)});
    }
    // With three chapters, stored segments from index 3 up are appended; 0 to 2 were rebuilt above
    // and would otherwise appear twice.
    std::ranges::copy_if(unseen, std::back_inserter(segments),
                         [&](const chapter_segment& segment) { return segment.chapter >= m_chapters.size(); });
    return segments;
}

bool mp4_file::whole_file_title_changed() const {
    return m_titleFollowsFile && !same_field(m_tags, m_movie->merged_tags(), kTitleField);
}

std::vector<chapter_entry> mp4_file::build_chapter_list() const {
    // A list that stands for the whole file, such as the one that holds the encoder delay, bears the file's title.
    const bool storedTitles = !whole_file_title_changed();
    std::vector<chapter_entry> list;
    for (size_t i = 0; i < m_chapters.size(); ++i) {
        const chapter& current = m_chapters[i];
        std::string title = TitleText(find_field(current.entries, kTitleField));
        // Presence decides, not content: an own title field with two values leaves the title empty
        // instead of falling back to the stored or the file's title.
        if (current.inherits_tags && !current.entries.contains(kTitleField)) {
            title = storedTitles && i < m_movie->chapters.size() ? m_movie->chapters[i].title
                                                                 : TitleText(find_field(m_tags, kTitleField));
        }
        list.push_back({current.start, std::move(title)});
    }
    return list;
}

movie_update mp4_file::prepare_tag_sources(uint32_t mask) const {
    // `all_of` is true for an empty range, hence the separate test.
    const bool inherited = !m_chapters.empty() && std::ranges::all_of(m_chapters, &chapter::inherits_tags);
    movie_update update{.mask = mask,
                        .brand = m_brand,
                        .tags = inherited ? m_tags : compute_common_tags(),
                        .covers = m_covers,
                        .index = m_index};
    // Must follow the choice of `update.tags`, which the segments are compared with.
    update.segments = build_segments(update.tags);
    if (m_chaptersChanged || m_movie->chapter_boxes.empty() || whole_file_title_changed()) {
        update.chapters = build_chapter_list();
    }
    return update;
}

// `old_payload` and `xmp_packet` are views of what `m_movie` and `m_xmp` hold, so both must stay
// unchanged until placement is done.
movie_replacement mp4_file::build_replacement(uint32_t mask) const {
    return {.position = m_position,
            .old_payload = m_movie->payload.view(),
            .payload = rebuild_movie(*m_movie, prepare_tag_sources(mask)),
            .xmp_packet = m_xmp.view()};
}

// Call this only after placement, which sets the final position and may correct chunk offsets in
// the payload. If placement throws, the members still describe the movie as it was.
void mp4_file::adopt(movie_replacement written) {
    m_position = written.position;
    m_movie = qrt::make_rc_container<const movie_box>(
        read_movie(qrt::shared_bytes(std::move(written.payload)), m_movie->options));
}

void mp4_file::write_in_place(file_reader_writer& file, uint32_t mask) {
    if (is_fragmented()) throw exception("a fragmented file needs a full rewrite");
    movie_replacement movie = build_replacement(mask);
    place_movie_box_last(file, movie);
    adopt(std::move(movie));
}

void mp4_file::rewrite_file(file_reader_writer& source, temporary_file_server& server, uint32_t mask) {
    movie_replacement movie = build_replacement(mask);
    place_movie_box(source, server, movie);
    adopt(std::move(movie));
}

void mp4_file::relocate_movie(file_reader_writer& source, temporary_file_server& server) {
    const Bytes payload = m_movie->payload.view();
    // The payload is copied because a relayout patches chunk offsets in it, while `old_payload`
    // must keep showing the stored bytes.
    movie_replacement movie{.position = m_position, .old_payload = payload, .payload = ToVector(payload)};
    place_movie_box(source, server, movie);
    adopt(std::move(movie));
}

}  // namespace KvMetaData::lib4pm
