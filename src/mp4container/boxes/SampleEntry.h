// The sample description box: one entry for each coding configuration of a track.
#pragma once

#include "mp4container/BoxId.h"
#include "mp4container/boxes/CodecConfig.h"
#include "mp4container/boxes/EsDescriptor.h"
#include "mp4container/boxes/Headers.h"

namespace KvMetaData::Mp4 {

/// Hint entries are placeholders that are neither parsed nor written.
enum class EntryFamily { Generic, Visual, Sound, Hint, Text };

EntryFamily EntryFamilyOf(HandlerType type);

struct VisualFields {
    static constexpr uint32_t k72Dpi = 0x00480000;

    uint16_t version = 0;
    uint16_t revision = 0;
    FourCC vendor = 0;
    uint32_t temporalQuality = 0;
    uint32_t spatialQuality = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t horizontalResolution = k72Dpi;
    uint32_t verticalResolution = k72Dpi;
    uint32_t dataSize = 0;
    uint16_t frameCount = 1;
    std::array<uint8_t, 32> compressorName{};  // the first byte is the length
    uint16_t depth = 24;
    int16_t colourTableId = -1;

    static void Layout(auto& io, auto& f) {
        io(f.version, f.revision, f.vendor, f.temporalQuality, f.spatialQuality, f.width, f.height);
        io(f.horizontalResolution, f.verticalResolution, f.dataSize, f.frameCount, f.compressorName);
        io(f.depth, f.colourTableId);
    }
};

struct SoundFields {
    uint16_t version = 0;
    uint16_t revision = 0;
    FourCC vendor = 0;
    uint16_t channels = 2;
    uint16_t sampleSize = 16;
    uint16_t compressionId = 0;
    uint16_t packetSize = 0;
    uint32_t samplingRate = 0;  // 16.16, but whole Hz in version 2
    // QuickTime's extensions; in version 2: frames in a packet, bytes in a packet, format flags, bits in a channel.
    uint32_t samplesPerPacket = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t bytesPerSample = 0;

    uint32_t Hertz() const { return version == 2 ? samplingRate : samplingRate >> 16; }
    /// The 16.16 form of a rate; 0 for one that it cannot hold.
    static uint32_t FixedRate(uint32_t hertz) { return hertz > UINT16_MAX ? 0 : hertz << 16; }

    static void Layout(auto& io, auto& f) {
        io(f.version, f.revision, f.vendor, f.channels, f.sampleSize, f.compressionId, f.packetSize, f.samplingRate);
    }
};

struct TextFields {
    using Colour = std::array<uint8_t, 4>;

    uint32_t displayFlags = 0;
    uint8_t horizontalJustification = 0;
    uint8_t verticalJustification = 0;
    Colour backgroundColour{};
    std::array<uint16_t, 4> textBox{};  // top, left, bottom, right
    uint16_t startChar = 0;
    uint16_t endChar = 0;
    uint16_t fontId = 0;
    uint8_t faceFlags = 0;
    uint8_t fontSize = 0;
    Colour textColour{};

    static void Layout(auto& io, auto& f) {
        io(f.displayFlags, f.horizontalJustification, f.verticalJustification, f.backgroundColour, f.textBox);
        io(f.startChar, f.endChar, f.fontId, f.faceFlags, f.fontSize, f.textColour);
    }
};

/// The family of the description tells which of the fields and children are in use.
struct SampleEntry {
    FourCC format = 0;
    uint16_t dataReferenceIndex = 1;
    VisualFields visual;
    SoundFields sound;
    TextFields text;

    Slot<EsDescriptor> esds;

    Slot<AvcConfig> avcC;
    Slot<Vc1Config> dvc1;
    Slot<CompatibilityBox> compatibility;
    Slot<BitRateBox> btrt;
    Slot<H263Config> d263;
    Slot<FieldHandling> fiel;
    Slot<AvcConfig> mvcC;
    Slot<PixelAspect> pasp;
    Slot<HevcConfig> hvcC;

    Slot<AmrConfig> damr;
    Slot<AmrWbPlusConfig> dawp;
    Slot<Ac3Config> dac3;
    Slot<Eac3Config> dec3;
    Slot<DtsConfig> ddts;
    Slot<AlacConfig> alac;
    Slot<ChannelLayout> chan;
    Slot<Endianness> enda;
    Slot<UnreadConfig> devc, dqcp, dsmv;

    Slot<FontTable> ftab;

    /// All that follows the fixed fields, when no child configures the decoder or when 'hvcC' does. Never written.
    Bytes extension;
};

struct SampleDescription {
    VersionAndFlags full;
    EntryFamily family = EntryFamily::Generic;
    std::vector<SampleEntry> entries;
};

template <class Parent>
struct BoxDescriptor;

/// The children that entries of a family can have, for the operations of BoxList.h.
std::span<const BoxDescriptor<SampleEntry>> SampleEntryChildren(EntryFamily family);
/// As BoxCreateChild, but a 'pasp' replaces the one that is there.
Status SampleEntryCreateChild(SampleEntry& entry, EntryFamily family, BoxId id);

Status ReadSampleDescription(ContainerFile& file, const BoxHeader& header, SampleDescription& box);
/// Sound entries are written as version 0 and text entries in the 3GPP form, however they were read.
Status WriteSampleDescription(BoxWriter& out, const SampleDescription& box);

}  // namespace KvMetaData::Mp4
