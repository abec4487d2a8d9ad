/*
 * Writes a new movie payload into one buffer, copying what does not concern tags and making the
 * tag boxes afresh. The tracks and other plain children come first, then msmeta, then the user
 * data, where copied boxes precede the new ones. For item lists, maker tags and msmeta, the box
 * that was read gives way to its successor, or vanishes when the mask leaves it out, while the
 * unread ones are copied. Movie and update are only read, so an exception leaves both as they
 * were.
 */
#include "mp4tags/lib4pm/MovieRebuild.h"

namespace KvMetaData::lib4pm {
namespace {

// Compared one level at a time: a box that is off the path is copied whole, with all it holds.
constexpr box_key kPathToSampleTable[] = {"trak"_box, "mdia"_box, "minf"_box, "stbl"_box};

bool DescribesAudio(const atom& stsd) {
    bool audio = false;
    walk_counted_entries(stsd.payload, [&](const atom& entry) {
        audio = audio || entry.type == "mp4a"_box || entry.type == "alac"_box || entry.type == "m4ae"_box;
    });
    return audio;
}

/// The first `ctts` moves to the end; an audio track loses it, since the chapter list now holds the encoder delay.
void rebuild_sample_table(Bytes payload, memory_writer& out) {
    Bytes compositionOffsets;
    bool audio = false;
    // Whether the track is audio is known only after the walk, since `stsd` may follow `ctts`; the
    // offsets are held back until then.
    walk_child_atoms(payload, [&](const atom& child) {
        if (child.type == "stsd"_box && DescribesAudio(child)) audio = true;
        if (child.type != "ctts"_box)
            copy_box(out, child.whole);
        else if (compositionOffsets.empty())
            compositionOffsets = child.whole;
    });
    if (!audio) copy_box(out, compositionOffsets);
}

/// Copies the box, descending along `path` to the sample table.
void rebuild_track(const atom& box, std::span<const box_key> path, memory_writer& out) {
    if (box.type != path.front()) return copy_box(out, box.whole);
    // All four boxes on the path are built anew, because dropping `ctts` makes each of them
    // smaller.
    build_box(out, box.type, [&] {
        if (path.size() == 1) return rebuild_sample_table(box.payload, out);
        walk_child_atoms(box.payload, [&](const atom& child) { rebuild_track(child, path.subspan(1), out); });
    });
}

/// Which of several boxes is read depends on their order, so the new one takes the place of the one read. Beside
/// boxes of which none could be read, no new one is written.
template <typename Content, typename Write>
void ReplaceInPlace(const tag_source<Content>& source, memory_writer& out, Write write) {
    // With boxes A, B and C of which B was read, the output is A, the new box, C. If `write`
    // writes nothing, B is gone. When there is no box at all, `write` starts from empty content.
    if (source.boxes.empty()) write(Content());
    for (size_t i = 0; i < source.boxes.size(); ++i) {
        if (source.content && i == source.index_read)
            write(*source.content);
        else
            copy_box(out, source.boxes[i]);
    }
}

// Serves a single Build, which moves the buffer out. It holds references to the movie and the
// update, so both must outlive it.
class MovieRebuilder {
public:
    MovieRebuilder(const movie_box& movie, const movie_update& update)
        : m_movie(movie), m_update(update), m_storedTags(movie.merged_tags()), m_tags{m_storedTags, update.tags} {}

    ByteVector Build() {
        m_out.bytes().reserve(m_movie.payload.size() + kRoomForNewTags);
        walk_child_atoms(m_movie.payload.view(), [&](const atom& child) {
            if (child.type != "udta"_box && child.type != kMsmetaBox) rebuild_track(child, kPathToSampleTable, m_out);
        });
        // The brand only decides which of the two boxes is newly made.
        const bool msnv = m_update.brand == brand_family::msnv;
        // An msnv file without user data gets msmeta alone; a file of another brand that has an
        // msmeta box goes through both steps.
        if (msnv || !m_movie.msmeta.boxes.empty()) WriteMsmeta();
        if (!msnv || m_movie.has_user_data) WriteUserData();
        return std::move(m_out.bytes());
    }

private:
    static constexpr size_t kRoomForNewTags = 4 * KiB;

    bool Wants(write_option option) const { return m_update.mask & option; }

    void WriteMsmeta() {
        ReplaceInPlace(m_movie.msmeta, m_out, [&](const msmeta_model& stored) {
            if (Wants(kWriteMsmeta)) write_msmeta_box(stored, m_tags, m_out);
        });
    }

    void WriteUserData() {
        const size_t start = m_out.size();
        build_box(m_out, "udta"_box, [&] {
            rebuild_user_data();
            append_new_user_data();
        });
        // If nothing but the header was written, the buffer is cut back to where the box began, so
        // that no empty `udta` is left.
        if (m_out.size() == start + kBoxHeaderSize) m_out.bytes().resize(start);
    }

    void rebuild_user_data() {
        walk_atoms_at(m_movie.payload.view(), {"udta"_box}, [&](const atom& userData) {
            walk_child_atoms(userData.payload, [&](const atom& child) {
                // These are written later, from what was read of them or from the update. Copying
                // them here as well would store them twice.
                const bool regenerated = child.type == "meta"_box || child.type == "chpl"_box ||
                                         child.type == "tags"_box || child.type == "indx"_box ||
                                         is_3gpp_box(child.type);
                if (!regenerated) copy_box(m_out, child.whole);
            });
        });
        // These may be outdated now. Readers that take the last value they meet must meet the item list later.
        if (m_update.brand != brand_family::three_gpp) carry_over_3gpp_boxes(m_movie.user_data_3gpp, m_tags, m_out);
    }

    void append_new_user_data() {
        WriteMetaBoxes();
        WriteChapterList();
        // An empty index leaves the box out, and the stored one with it, as that was not copied
        // either.
        if (!m_update.index.empty()) build_box(m_out, "indx"_box, [&] { write_index_map(m_update.index, m_out); });
        ReplaceInPlace(m_movie.maker, m_out, [&](const maker_tag_data& stored) { WriteMakerTags(stored); });
        if (m_update.brand == brand_family::three_gpp && Wants(kWrite3gpp)) {
            write_3gpp_boxes(m_movie.user_data_3gpp, m_tags, m_out);
        }
    }

    void WriteMetaBoxes() {
        const auto& source = m_movie.item_list;
        if (source.unreadable) return KeepUnreadItemLists();
        const bool replacing = source.content && source.content->replaceable;
        const item_list_source none;
        const item_list_source& stored = replacing ? *source.content : none;
        // The comparison is with the merged pictures, the ones an opened file shows, even where
        // they came from the maker's box. If they are unchanged, the writer gets null for the
        // pictures and has the stored items at hand.
        const bool keepCovers = !stored.cover_items.empty() && m_update.covers == m_movie.merged_covers();
        // The new list goes in front because add_item_list takes the first plain one. Of the boxes
        // P, L and L2 with L read, the output is the new list, P, L2; without kWriteItemList it is
        // P, L2.
        if (Wants(kWriteItemList)) {
            build_box(m_out, "meta"_box, [&] {
                write_meta_payload(m_update.tags, keepCovers ? nullptr : &m_update.covers, stored, m_out);
            });
        }
        for (size_t i = 0; i < source.boxes.size(); ++i) {
            if (!replacing || i != source.index_read) copy_box(m_out, source.boxes[i]);
        }
    }

    /// A new list beside one that could not be read would be a second list, and other readers go on taking the old.
    void KeepUnreadItemLists() {
        // If nothing has changed, copying the old boxes is enough; a change that cannot be stored
        // fails the save instead of getting lost.
        const bool changes = m_tags.changes_any() || m_update.covers != m_movie.merged_covers();
        if (Wants(kWriteItemList) && changes) throw exception("cannot replace an unreadable item list");
        for (const Bytes box : m_movie.item_list.boxes) copy_box(m_out, box);
    }

    void WriteChapterList() {
        if (!m_update.chapters) {
            for (const Bytes box : m_movie.chapter_boxes) copy_box(m_out, box);
            return;
        }
        const auto& chapters = *m_update.chapters;
        // An empty list or a single chapter at 0 gets no box. A single chapter at 232,200, which
        // is 1024 samples at 44,100 Hz, does get one, as its start holds the encoder delay.
        if (chapters.size() > 1 || (chapters.size() == 1 && chapters.front().start != 0)) {
            build_box(m_out, "chpl"_box, [&] { write_chapter_list(chapters, m_out); });
        }
    }

    void WriteMakerTags(const maker_tag_data& stored) {
        // Returning here drops the stored box, as ReplaceInPlace does not copy the one that was
        // read.
        if (!Wants(kWriteMakerTags)) return;
        const maker_tag_data data{.entries = m_update.tags,
                                  .covers = Wants(kKeepMakerCovers) ? stored.covers : m_update.covers,
                                  .segments = m_update.segments,
                                  .other_children = stored.other_children};
        build_box(m_out, "tags"_box, [&] { write_maker_tags_payload(data, m_out); });
    }

    const movie_box& m_movie;
    const movie_update& m_update;
    // Must stay declared before m_tags, which is initialized from it; members are initialized in
    // the order of declaration.
    const entry_map m_storedTags;
    const tag_update m_tags;
    memory_writer m_out;
};

}  // namespace

ByteVector rebuild_movie(const movie_box& movie, const movie_update& update) {
    // What an open left out would be lost.
    qrt::dynamic_assert((movie.options & kReadTags) && (movie.options & kReadCoverArt));
    return MovieRebuilder(movie, update).Build();
}

}  // namespace KvMetaData::lib4pm
