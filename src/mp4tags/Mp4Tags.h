// The tag side of the MP4 factory: items, location, cover art and XMP of MP4 and 3GPP files, through the tag adapter.
#pragma once

#include "lib/FactoryBase.h"
#include "lib/Properties.h"
#include "mp4container/ContainerFile.h"

namespace KvMetaData {

/// The XMP parser's result when the file has a packet, else S_OK: tags that cannot be read are no failure.
/// Does nothing for other MIME types. `container` is null when the container library could not open the stream.
HRESULT ReadMp4Tags(IStream& stream, const Mp4::ContainerFile* container, const Properties& file,
                    const CMetaDataFactoryBase& options);

/// Whether the file is one of the kinds whose tags `WriteMp4Tags` writes.
bool WritesMp4Tags(const Properties& file);
/// S_FALSE when the XMP packet stayed as it was, whatever else was written; E_INVALIDARG, with nothing written, when
/// the host removed one of the year and the release date, which share an item, and changed the other; E_FAIL for
/// other MIME types.
HRESULT WriteMp4Tags(IStream& stream, const Properties& source, const CMetaDataFactoryBase& options);

}  // namespace KvMetaData
