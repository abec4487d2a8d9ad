// The factories of this folder. A creator returns a new factory that belongs to `handler`, with one reference.
#pragma once

#include "KvMetaData/Handler.h"

namespace KvMetaData {

// Lets other code make the audio factories without seeing their classes, which can therefore stay
// local to their source files, as those for AMR and APE do. The caller must release the one
// reference that comes with the raw pointer. `Ref::Adopt` takes it over, while the constructor of
// `Ref` would add a second one and leave the first unreleased.
IMetaDataFactory* CreateMetaDataFactoryMonkeysAudio(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryFLAC(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAudible(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAiff(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryCDA(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAMR(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAMR_WB(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryWav(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryID3v11(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryID3v2(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryAPE(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryMidi(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactorySeamlessAudio(IMetaDataHandler* handler);
IMetaDataFactory* CreateMetaDataFactoryOgg_Lib(IMetaDataHandler* handler);

}  // namespace KvMetaData
