// The readers of the image formats that are accepted by their file name, with a record only when a size can be had.
#pragma once

#include "images/headers/ImageProperties.h"

namespace KvMetaData {

class CHEICHeader final : public ImageHeader<CHEICHeader, ImageType::Heic> {
public:
    CHEICHeader(IStream* stream, bool* ok);
    const char16_t* GetMimeType() const override { return u"image/heic"; }
};

/// Has no record: measuring these files takes each maker's decoder. Most get their size from their Exif data.
class CRAWHeader final : public ImageHeader<CRAWHeader, ImageType::CameraRaw> {
public:
    CRAWHeader(IStream* stream, bool* ok);
    const char16_t* GetMimeType() const override { return u"image/raw"; }
};

}  // namespace KvMetaData
