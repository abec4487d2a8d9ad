// The records of the Attachments element.
#pragma once

#include <vector>

#include "matroska/ebml/Walk.h"

namespace KvMetaData::Matroska {

struct MkvAttachedFile : EbmlMaster<0x61A7> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, description, name, mimeType, data, uid); }

    EbmlStringElement description{0x467E};
    EbmlStringElement name{0x466E};
    EbmlStringElement mimeType{0x4660};
    EbmlHeadElement data{0x465C};  // located, never loaded: fonts alone run to tens of megabytes
    EbmlUIntElement uid{0x46AE};
};

struct MkvAttachments : EbmlMaster<0x1941A469> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, crc32, files); }

    EbmlCrc32Element crc32;
    std::vector<MkvAttachedFile> files;
};

}  // namespace KvMetaData::Matroska
