// The cover-art properties from and to the pictures of a tag handle.
#pragma once

#include "lib/Properties.h"
#include "mp4tags/adapter/Mp4Tag.h"

namespace KvMetaData {

/// Each kind ends before its first picture that is empty or larger than 8 MiB.
void ReadMp4CoverArt(Mp4TagHandle* handle, const Properties& file);

/// Makes the handle's pictures those of `source`. A picture that the file cannot hold is left unhandled and the stored
/// one stays, as do those that a reading does not report. A PNG picture clears `writeMakerCovers`. Whether the
/// pictures changed.
bool WriteMp4CoverArt(const Properties& source, Mp4TagHandle* handle, bool& writeMakerCovers);

}  // namespace KvMetaData
