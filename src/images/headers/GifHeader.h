// The GIF reader, which walks all blocks of the file to count its frames.
#pragma once

#include "images/headers/ImageProperties.h"

namespace KvMetaData {

class CGIFHeader final : public ImageHeader<CGIFHeader, ImageType::Gif> {
public:
    CGIFHeader(IStream* stream, bool* ok);
    const char16_t* GetMimeType() const override { return u"image/gif"; }

    /// The data of the application extensions that hold XMP.
    const std::vector<ByteExtent>& XmpExtensions() const { return m_xmpExtensions; }
    /// Whether the walk was cut short by an error of the stream.
    bool StreamFailed() const { return m_streamFailed; }

private:
    std::vector<ByteExtent> m_xmpExtensions;
    bool m_streamFailed = false;
};

}  // namespace KvMetaData
