// The ASF factory on a runtime of the caller's choice; `CreateMetaDataFactoryAsf` gives it the built-in one.
#pragma once

#include "KvMetaData/Handler.h"
#include "platform/asf/Runtime.h"

namespace KvMetaData::Asf {

/// Without a runtime, files get their streams described but have no tags and cannot be written.
IMetaDataFactory* CreateAsfFactory(IMetaDataHandler* handler, const Runtime* runtime);

}  // namespace KvMetaData::Asf
