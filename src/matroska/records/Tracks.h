// The records of the Tracks element. An absent field is zero or empty, not the format's default.
#pragma once

#include <vector>

#include "matroska/ebml/Walk.h"

namespace KvMetaData::Matroska {

// Turns the track part of a Matroska file into plain records. Each record gives its own element ID
// as a template argument and its children's IDs in their initialisers, and its Parse hands all its
// children to ParseChildren, which fills them from the reader. The records nest: MkvTracks holds
// the entries, an entry holds its video, audio and encoding records, and all are held by value. A
// new child needs both a member and a place in the argument list of Parse; with the member alone
// it would compile and keep its initial value.
struct MkvVideo : EbmlMaster<0xE0> {
    bool Parse(EbmlReader& reader) {
        return ParseChildren(*this, reader, flagInterlaced, stereoMode, pixelWidth, pixelHeight, pixelCropBottom,
                             pixelCropTop, pixelCropLeft, pixelCropRight, displayWidth, displayHeight, displayUnit,
                             aspectRatioType, colourSpace, gammaValue);
    }

    // IDs are written with the EBML length marker left in, as they stand in the file. The highest
    // set bit tells the size: 0x9A takes one byte, 0x53B8 two and 0x2EB524 three.
    EbmlUIntElement flagInterlaced{0x9A};
    EbmlUIntElement stereoMode{0x53B8};
    EbmlUIntElement pixelWidth{0xB0};
    EbmlUIntElement pixelHeight{0xBA};
    EbmlUIntElement pixelCropBottom{0x54AA};
    EbmlUIntElement pixelCropTop{0x54BB};
    EbmlUIntElement pixelCropLeft{0x54CC};
    EbmlUIntElement pixelCropRight{0x54DD};
    // Zero when the file gives no display size, so a user of the record has to fall back on the
    // pixel size and crop itself.
    EbmlUIntElement displayWidth{0x54B0};
    EbmlUIntElement displayHeight{0x54BA};
    EbmlUIntElement displayUnit{0x54B2};
    EbmlUIntElement aspectRatioType{0x54B3};
    EbmlBinaryElement colourSpace{0x2EB524};
    EbmlFloatElement gammaValue{0x2FB523};
};

struct MkvAudio : EbmlMaster<0xE1> {
    bool Parse(EbmlReader& reader) {
        return ParseChildren(*this, reader, samplingFrequency, outputSamplingFrequency, channels, channelPositions,
                             bitDepth);
    }

    EbmlFloatElement samplingFrequency{0xB5};
    EbmlFloatElement outputSamplingFrequency{0x78B5};
    // Zero when absent; the format's default of one channel is not filled in here.
    EbmlUIntElement channels{0x9F};
    EbmlBinaryElement channelPositions{0x7D7B};
    EbmlUIntElement bitDepth{0x6264};
};

struct MkvContentCompression : EbmlMaster<0x5034> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, algorithm, settings); }

    // Zero is the format's code for zlib and also the value of a record that was never filled, so
    // zero alone does not show that a track is compressed.
    EbmlUIntElement algorithm{0x4254};
    EbmlBinaryElement settings{0x4255};
};

struct MkvContentEncoding : EbmlMaster<0x6240> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, compression, order, scope, type); }

    MkvContentCompression compression;
    EbmlUIntElement order{0x5031};
    EbmlUIntElement scope{0x5032};
    EbmlUIntElement type{0x5033};
};

struct MkvContentEncodings : EbmlMaster<0x6D80> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, encoding); }

    MkvContentEncoding encoding;  // several merge into one
};

// The underlying type is fixed, so a cast from any stored number is well defined, even one without
// a name here. Code that switches on it must expect such values, among them 0 for an entry without
// a type.
enum class MkvTrackType : uint64_t { Video = 1, Audio = 2, Subtitle = 0x11 };

struct MkvTrackEntry : EbmlMaster<0xAE> {
    MkvTrackType Type() const { return MkvTrackType(trackType.value); }
    uint32_t Number() const { return uint32_t(trackNumber.value); }

    bool Parse(EbmlReader& reader) {
        return ParseChildren(*this, reader, crc32, trackNumber, trackUid, trackType, flagEnabled, flagDefault,
                             flagForced, flagLacing, minCache, maxCache, defaultDuration, trackTimecodeScale,
                             trackOffset, maxBlockAdditionId, name, language, codecId, codecPrivate, codecName,
                             attachmentLink, codecSettings, codecInfoUrl, codecDownloadUrl, codecDecodeAll,
                             trackOverlay, video, audio, contentEncodings);
    }

    EbmlCrc32Element crc32;
    EbmlUIntElement trackNumber{0xD7};
    EbmlUIntElement trackUid{0x73C5};
    EbmlUIntElement trackType{0x83};
    EbmlUIntElement flagEnabled{0xB9};
    EbmlUIntElement flagDefault{0x88};
    EbmlUIntElement flagForced{0x55AA};
    EbmlUIntElement flagLacing{0x9C};
    EbmlUIntElement minCache{0x6DE7};
    EbmlUIntElement maxCache{0x6DF8};
    // For example, 40000000 stands for 25 frames a second. It is zero when absent, so test it
    // before dividing by it.
    EbmlUIntElement defaultDuration{0x23E383};  // of a frame, in nanoseconds
    EbmlFloatElement trackTimecodeScale{0x23314F};
    EbmlBinaryElement trackOffset{0x537F};
    EbmlUIntElement maxBlockAdditionId{0x55EE};
    EbmlStringElement name{0x536E};
    EbmlStringElement language{0x22B59C};
    EbmlStringElement codecId{0x86};
    EbmlBinaryElement codecPrivate{0x63A2};
    EbmlStringElement codecName{0x258688};
    EbmlUIntElement attachmentLink{0x7446};
    EbmlStringElement codecSettings{0x3A9697};
    EbmlStringElement codecInfoUrl{0x3B4040};
    EbmlStringElement codecDownloadUrl{0x26B240};
    EbmlUIntElement codecDecodeAll{0xAA};
    EbmlUIntElement trackOverlay{0x6FAB};
    // This and the audio record exist in every entry, whatever its kind; Type() tells which of
    // them has a meaning.
    MkvVideo video;
    MkvAudio audio;
    MkvContentEncodings contentEncodings;
};

struct MkvTracks : EbmlMaster<0x1654AE6B> {
    /// Far beyond any real file; further entries are dropped, which bounds the work done per track.
    static constexpr size_t kMaxEntries = 1024;

    bool Parse(EbmlReader& reader) {
        const bool parsed = ParseChildren(*this, reader, crc32, padding, entries);
        // The cut comes after parsing, so it limits what later code has to walk through and not
        // what is read. It keeps the first 1024 entries and is made even when parsing failed.
        if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
        return parsed;
    }

    EbmlCrc32Element crc32;
    EbmlVoidElement padding;
    // A vector, so that each track keeps a record of its own.
    std::vector<MkvTrackEntry> entries;
};

}  // namespace KvMetaData::Matroska
