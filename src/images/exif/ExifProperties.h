// Between the tags of an image and its properties.
#pragma once

#include "images/exif/ExifInfo.h"
#include "lib/Properties.h"

namespace KvMetaData {

/// All but the thumbnail. Texts, flash, rotation and ISO speed that the target has already stay; the rest is replaced.
void PublishExifTags(const CExifInfo& exif, const Properties& target);

/// Each makes the engine hold what the source has, and lose what it lacks.
void UpdateThumbnail(CExifInfo& exif, const Properties& source);
void UpdatePositionAndDate(CExifInfo& exif, const Properties& source);
void UpdateRating(CExifInfo& exif, const Properties& source);
void RemoveRating(CExifInfo& exif);

}  // namespace KvMetaData
