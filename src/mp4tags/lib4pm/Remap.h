// The file offsets that boxes hold: correcting them for a relayout, and refusing where that cannot be done.
#pragma once

#include <set>

#include "mp4tags/lib4pm/Layout.h"

namespace KvMetaData::lib4pm {

/// Patches boxes in memory. Offsets of a track whose media lie in another file are left alone.
class offset_remapper {
public:
    explicit offset_remapper(const box_layout_list& layout) : m_layout(layout) {}

    /// Takes the movie box payload, and must come first.
    void walk_moov_chunk_offsets(MutableBytes movie);

    /// Takes a whole `moof` or `mfra` box.
    void patch_fragment_box(MutableBytes box) const;

private:
    void patch_stco(MutableBytes buffer, const atom& table) const;
    void patch_traf(MutableBytes buffer, const atom& traf) const;
    void patch_tfra(MutableBytes buffer, const atom& tfra) const;
    void patch_field(MutableBytes buffer, Bytes field) const;

    const box_layout_list& m_layout;
    std::set<uint32_t> m_externalTracks;
};

/// Throws when the file holds offsets that a relayout would leave stale.
void check_relayout_possible(file_reader& file, const box_layout_list& layout, Bytes movie);

/// Encrypted tracks may point into the movie box itself. Throws when the new one would move what they point at.
void check_auxiliary_data_stays(placed_payload oldMovie, placed_payload newMovie);

}  // namespace KvMetaData::lib4pm
