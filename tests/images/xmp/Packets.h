// XMP packets for tests.
#pragma once

#include <string>

#include "support/Builders.h"

namespace KvMetaData::Testing {

/// A bare rdf:RDF element with these attributes and child elements.
inline ByteVector Packet(const std::string& attributes, const std::string& elements = {}) {
    // Both texts go in unescaped, so the caller has to write valid XML. The attributes can declare
    // further prefixes and use them at once, as a declaration holds for its whole tag.
    return Raw(
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
        "xmlns:dm='http://ns.adobe.com/xmp/1.0/DynamicMedia/' xmlns:tiff='http://ns.adobe.com/tiff/1.0/' "
        "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:pano='http://ns.google.com/photos/1.0/panorama/' "
        "xmlns:MicrosoftPhoto='http://ns.microsoft.com/photo/1.0/' "
        "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' " +
        attributes + ">" + elements + "</rdf:Description></rdf:RDF>");
}

inline ByteVector DeepPacket() {
    std::string open;
    std::string close;
    for (int level = 0; level < 50000; ++level) {
        // The comment holds "</", which closes nothing. A count that took it for an end tag would
        // find hardly any depth. Each element is closed in the end, so only the depth is wrong.
        open += "<dc:a rdf:parseType='Resource'><!--</-->";
        close += "</dc:a>";
    }
    return Packet("", open + close);
}

inline bool Mentions(Bytes bytes, std::string_view text) {
    // Searches the bytes as they are, so the kind of quotes matters, and a text in UTF-16 is not
    // found.
    return AsText(bytes).find(text) != text.npos;
}

}  // namespace KvMetaData::Testing
