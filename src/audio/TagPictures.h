// What the audio tag formats share in handling pictures: numbering them when reading, collecting them when writing.
#pragma once

#include <compare>

#include "lib/CoverArt.h"

namespace KvMetaData {

/// Orders by kind (front, back, booklet, other), then by index.
struct PictureKey {
    const CoverArtKind* kind;
    uint32_t index;

    auto operator<=>(const PictureKey&) const = default;
};

/// Numbers the pictures of one tag from 0 within each kind.
class PictureCounter {
public:
    PictureKey Next(const CoverArtKind& kind) { return {&kind, m_counts[size_t(&kind - CoverArtNameTable)]++}; }
    /// Only for the kinds that have a picture.
    void StoreCounts(const Properties& target) const;

private:
    std::array<uint32_t, std::size(CoverArtNameTable)> m_counts{};
};

struct PictureToWrite : TCoverArt {
    PictureKey key;
    PictureSlot slot;

    void MarkHandled(const Properties& source) const;
};

/// The container's pictures that have an image, in the order of their names. None counts as handled yet.
/// Leaves access tracking on.
std::vector<PictureToWrite> CollectPictures(const Properties& source);

}  // namespace KvMetaData
