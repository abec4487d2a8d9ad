// What the XMP Toolkit may change of a file that it updates in place, kept so that an update that fails halfway can
// be taken back.
#pragma once

#include <vector>

#include "images/xmp/XmpToolkit.h"
#include "lib/Stream.h"

namespace KvMetaData {

/// The old bytes of every part of a media file but its media data, and the old size. The toolkit's handlers leave the
/// media data where it is: they rewrite the headers and tags around it in place, turn old ones into free space and
/// append new ones at the end. A movie whose movie box comes last thus has that box written over and extended.
class RewritableParts {
public:
    /// E_FAIL when the stream cannot be read.
    HRESULT Keep(CStream& stream, XmpFileFormat format);
    /// Writes the old bytes back and gives the file its old size again; E_FAIL when the stream refused.
    HRESULT PutBack(CStream& stream) const;

private:
    struct Part {
        uint64_t offset;
        ByteVector bytes;
    };

    std::vector<Part> m_parts;
    uint64_t m_size = 0;
};

}  // namespace KvMetaData
