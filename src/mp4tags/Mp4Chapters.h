// The chapters that the text and picture tracks behind a 'chap' reference carry.
#pragma once

#include "lib/Description.h"
#include "mp4container/Container.h"

namespace KvMetaData {

/// Follows the references of the audio and video streams that `file` already describes.
HRESULT ReadMp4Chapters(Mp4::ContainerFile& container, const Description& file, bool ignorePictures);

}  // namespace KvMetaData
