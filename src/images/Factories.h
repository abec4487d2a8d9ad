// The factories of this folder. A creator returns a new factory that belongs to `handler`, with one reference.
#pragma once

#include "KvMetaData/Handler.h"

namespace KvMetaData {

IMetaDataFactory* CreateMetaDataFactoryExif(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryImages(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryXMPFiles(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryXMP(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryXMPSideCar(IMetaDataHandler* handler);

}  // namespace KvMetaData
