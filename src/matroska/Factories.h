// The factories of this folder. A creator returns a new factory that belongs to `handler`, with one reference.
#pragma once

#include "KvMetaData/Handler.h"

namespace KvMetaData {

IMetaDataFactory* CreateMetaDataFactoryMatroska(IMetaDataHandler* handler);

}  // namespace KvMetaData
