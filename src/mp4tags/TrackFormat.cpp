/*
 * Finds the name of a track's codec and stores it with the stream number and the bit rates. AVI
 * and ASF tracks are looked up by compression code or wave format tag. For other containers the
 * lowered sample-entry format is searched in the table for the handler type, and the object type
 * decides when no row matches. GetMp4TrackFormatName only looks up, while
 * SetMp4TrackFormatProperties also stores the result and returns the same record to its caller.
 */
#include "mp4tags/TrackFormat.h"

#include "base/Ascii.h"
#include "base/BitReader.h"
#include "base/Table.h"

namespace KvMetaData {
namespace {

using Mp4::HandlerType;

// The search compares whole codes with what LoweredFormat returns, so a key with a capital letter
// would never match. Short codes are padded with spaces to four characters.
struct FormatName {
    FourCC format;  // in lower case, which also turns the wave format tag 0x55 into a 'u'
    const char16_t* name;
};

// There is no row for mp4v, because that code covers several codecs; the object type tells them
// apart, 0x20 giving MPEG4_P2.
constexpr FormatName kMp4FourccVideoNames[] = {
    {"avc1"_4cc, u"MPEG4_H264"},
    {"avcp"_4cc, u"AVCP"},
    {"cfhd"_4cc, u"CINEFORM_HD"},
    {"drac"_4cc, u"DIRAC"},
    {"dv10"_4cc, u"VOODDO_UNCOMPRESSED"},
    {"dvoo"_4cc, u"VOODDO_UNCOMPRESSED"},
    {"dvor"_4cc, u"VOODDO_UNCOMPRESSED"},
    {"dvtv"_4cc, u"VOODDO_UNCOMPRESSED"},
    {"dvvt"_4cc, u"VOODDO_UNCOMPRESSED"},
    {"dvc "_4cc, u"DVSD"},
    {"dvcp"_4cc, u"DVSD"},
    {"dvh5"_4cc, u"DVCPRO_HD"},
    {"dvh6"_4cc, u"DVCPRO_HD"},
    {"dvhp"_4cc, u"DVCPRO_HD"},
    {"civd"_4cc, u"CINEPAK"},
    {"cvid"_4cc, u"CINEPAK"},
    {"encv"_4cc, u"ENCV"},
    {"flic"_4cc, u"FLIC"},
    {"fmp4"_4cc, u"MPEG4_P2"},
    {"h261"_4cc, u"MPEG4_H261"},
    {"h263"_4cc, u"MPEG4_H263"},
    {"hd10"_4cc, u"VOODDO_UNCOMPRESSED"},
    {"gif "_4cc, u"GIF"},
    {"iv41"_4cc, u"INTEL_INDEO"},
    {"jpeg"_4cc, u"MJPEG"},
    {"m105"_4cc, u"MATROX_105"},
    {"mjp2"_4cc, u"MJPEG"},
    {"mjpa"_4cc, u"MJPEG"},
    {"mjpb"_4cc, u"MJPEG"},
    {"mp42"_4cc, u"MPEG4_P2"},
    {"png "_4cc, u"PNG"},
    {"pntg"_4cc, u"PNTG"},
    {"rle "_4cc, u"APPLE_RLE"},
    {"rpza"_4cc, u"ROADPIZZA"},
    {"s263"_4cc, u"MPEG4_H263"},
    {"shr0"_4cc, u"SHEER"},
    {"shr1"_4cc, u"SHEER"},
    {"shr2"_4cc, u"SHEER"},
    {"shr3"_4cc, u"SHEER"},
    {"shr4"_4cc, u"SHEER"},
    {"svq1"_4cc, u"SVQ1"},
    {"svq3"_4cc, u"SVQ3"},
    {"tga "_4cc, u"TGA"},
    {"tiff"_4cc, u"TIFF"},
    {"vc-1"_4cc, u"VC1"},
    {"wrle"_4cc, u"APPLE_RLE_BMP"},
    {"raw "_4cc, u"UNCOMPRESSED"},
    {"3iv1"_4cc, u"MPEG4_P2"},
    {"3iv2"_4cc, u"MPEG4_P2"},
    {"hvc1"_4cc, u"MPEGH_H265"},
    {"hev1"_4cc, u"MPEGH_H265"},
};

// The two keys that begin with ms hold a wave format tag in their last two bytes: 0x55 is a
// capital U and arrives lowered, while 0x11 is no letter and arrives unchanged. The code mp4a has
// no row, so that such tracks are named by their object type.
constexpr FormatName kMp4FourccAudioNames[] = {
    {"ac-3"_4cc, u"AC3"},          {"alac"_4cc, u"ALAC"},
    {"agsm"_4cc, u"GSM0610"},      {"alaw"_4cc, u"ALAW"},
    {"dra1"_4cc, u"DRA"},          {"dtsc"_4cc, u"HDA"},
    {"dtsh"_4cc, u"HDA_HD"},       {"dtsl"_4cc, u"HDA_HD_Lossless"},
    {"dvca"_4cc, u"LPCM"},         {"dvi "_4cc, u"ADPCM"},
    {"ec-3"_4cc, u"UNKNOWN"},      {"enca"_4cc, u"ENCA"},
    {"fl32"_4cc, u"PCM"},          {"fl64"_4cc, u"PCM"},
    {"g719"_4cc, u"G719"},         {"g726"_4cc, u"G726"},
    {"ima4"_4cc, u"ADPCM"},        {"in24"_4cc, u"PCM"},
    {"in32"_4cc, u"PCM"},          {"lpcm"_4cc, u"LPCM"},
    {"ms\0u"_4cc, u"MPEG1_L3"},    {"ms\0\x11"_4cc, u"ADPCM"},
    {"qdm2"_4cc, u"QDM2"},         {"qdmc"_4cc, u"QDM1"},
    {"qclp"_4cc, u"QCLEP"},        {"raw "_4cc, u"PCM"},
    {"sac3"_4cc, u"AC3"},          {"samr"_4cc, u"AMR"},
    {"sawb"_4cc, u"AMR-WB"},       {"sawp"_4cc, u"AMR-WB"},
    {"sevc"_4cc, u"EVRC"},         {"sowt"_4cc, u"PCM"},
    {"sqcp"_4cc, u"QCELP"},        {"ssmv"_4cc, u"SMV"},
    {"twos"_4cc, u"PCM"},          {"ulaw"_4cc, u"MULAW"},
    {"vdva"_4cc, u"LPCM"},         {".mp3"_4cc, u"MPEG"},
    {"ape "_4cc, u"MONKEYSAUDIO"},
};

constexpr FormatName kMp4FourccOtherNames[] = {
    {"encs"_4cc, u"ENC_SYS"},    {"enct"_4cc, u"ENC_TXT"},
    {"ixse"_4cc, u"DVB_TLIT"},   {"m2ts"_4cc, u"MPEG2_DMB_Transport"},
    {"mlix"_4cc, u"DVB_MLIT"},   {"mp4s"_4cc, u"MPEG4_SYS"},
    {"oksd"_4cc, u"OMAKeys"},    {"trp "_4cc, u"RTP_Hints"},
    {"srtp"_4cc, u"SRTP_Hints"}, {"text"_4cc, u"TXT"},
    {"tx3g"_4cc, u"TIMED_TXT"},  {"xml "_4cc, u"XML_TXT"},
};

// Both ends belong to the range, so 0x60 and 0x65 are both MPEG2.
struct ObjectTypeName {
    uint8_t first;
    uint8_t last;
    const char16_t* name;
};

// The ranges do not overlap, so the order of the rows has no effect. Types that carry an
// audio-specific configuration never get here, as NameOfObjectType handles them first.
constexpr ObjectTypeName kObjectTypeNames[] = {
    {0x20, 0x20, u"MPEG4_P2"}, {0x60, 0x65, u"MPEG2"}, {0x69, 0x69, u"MPEG"},       {0x6A, 0x6A, u"MPEG1"},
    {0x6B, 0x6B, u"MPEG"},     {0x6C, 0x6C, u"MJPEG"}, {0xE0, 0xE0, u"PCM"},        {0xE1, 0xE1, u"QCELP"},
    {0xE2, 0xE2, u"AC3"},      {0xE6, 0xE6, u"LPCM"},  {0xF1, 0xF1, u"MPEG4_H264"}, {0xF2, 0xF2, u"MPEG4_H263"},
};

std::span<const FormatName> NamesFor(HandlerType type) {
    if (type == HandlerType::Video) return kMp4FourccVideoNames;
    if (type == HandlerType::Sound) return kMp4FourccAudioNames;
    return kMp4FourccOtherNames;
}

// The type takes 5 bits, or 11 when those are all ones. A configuration starting with 0x12 has the
// bits 00010, type 2, and is AAC. One starting with 0xF8 0xA0 has 11111 and then 000101, which
// makes 32 + 5 = 37, and is SLS.
const char16_t* NameOfAudioObjectType(Bytes audioSpecificConfig) {
    constexpr uint32_t kEscape = 31;
    BitReader in(audioSpecificConfig);
    uint32_t type = in.Read(5);
    if (type == kEscape) type = 32 + in.Read(6);
    if (IsOneOf(type, 1, 2, 3, 4, 5, 29)) return u"AAC";
    // Types 37 and 38 come only through the escape, so the reader must still be good after the six
    // extra bits.
    return in.Ok() && IsOneOf(type, 37, 38) ? u"SLS" : kUnknownFormat;
}

const char16_t* NameOfObjectType(const Mp4::TrackInfo& track) {
    if (Mp4::CarriesAudioSpecificConfig(track.objectType)) return NameOfAudioObjectType(track.decoderConfig);
    for (const ObjectTypeName& row : kObjectTypeNames) {
        if (track.objectType >= row.first && track.objectType <= row.last) return row.name;
    }
    return kUnknownFormat;
}

// AVI and ASF tracks have a compression code or a wave format tag for a format.
Mp4TrackFormat WindowsFormatOf(const Mp4::TrackInfo& track) {
    if (track.handlerType == HandlerType::Video)
        return {.name = LookupFourCCName(track.format), .fourCc = track.format};
    // Tracks that are neither video nor sound keep the defaults: the unknown name, no tag and no
    // code.
    if (track.handlerType != HandlerType::Sound) return {};
    // Only the low 16 bits are the tag, so a format of 0x6D730055 gives 0x0055.
    const auto tag = uint16_t(track.format);
    return {.name = LookupAudioFormatName(MediaGuid(tag), track.samplingRate), .formatTag = tag};
}

// Zero and everything from INT32_MAX up count as no bit rate at all.
bool IsBitRate(uint32_t value) {
    return value > 0 && value < INT32_MAX;
}

}  // namespace

Mp4TrackFormat GetMp4TrackFormatName(const Mp4::TrackInfo& track, Mp4::ContainerFileKind kind) {
    if (IsOneOf(kind, Mp4::ContainerFileKind::Avi, Mp4::ContainerFileKind::Asf)) return WindowsFormatOf(track);
    const FourCC format = LoweredFormat(track);
    const auto names = NamesFor(track.handlerType);
    // Protected tracks marked drms or drmi have no row in the tables, so their name comes from the
    // object type.
    const FormatName* row = FindRow(names, &FormatName::format, format);
    return {.name = row ? row->name : NameOfObjectType(track), .isProtected = IsOneOf(format, "drms"_4cc, "drmi"_4cc)};
}

Mp4TrackFormat SetMp4TrackFormatProperties(const Properties& stream, const Mp4::TrackInfo& track,
                                           Mp4::ContainerFileKind kind) {
    const Mp4TrackFormat format = GetMp4TrackFormatName(track, kind);
    stream.Set(Property::StreamFormat, format.name);
    stream.Set(Property::OriginalStreamNumber, track.trackId);
    // Zero stands for absent. At most one of the two is set, and neither outside AVI and ASF.
    if (format.formatTag != 0) stream.Set(Property::FormatTag, format.formatTag);
    if (format.fourCc != 0) stream.Set(Property::FourCC, FourCCToUpperString(format.fourCc));

    // A usable stated average wins. Otherwise the rate is worked out from the track's tables, if
    // there is a track; without one the unusable average is kept and the next check drops it.
    const uint32_t bitRate =
        IsBitRate(track.avgBitRate) || !track.track ? track.avgBitRate : TrackGetBitRate(*track.track);
    if (IsBitRate(bitRate)) stream.Set(Property::BitRate, bitRate);
    if (IsBitRate(track.maxBitRate)) stream.Set(Property::MaxBitRate, track.maxBitRate);
    return format;
}

FourCC LoweredFormat(const Mp4::TrackInfo& track) {
    // The code goes through text to lower its letters and is packed again with the first character
    // highest: AVC1, 0x41564331, becomes 0x61766331. The text is a temporary, so it has to be read
    // within this one statement.
    return LoadBe<FourCC>(AsBytes(Lowered(FourCcText(track.format))));
}

}  // namespace KvMetaData
