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
};

/// The packet as the toolkit is to read it: in UTF-8, and with the properties that it would merge into others under
/// names that it keeps apart. Nothing where the packet is that already.
ByteVector ReadableByToolkit(Bytes packet);

/// Nothing for a packet that loses nothing, or that does not parse. Of a packet that is readable by the toolkit.
ToolkitLosses FindToolkitLosses(Bytes packet);

/// For a packet just read, so that a write sees them; the toolkit then writes them wrong once more.
void PutBackTranslations(XmpMeta& packet, const ToolkitLosses& losses);

/// The packet as the toolkit wrote it, with what it lost put back: the translations that it holds, and the names that
/// `ReadableByToolkit` gave. A packet with padding keeps its length where the padding allows.
ByteVector WithToolkitLosses(const ByteVector& serialized, const ToolkitLosses& losses);

}  // namespace KvMetaData
