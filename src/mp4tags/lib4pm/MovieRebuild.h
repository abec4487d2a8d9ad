// Builds the movie box that a save writes: the old one with its tag boxes regenerated.
#pragma once

#include <optional>

#include "mp4tags/lib4pm/Movie.h"

namespace KvMetaData::lib4pm {

/// Which tag boxes a save writes. A box that was read but is not asked for is dropped.
enum write_option : uint32_t {
    kWriteItemList = 0x01,
    kWriteMakerTags = 0x02,
    kKeepMakerCovers = 0x04,
    kWriteMsmeta = 0x08,
    kWrite3gpp = 0x10
};

enum class brand_family { other, msnv, three_gpp };

struct movie_update {
    uint32_t mask;
    brand_family brand;
    entry_map tags;
    const cover_list& covers;
    const index_map& index;
    std::vector<chapter_segment> segments;
    std::optional<std::vector<chapter_entry>> chapters;  // nothing: the stored list stays
};

/// Returns the new payload.
ByteVector rebuild_movie(const movie_box& movie, const movie_update& update);

}  // namespace KvMetaData::lib4pm
