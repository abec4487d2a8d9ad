// The factories of this folder. A creator returns a new factory that belongs to `handler`, with one reference.
#pragma once

#include "KvMetaData/Handler.h"

namespace KvMetaData {

// These return the interface, so a caller needs none of the concrete classes. The pointer is raw
// and nothing releases it by itself: the caller has to take over the one reference, and dropping
// the result without a Release would leak the factory. A smart pointer that adds a reference of
// its own on construction would leave one too many.
IMetaDataFactory* CreateMetaDataFactoryMpeg(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryH262(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryH263(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryH264(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryM4ES(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryVC1(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryH265(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryDV(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryPva(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAC3(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAac(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryMpegAudio(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryLATM(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryDRIM(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryLPCM(IMetaDataHandler* handler);

}  // namespace KvMetaData
