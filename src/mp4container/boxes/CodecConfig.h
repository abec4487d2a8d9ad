// The boxes inside a sample entry that configure its decoder, 'esds' apart.
#pragma once

#include "mp4container/boxes/Fields.h"

namespace KvMetaData::Mp4 {

/// 'avcC', and 'mvcC' for multiview.
struct AvcConfig {
    uint8_t version = 1;
    uint8_t profile = 0;
    uint8_t profileCompatibility = 0;
    uint8_t level = 0;
    bool completeRepresentation = true;  // 'mvcC' only
    uint8_t lengthSizeMinusOne = 0;
    uint8_t spsCount = 0;
    uint8_t ppsCount = 0;
    ByteVector parameterSets;  // every SPS, then every PPS, each after its 16-bit length
    // Counts the length prefixes too and marks where the PPSs start, so it must change together
    // with parameterSets. One SPS of 20 bytes and one PPS of 4 give 28 bytes in parameterSets and
    // an spsSize of 22.
    size_t spsSize = 0;

    Bytes SequenceSets() const { return Slice(parameterSets, 0, spsSize); }
    Bytes PictureSets() const { return Slice(parameterSets, spsSize); }
    /// Both come with their lengths; the counts are the caller's to set.
    void SetParameterSets(Bytes sequenceSets, Bytes pictureSets);
};

struct HevcConfig {
    struct Unit {
        ByteVector bytes;

        static void Layout(auto& io, auto& unit) { io.Sized(16, unit.bytes); }
    };

    struct Array {
        bool complete = false;
        uint8_t nalUnitType = 0;
        std::vector<Unit> units;

        static void Layout(auto& io, auto& array) {
            // The flag and the type share one byte: a complete array of type 33 starts with 0xA1.
            // The reader stops adding units once fewer than 2 bytes remain, so a false count
            // cannot grow the list past the body.
            io.Bits(1, array.complete).Reserved(1).Bits(6, array.nalUnitType).List(16, array.units, 2);
        }
    };

    uint8_t profileSpace = 0;
    bool highTier = false;
    uint8_t profileIdc = 0;
    uint32_t compatibilityFlags = 0;  // flag 0 is the highest bit
    uint64_t constraintFlags = 0;
    uint8_t levelIdc = 0;
    uint16_t minSpatialSegmentation = 0;
    uint8_t parallelismType = 0;
    uint8_t chromaFormat = 0;
    uint8_t bitDepthLumaMinus8 = 0;
    uint8_t bitDepthChromaMinus8 = 0;
    // 25 frames a second is stored as 6400.
    uint16_t avgFrameRate = 0;  // frames in 256 seconds
    uint8_t constantFrameRate = 0;
    uint8_t temporalLayers = 0;
    bool temporalIdNested = false;
    uint8_t lengthSizeMinusOne = 0;
    std::vector<Array> arrays;

    static void Layout(auto& io, auto& box) {
        // The writer puts 1 here and the reader passes over the byte, so a body of another version
        // is read with the same layout.
        io.Reserved(8, 1);  // configurationVersion
        io.Bits(2, box.profileSpace).Bits(1, box.highTier).Bits(5, box.profileIdc);
        io.Bits(32, box.compatibilityFlags).Bits(48, box.constraintFlags).Bits(8, box.levelIdc);
        // The writer fills the reserved bits with ones and the reader drops them, so a
        // minSpatialSegmentation of 0 is written as F0 00.
        io.Reserved(4, kOnes).Bits(12, box.minSpatialSegmentation);
        io.Reserved(6, kOnes).Bits(2, box.parallelismType);
        io.Reserved(6, kOnes).Bits(2, box.chromaFormat);
        io.Reserved(5, kOnes).Bits(3, box.bitDepthLumaMinus8);
        io.Reserved(5, kOnes).Bits(3, box.bitDepthChromaMinus8);
        // After the 16-bit rate, four fields share one byte across this statement and the next: 0,
        // 1, true and 3 give 0x0F. They must keep adding up to 8 bits, or the array count would
        // start off a byte boundary.
        io(box.avgFrameRate).Bits(2, box.constantFrameRate).Bits(3, box.temporalLayers);
        io.Bits(1, box.temporalIdNested).Bits(2, box.lengthSizeMinusOne).List(8, box.arrays, 3);
    }
};

/// The 'uuid' box by which some portable players accept an AVC track.
struct CompatibilityBox {
    static constexpr Uuid kUuid = {0x6B, 0x68, 0x40, 0xF2, 0x5F, 0x24, 0x4F, 0xC5,
                                   0xBA, 0x39, 0xA5, 0x1B, 0xCF, 0x03, 0x23, 0xF3};
    uint32_t value = 0;

    // Covers only the four bytes after the identifier, which BoxWriter::Box puts between the type
    // and the body of a 'uuid' box.
    static void Layout(auto& io, auto& box) { io(box.value); }
};

struct BitRateBox {
    uint32_t bufferSize = 0;
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;

    static void Layout(auto& io, auto& box) { io(box.bufferSize, box.maxBitRate, box.avgBitRate); }
};

struct H263Config {
    FourCC vendor = 0;
    uint8_t decoderVersion = 0;
    uint8_t level = 0;
    uint8_t profile = 0;

    static void Layout(auto& io, auto& box) { io(box.vendor, box.decoderVersion, box.level, box.profile); }
};

struct FieldHandling {
    uint8_t count = 0;
    uint8_t ordering = 0;

    static void Layout(auto& io, auto& box) { io(box.count, box.ordering); }
};

// The two numbers form a ratio of pixel width to height. Both are 0 by default and when the body
// is empty, so check vSpacing before dividing by it.
struct PixelAspect {
    uint32_t hSpacing = 0;
    uint32_t vSpacing = 0;

    static void Layout(auto& io, auto& box) { io(box.hSpacing, box.vSpacing); }
};

struct Vc1Config {
    static constexpr uint8_t kSimple = 0, kMain = 4, kAdvanced = 12;

    uint8_t profile = 0;
    uint8_t level = 0;
    // The simple and main profiles: STRUCT_C, then STRUCT_B.
    uint32_t sequenceFields = 0;
    uint8_t levelAndCbr = 0;
    uint32_t hrdBuffer = 0;
    uint32_t hrdRate = 0;
    uint32_t frameRate = 0;  // of the advanced profile too
    // The advanced profile.
    uint16_t advancedFields = 0;
    ByteVector sequenceHeader;  // with the entry point

    // The profile is read first because it selects the rest of the body. Simple and main take 17
    // bytes in all; advanced takes 7 and then the sequence header. With any other profile only the
    // first byte is read or written.
    static void Layout(auto& io, auto& box) {
        io.Bits(4, box.profile).Bits(3, box.level).Reserved(1);
        if (box.profile == kSimple || box.profile == kMain) {
            io(box.sequenceFields, box.levelAndCbr).Bits(24, box.hrdBuffer);
            io(box.hrdRate, box.frameRate);
        } else if (box.profile == kAdvanced) {
            // The header has no length of its own and must stay last, since Tail takes all that
            // remains.
            io(box.advancedFields, box.frameRate).Tail(box.sequenceHeader);
        }
    }
};

struct AmrConfig {
    FourCC vendor = 0;
    uint8_t decoderVersion = 0;
    uint16_t modeSet = 0;
    uint8_t modeChangePeriod = 0;
    uint8_t framesPerSample = 0;

    static void Layout(auto& io, auto& box) {
        io(box.vendor, box.decoderVersion, box.modeSet, box.modeChangePeriod, box.framesPerSample);
    }
};

struct AmrWbPlusConfig {
    FourCC vendor = 0;
    uint8_t decoderVersion = 0;

    static void Layout(auto& io, auto& box) { io(box.vendor, box.decoderVersion); }
};

/// 'devc', 'dqcp' and 'dsmv', of which only the presence is known.
struct UnreadConfig {
    // Takes nothing from the reader and gives nothing to the writer, so ReadFields succeeds
    // whatever the body holds.
    static void Layout(auto&, auto&) {}
};

struct Endianness {
    uint16_t littleEndian = 0;

    static void Layout(auto& io, auto& box) { io(box.littleEndian); }
};

struct Ac3Config {
    // The body does not tell which form it has, so this must be set before Layout runs, for
    // reading as for writing.
    bool shortForm = false;  // in a 'sac3' entry the box holds the bsid alone
    uint8_t fscod = 0;
    uint8_t bsid = 0;
    uint8_t bsmod = 0;
    uint8_t acmod = 0;
    bool lfeOn = false;
    uint8_t bitRateCode = 0;

    static void Layout(auto& io, auto& box) {
        if (box.shortForm) {
            io.Reserved(8, 1).Reserved(3).Bits(5, box.bsid);
        } else {
            // This row and the next make 24 bits, and fields cross byte boundaries: fscod 0, bsid
            // 8, bsmod 0, acmod 7, lfeOn set and bitRateCode 14 give 10 3D C0.
            io.Bits(2, box.fscod).Bits(5, box.bsid).Bits(3, box.bsmod).Bits(3, box.acmod).Bits(1, box.lfeOn);
            io.Bits(5, box.bitRateCode).Reserved(5);
        }
    }
};

struct Eac3Config {
    struct Substream {
        uint8_t fscod = 0;
        uint8_t bsid = 0;
        bool asvc = false;
        uint8_t bsmod = 0;
        uint8_t acmod = 0;
        bool lfeOn = false;
        uint8_t dependentCount = 0;
        uint16_t channelLocations = 0;

        static void Layout(auto& io, auto& sub) {
            io.Bits(2, sub.fscod).Bits(5, sub.bsid).Reserved(1).Bits(1, sub.asvc).Bits(3, sub.bsmod);
            io.Bits(3, sub.acmod).Bits(1, sub.lfeOn).Reserved(3).Bits(4, sub.dependentCount);
            // The fields so far take 23 bits. With dependent substreams 9 more make 4 bytes,
            // otherwise one reserved bit makes 3, so the next substream starts on a byte boundary
            // either way.
            if (sub.dependentCount > 0) {
                io.Bits(9, sub.channelLocations);
            } else {
                io.Reserved(1);
            }
        }
    };

    uint16_t dataRate = 0;
    uint8_t lastSubstream = 0;
    std::array<Substream, 8> substreams;

    static void Layout(auto& io, auto& box) {
        io.Bits(13, box.dataRate).Bits(3, box.lastSubstream);
        // lastSubstream is an index, so 0 still means one substream. A value read from the file
        // has 3 bits and the remainder leaves it alone. On writing, the remainder matches the bits
        // that are stored: 9 is written as 1, and two substreams follow.
        for (size_t i = 0; i <= box.lastSubstream % box.substreams.size(); ++i) io(box.substreams[i]);
    }
};

/// Those of the main program: the first independent substream and what its dependent ones add. 0 for a coding mode that
/// does not exist.
unsigned Eac3ChannelCount(const Eac3Config& config);

struct DtsConfig {
    uint32_t samplingRate = 0;
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;
    uint8_t pcmSampleDepth = 0;
    uint8_t frameDuration = 0;
    uint8_t streamConstruction = 0;
    bool coreLfePresent = false;
    uint8_t coreLayout = 0;
    uint16_t coreSize = 0;
    bool stereoDownmix = false;
    uint8_t representationType = 0;
    uint16_t channelLayout = 0;
    bool multiAsset = false;
    bool lbrDurationMod = false;
    bool reservedBoxPresent = false;

    static void Layout(auto& io, auto& box) {
        io(box.samplingRate, box.maxBitRate, box.avgBitRate, box.pcmSampleDepth);
        io.Bits(2, box.frameDuration).Bits(5, box.streamConstruction).Bits(1, box.coreLfePresent);
        io.Bits(6, box.coreLayout).Bits(14, box.coreSize).Bits(1, box.stereoDownmix).Bits(3, box.representationType);
        io(box.channelLayout).Bits(1, box.multiAsset).Bits(1, box.lbrDurationMod).Bits(1, box.reservedBoxPresent);
        // Completes the last byte. The writer puts out a byte only at its eighth bit, so without
        // this the three flags above would be lost.
        io.Reserved(5);
    }
};

struct AlacConfig {
    uint32_t frameLength = 0;
    uint8_t compatibleVersion = 0;
    uint8_t bitDepth = 0;
    uint8_t pb = 0;
    uint8_t mb = 0;
    uint8_t kb = 0;
    uint8_t channels = 0;
    uint16_t maxRun = 0;
    uint32_t maxFrameBytes = 0;
    uint32_t avgBitRate = 0;
    uint32_t samplingRate = 0;

    static void Layout(auto& io, auto& box) {
        io.ReservedBytes(4);  // version and flags
        io(box.frameLength, box.compatibleVersion, box.bitDepth, box.pb, box.mb, box.kb, box.channels);
        io(box.maxRun, box.maxFrameBytes, box.avgBitRate, box.samplingRate);
    }
};

struct ChannelLayout {
    uint32_t tag = 0;
    uint32_t bitmap = 0;
    uint32_t descriptionCount = 0;  // the descriptions themselves are not read

    static void Layout(auto& io, auto& box) {
        io.ReservedBytes(4);  // version and flags
        io(box.tag, box.bitmap, box.descriptionCount);
    }
};

struct FontTable {
    struct Font {
        uint16_t id = 0;
        std::string name;

        // A name is limited to 255 bytes by its one-byte length. Id 1 and the name Serif take 8
        // bytes: 00 01 05 and the five letters.
        static void Layout(auto& io, auto& font) { io(font.id).Sized(8, font.name); }
    };

    std::vector<Font> fonts;

    static void Layout(auto& io, auto& box) { io.List(16, box.fonts, 3); }
};

// AvcConfig has no Layout, so ReadFields and WriteFields cannot take it and it needs functions of
// its own.
Status ReadAvcConfig(BoxReader& in, AvcConfig& box);
Status WriteAvcConfig(BoxWriter& out, const AvcConfig& box);
Status ReadMvcConfig(BoxReader& in, AvcConfig& box);
Status WriteMvcConfig(BoxWriter& out, const AvcConfig& box);
Status WriteVc1Config(BoxWriter& out, const Vc1Config& box);
Status ReadAlacConfig(BoxReader& in, AlacConfig& box);
Status ReadChannelLayout(BoxReader& in, ChannelLayout& box);

}  // namespace KvMetaData::Mp4
