// The sub-containers that describe the images of a file.
#pragma once

#include "images/headers/ImageProperties.h"
#include "lib/Description.h"

namespace KvMetaData {

/// Appends one for each record, numbered from 0.
inline void AddImageStreams(const Description& file, std::u16string_view format, std::span<const ImageRecord> images) {
    int32_t number = 0;
    for (const ImageRecord& image : images) {
        const Properties stream = file.AddStream(u"IMAGE", format);
        stream.Set(Property::OriginalStreamNumber, number++);
        stream.SetResolution(image.width, image.height);
        stream.Set(Property::ColorDepth, image.bitsPerPixel);
        stream.Set(Property::NumberOfIndexedColorsUsed, image.paletteColours);
    }
}

}  // namespace KvMetaData
