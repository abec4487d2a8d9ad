// The 'esds' box: an MPEG-4 elementary stream descriptor with its decoder and sync layer configurations.
#pragma once

#include "mp4container/boxes/Fields.h"

namespace KvMetaData::Mp4 {

struct SyncLayerConfig {
    static constexpr uint8_t kCustom = 0, kNullHeader = 1, kForMp4Files = 2;

    uint8_t predefined = kForMp4Files;
    bool useAccessUnitStart = false;
    bool useAccessUnitEnd = false;
    bool useRandomAccessPoint = false;
    bool hasRandomAccessUnitsOnly = false;
    bool usePadding = false;
    bool useTimeStamps = false;
    bool useIdle = false;
    bool hasDuration = false;
    uint32_t timeStampResolution = 0;
    uint32_t ocrResolution = 0;
    uint8_t timeStampLength = 0;
    uint8_t ocrLength = 0;
    uint8_t accessUnitLength = 0;
    uint8_t instantBitRateLength = 0;
    uint8_t degradationPriorityLength = 0;
    uint8_t accessUnitSequenceLength = 0;
    uint8_t packetSequenceLength = 0;
    uint32_t timeScale = 0;
    uint16_t accessUnitDuration = 0;
    uint16_t compositionUnitDuration = 0;
    uint64_t startDecodingTimeStamp = 0;
    uint64_t startCompositionTimeStamp = 0;
};

struct EsDescriptor {
    VersionAndFlags full;
    uint16_t esId = 0;
    bool dependsOnStream = false;
    bool hasUrl = false;
    bool hasOcrStream = false;
    uint8_t streamPriority = 0;
    uint16_t dependsOnEsId = 0;
    std::string url;
    uint16_t ocrEsId = 0;

    uint8_t objectType = 0;
    uint8_t streamType = 0;
    bool upStream = false;
    uint32_t bufferSize = 0;  // 24 bits in the file
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;
    ByteVector decoderSpecificInfo;

    SyncLayerConfig syncLayer;
};

/// MPEG-4 audio and the three MPEG-2 AAC profiles, whose decoder-specific information is an AudioSpecificConfig.
constexpr bool CarriesAudioSpecificConfig(uint8_t objectType) {
    return objectType == 0x40 || (objectType >= 0x66 && objectType <= 0x68);
}

Status ReadEsDescriptor(BoxReader& in, EsDescriptor& descriptor);
/// Only the sync layer configuration of MP4 files can be written.
Status WriteEsDescriptor(BoxWriter& out, const EsDescriptor& descriptor);

/// Once one length of a file took all four bytes, every length is written that way.
uint32_t ReadDescriptorLength(BoxReader& in);
void WriteDescriptorLength(BoxWriter& out, uint32_t length);
size_t DescriptorLengthSize(uint32_t length, bool fourBytes);

}  // namespace KvMetaData::Mp4
