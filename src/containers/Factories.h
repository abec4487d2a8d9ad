// The factories of this folder. A creator returns a new factory that belongs to `handler`, with one reference.
#pragma once

#include "KvMetaData/Handler.h"

namespace KvMetaData {

IMetaDataFactory* CreateMetaDataFactoryTiVo(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryFlv(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactorySMV(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryWTV(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryZelTvRecording(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAsf(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryStructuredStorage(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryPodcast(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAviTags(IMetaDataHandler* handler);

}  // namespace KvMetaData
