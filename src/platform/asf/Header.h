// The Header Object of an ASF file, read in one piece and taken apart once.
#pragma once

#include <memory>

#include "KvMetaData/Stream.h"
#include "platform/asf/Profile.h"

namespace KvMetaData::Asf {

/// Every view points into `storage`.
struct Header {
    std::unique_ptr<uint8_t[]> storage;
    Bytes bytes;
    uint64_t fileSize = 0;

    ObjectList children;
    ObjectList extension;  // the objects in the first Header Extension
    FileProperties file;
    std::vector<StreamConfig> streams;

    bool IsProtected() const;
};

/// From the start of the stream. Fails when an object does not fit its parent or the File Properties are missing.
HRESULT ReadHeader(IStream& stream, Header& header);

}  // namespace KvMetaData::Asf
