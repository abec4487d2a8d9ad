/*
 * Lists the creation function of each metadata factory with the priority that settles when it
 * runs, and hands the list out as a read-only view. Nothing is created or sorted here. The rows do
 * not stand in running order: the MIME type factory at 0.1 comes first and the default album at
 * 1.1 last, but APE at 0.72 runs before ID3v2 at 0.73 although its row is below. Among equals at
 * 0.5, MP4 runs before Mpeg, so moving a row can change the order too.
 */
#include "lib/FactoryTable.h"

#include "audio/Factories.h"
#include "containers/Factories.h"
#include "images/Factories.h"
#include "lib/Factories.h"
#include "matroska/Factories.h"
#include "mime/Factories.h"
#include "mp4tags/Factories.h"
#include "streams/Factories.h"

namespace KvMetaData {
namespace {

// Lower priorities run first. Equal ones run in the order of the rows below 0.5, and against it from 0.5 up.
// clang-format off
constexpr FactoryRegistration kTable[] = {
    {CreateMetaDataFactoryMimeTypes, 0.1},
    {CreateMetaDataFactoryTiVo, 0.4},
    {CreateMetaDataFactoryMpeg, 0.5},
    {CreateMetaDataFactoryFlv, 0.5},
    {CreateMetaDataFactorySMV, 0.5},
    {CreateMetaDataFactoryWTV, 0.5},
    {CreateMetaDataFactoryH262, 0.6},
    {CreateMetaDataFactoryH263, 0.6},
    {CreateMetaDataFactoryH264, 0.6},
    {CreateMetaDataFactoryM4ES, 0.6},
    {CreateMetaDataFactoryVC1, 0.6},
    {CreateMetaDataFactoryH265, 0.6},
    {CreateMetaDataFactoryZelTvRecording, 0.7},
    {CreateMetaDataFactoryDV, 0.9},
    {CreateMetaDataFactoryPva, 0.9},
    {CreateMetaDataFactoryExif, 0.4},
    {CreateMetaDataFactoryImages, 0.5},
    {CreateMetaDataFactoryMonkeysAudio, 0.4},
    {CreateMetaDataFactoryFLAC, 0.4},
    {CreateMetaDataFactoryAudible, 0.4},
    {CreateMetaDataFactoryAiff, 0.4},
    {CreateMetaDataFactoryAC3, 0.4},
    {CreateMetaDataFactoryCDA, 0.4},
    {CreateMetaDataFactoryAMR, 0.4},
    {CreateMetaDataFactoryAMR_WB, 0.4},
    {CreateMetaDataFactoryWav, 0.5},
    {CreateMetaDataFactoryAac, 0.6},
    {CreateMetaDataFactoryMpegAudio, 0.6},
    {CreateMetaDataFactoryID3v11, 0.71},
    {CreateMetaDataFactoryID3v2, 0.73},
    {CreateMetaDataFactoryAPE, 0.72},
    {CreateMetaDataFactoryLATM, 0.8},
    {CreateMetaDataFactoryDRIM, 0.8},
    {CreateMetaDataFactoryLPCM, 0.9},
    {CreateMetaDataFactoryMidi, 0.9},
    {CreateMetaDataFactorySeamlessAudio, 0.6},
    {CreateMetaDataFactoryAsf, 0.4},
    {CreateMetaDataFactoryOgg_Lib, 0.4},
    {CreateMetaDataFactoryMP4, 0.5},
    {CreateMetaDataFactoryMatroska, 0.6},
    {CreateMetaDataFactoryStructuredStorage, 0.8},
    {CreateMetaDataFactoryAviTags, 0.95},
    {CreateMetaDataFactoryXMPFiles, 0.95},
    {CreateMetaDataFactoryXMP, 0.96},
    {CreateMetaDataFactoryXMPSideCar, 0.97},
    {CreateMetaDataFactorySetStreamInfo, 1.0},
    {CreateMetaDataFactoryPodcast, 1.05},
    {CreateMetaDataFactoryDefaultAlbum, 1.1},
};
// clang-format on

}  // namespace

// The rows come in table order, so Exif at 0.4 still follows Pva at 0.9. The view points into a
// constant array that lasts as long as the module and needs no code to run for its setup, so
// static initialisers elsewhere may call this.
std::span<const FactoryRegistration> FactoryRegistrationTable() {
    return kTable;
}

}  // namespace KvMetaData
