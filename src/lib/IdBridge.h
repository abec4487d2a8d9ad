// Translation between a host's id-keyed containers and the name-keyed ones that the factories use.
// Each stops at the first name or id outside the property table, with E_FAIL, or at a container's failure.
#pragma once

#include "KvMetaData/Host.h"
#include "KvMetaData/IdContainers.h"

namespace KvMetaData {

/// S_FALSE without a list.
HRESULT PropertyIdsToNames(IKvIdContainer* ids, KvMimeType::CUniqueStringContainer& names);

/// Both empty the target first, and skip a value that it refuses.
HRESULT NamedToIdContainer(IMetaDataContainer& source, KvMetaData2::IMetaDataContainer2& target);
HRESULT IdToNamedContainer(KvMetaData2::IMetaDataContainer2& source, IMetaDataContainer& target);

/// Tells the host which of the file's properties a write has handled.
HRESULT MarkAccessedPropertyIds(IMetaDataContainer& named, KvMetaData2::IMetaDataContainer2& ids);

}  // namespace KvMetaData
