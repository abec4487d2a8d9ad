/*
 * Reads a movie box in one pass: the handlers sort the child boxes that they know into one
 * movie_box, which also holds the payload. Item lists, maker tags and msmeta boxes are kept as raw
 * bytes even when they are not parsed, so that a rebuild can copy them, while at most one box per
 * source becomes `content`. Nothing is merged while reading; merged_tags and merged_covers combine
 * the sources on request.
 */
#include "mp4tags/lib4pm/Movie.h"

namespace KvMetaData::lib4pm {
namespace {

/// The first box that holds a plain item list is the one read; one without a list is read only while there is none.
void add_item_list(movie_box& movie, const atom& box, bool wanted) {
    auto& lists = movie.item_list;
    // Take a box without a list followed by two plain lists: the first becomes `content` at index
    // 0, the second replaces it at index 1, and the third is only kept as bytes.
    if (!wanted || (lists.content && lists.content->replaceable)) return lists.boxes.push_back(box.whole);
    std::optional<item_list_source> read = read_meta_box(movie.payload.share(box.payload), movie.options);
    // The flag stays set once a box has failed, even if a later one is read, and a save then keeps
    // all the boxes.
    lists.unreadable = lists.unreadable || !read;
    if (!read || (lists.content && !read->replaceable)) return lists.boxes.push_back(box.whole);
    lists.add(box, std::move(read));
}

void udta_handler(movie_box& movie, const atom& box) {
    const bool wanted = movie.options & (kReadTags | kReadCoverArt);
    switch (box.type) {
        case "meta"_box: return add_item_list(movie, box, wanted);
        case "tags"_box:
            // A duplicate discredits the box before it as well.
            if (movie.maker.content || !wanted) return movie.maker.add(box, std::nullopt);
            return movie.maker.add(box, read_maker_tags_box(movie.payload.share(box.payload), movie.options));
        case "chpl"_box: movie.chapter_boxes.push_back(box.whole); return read_chpl(movie.chapters, box.payload);
        case "indx"_box:
            if (movie.options & kReadTags) movie.index = read_index_map(box.payload);
            return;
        default: return read_3gpp_box(movie.user_data_3gpp, box);
    }
}

void moov_handler(movie_box& movie, const atom& box) {
    switch (box.type) {
        case "mvhd"_box: movie.header = read_mvhd(payload_reader(box.payload)); break;
        case "trak"_box: movie.tracks.push_back(read_track(box.payload, movie.options)); break;
        case "mvex"_box: movie.fragmented = true; break;
        case "udta"_box:
            movie.has_user_data = true;
            walk_child_atoms(box.payload, [&](const atom& child) { udta_handler(movie, child); });
            break;
        case kMsmetaBox:
            // Until one has been read, each msmeta box is tried; after that, further ones are only
            // kept for copying.
            if (movie.msmeta.content)
                movie.msmeta.boxes.push_back(box.whole);
            else
                movie.msmeta.add(box, read_msmeta_box(box.payload));
            break;
        default: break;
    }
}

}  // namespace

entry_map movie_box::merged_tags() const {
    entry_map tags = item_list.content ? item_list.content->entries : entry_map();
    if (maker.content) merge_absent(tags, maker.content->entries);
    if (msmeta.content) merge_absent(tags, msmeta.content->entries);
    merge_absent(tags, user_data_3gpp.entries);
    return tags;
}

const cover_list& movie_box::merged_covers() const {
    // The result is a reference, so the empty list has to outlive the call.
    static const cover_list kNone;
    if (maker.content && !maker.content->covers.empty()) return maker.content->covers;
    return item_list.content ? item_list.content->covers : kNone;
}

movie_box read_movie(qrt::shared_bytes payload, uint32_t options) {
    // The payload moves in before the walk, because the boxes found are views of the bytes that
    // the movie keeps.
    movie_box movie{.payload = std::move(payload), .options = options};
    walk_child_atoms(movie.payload.view(), [&](const atom& child) { moov_handler(movie, child); });
    return movie;
}

}  // namespace KvMetaData::lib4pm
