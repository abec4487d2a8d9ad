// What the XMP toolkit changes in a packet as it reads it, found in the packet's bytes so that a write can put it back.
#pragma once

#include "images/xmp/XmpToolkit.h"

namespace KvMetaData {

struct ToolkitLosses {
    struct Translation {
        const char* schema;
        const char* name;
        std::string language;
        std::string text;
    };

    /// The toolkit gives the other item of an alternative of two, a default and a translation, the default's text.
    std::vector<Translation> translations;
    /// It takes exif:DateTimeDigitized for another name of xmp:CreateDate, which wins where both are there, and which
    /// it becomes where it stands alone.
    std::optional<std::string> timeOfDigitising;
};

/// Nothing for a packet that loses nothing, or that does not parse.
ToolkitLosses FindToolkitLosses(Bytes packet);

/// For a packet just read, so that a write sees them; the toolkit then writes them wrong once more.
void PutBackTranslations(XmpMeta& packet, const ToolkitLosses& losses);

/// The packet as the toolkit wrote it, with what it lost put back: the translations that it holds, and the time of
/// digitising beside a capture time. A packet with padding keeps its length where the padding allows.
ByteVector WithToolkitLosses(const ByteVector& serialized, const XmpMeta& packet, const ToolkitLosses& losses);

}  // namespace KvMetaData
