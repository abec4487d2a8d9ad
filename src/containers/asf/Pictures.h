// Cover art as "WM/Picture" attributes. One that is malformed, or of a type that has no kind, is neither read nor
// removed.
#pragma once

#include "lib/Properties.h"
#include "platform/asf/HeaderInfo.h"

namespace KvMetaData::Asf {

/// For a picture without a MIME type or an image.
inline constexpr HRESULT kIncompletePicture = HRESULT(0x8000000D);

/// S_FALSE when there is none to read.
HRESULT ReadAsfPictures(const HeaderInfo& view, const Properties& target);
/// Puts the source's pictures in the place of the file's, unless they are the same.
HRESULT WriteAsfPictures(HeaderInfo& view, const Properties& source);

}  // namespace KvMetaData::Asf
