/*
 * Gathers a container's pictures for the tag writers and stores the counts for the tag readers.
 * Collecting marks nothing, so a writer calls `MarkHandled` for the pictures that its tag holds.
 */
#include "audio/TagPictures.h"

#include "base/Numbers.h"

namespace KvMetaData {

void PictureCounter::StoreCounts(const Properties& target) const {
    for (size_t i = 0; i < m_counts.size(); ++i) {
        if (m_counts[i] > 0) target.Set(CoverArtNameTable[i].count, m_counts[i]);
    }
}

void PictureToWrite::MarkHandled(const Properties& source) const {
    source.MarkHandled(slot.MimeTypeName().c_str());
    source.MarkHandled(slot.ImageName().c_str());
    source.MarkHandled(slot.DescriptionName().c_str());
}

std::vector<PictureToWrite> CollectPictures(const Properties& source) {
    std::vector<PictureToWrite> pictures;
    // Loading a picture reads its properties, which must not count as handling them.
    source.Container().SetAccessTracking(false);
    for (const PictureSlot& slot : ListPictures(source)) {
        TCoverArt picture = LoadPicture(source, slot);
        if (picture.image.empty()) continue;
        pictures.push_back({std::move(picture), {slot.kind, uint32_t(ParseInt32(slot.index))}, slot});
    }
    source.Container().SetAccessTracking(true);
    return pictures;
}

}  // namespace KvMetaData
