// Between the tags of an image and its properties.
#pragma once

#include "images/exif/ExifInfo.h"
#include "lib/Properties.h"

namespace KvMetaData {

/// All but the thumbnail. Texts, flash, rotation and ISO speed that the target has already stay; the rest is replaced.
void PublishExifTags(const CExifInfo& exif, const Properties& target);

/// Each makes the engine hold what the source has where the host changed it from what a read of the file gave
/// (`given`). What the host did not change keeps its bytes and so its precision, and a tag that did not read, which
/// the host therefore never saw, stays in the file.
void UpdateThumbnail(CExifInfo& exif, const Properties& source, const Properties& given);
void UpdatePositionAndDate(CExifInfo& exif, const Properties& source, const Properties& given);
void UpdateRating(CExifInfo& exif, const Properties& source, const Properties& given);
/// For files that keep no rating in their tags; only a rating that reads is removed.
void RemoveRating(CExifInfo& exif);

}  // namespace KvMetaData
