/*
 * Maps the codec identifiers of different containers (FourCCs, media subtype GUIDs, audio format
 * GUIDs and wave format tags) to one set of names by searching constant tables. Identifiers are
 * first brought to a table's key form: a wave format tag becomes a GUID, and a FourCC-based
 * subtype GUID becomes a FourCC. NameIn then does the search, and a key without a row gives
 * kUnknownFormat, so the lookups do not return null. Nothing here changes at run time, and the
 * names need no freeing.
 */
#include "lib/CodecNames.h"

#include "base/Ascii.h"
#include "base/Guid.h"
#include "base/Table.h"
#include "base/Text.h"

namespace KvMetaData {
namespace {

template <class Key>
struct NameRow {
    // In the FourCC table the letters must be upper case, because LookupFourCCName raises the
    // code's letters before searching and would not find a lower-case key.
    Key key;
    // Points to a string literal, which lives as long as the library, so the lookups hand the
    // pointer out without copying.
    const char16_t* name;
};

// The small numbers are the compression kinds of a bitmap header.
constexpr NameRow<FourCC> FourCCNameTable[] = {
    {"MPEG"_4cc, u"MPEG1"},        {"MP2T"_4cc, u"MPEG2"},
    {"DVR "_4cc, u"MPEG2"},        {"MPG4"_4cc, u"MPEG4_P2"},
    {"MP42"_4cc, u"MPEG4_P2"},     {"MP43"_4cc, u"MPEG4_P2"},
    {"MP4S"_4cc, u"MPEG4_P2"},     {"MP4T"_4cc, u"MPEG4_P2"},
    {"MP4V"_4cc, u"MPEG4_P2"},     {"AMP4"_4cc, u"MPEG4_P2"},
    {"RMP4"_4cc, u"MPEG4_P2"},     {"3IV0"_4cc, u"MPEG4_P2"},
    {"3IV1"_4cc, u"MPEG4_P2"},     {"3IV2"_4cc, u"MPEG4_P2"},
    {"3IVD"_4cc, u"MPEG4_P2"},     {"3IVX"_4cc, u"MPEG4_P2"},
    {"3VID"_4cc, u"MPEG4_P2"},     {"M4S2"_4cc, u"MPEG4_P2"},
    {"AP41"_4cc, u"MPEG4_P2"},     {"FMP4"_4cc, u"MPEG4_P2"},
    {"BLZ0"_4cc, u"MPEG4_P2"},     {"EM4A"_4cc, u"MPEG4_P2"},
    {"SMP4"_4cc, u"MPEG4_P2"},     {"UMP4"_4cc, u"MPEG4_P2"},
    {"SEDG"_4cc, u"MPEG4_P2"},     {"VXIG"_4cc, u"MPEG4_P2"},
    {"D263"_4cc, u"MPEG4_H263"},   {"I263"_4cc, u"MPEG4_H263"},
    {"ILVR"_4cc, u"MPEG4_H263"},   {"H263"_4cc, u"MPEG4_H263"},
    {"L263"_4cc, u"MPEG4_H263"},   {"M263"_4cc, u"MPEG4_H263"},
    {"VDOW"_4cc, u"MPEG4_H263"},   {"VIVO"_4cc, u"MPEG4_H263"},
    {"X263"_4cc, u"MPEG4_H263"},   {"S263"_4cc, u"MPEG4_H263"},
    {"DAVC"_4cc, u"MPEG4_H264"},   {"SVQ3"_4cc, u"MPEG4_H264"},
    {"H264"_4cc, u"MPEG4_H264"},   {"X264"_4cc, u"MPEG4_H264"},
    {"VSSH"_4cc, u"MPEG4_H264"},   {"HVC1"_4cc, u"MPEGH_H265"},
    {"HEV1"_4cc, u"MPEGH_H265"},   {"DIV3"_4cc, u"DIVX"},
    {"DIV4"_4cc, u"DIVX"},         {"DIV5"_4cc, u"DIVX"},
    {"DIVX"_4cc, u"DIVX"},         {"DM4V"_4cc, u"DIVX"},
    {"DX50"_4cc, u"DIVX"},         {"SAN3"_4cc, u"DIVX"},
    {"XVID"_4cc, u"XVID"},         {"MJPG"_4cc, u"MJPEG"},
    {"MRLE"_4cc, u"MS_RLE"},       {"RLE "_4cc, u"MS_RLE"},
    {"RLE4"_4cc, u"MS_RLE"},       {"RLE8"_4cc, u"MS_RLE"},
    {SwapFourCc(1), u"MS_RLE"},    {SwapFourCc(2), u"MS_RLE"},
    {"WMV1"_4cc, u"WMV"},          {"WMV2"_4cc, u"WMV"},
    {"MSS1"_4cc, u"WMV"},          {"MSS2"_4cc, u"WMV"},
    {"WMVP"_4cc, u"WMV"},          {"WVP2"_4cc, u"WMV"},
    {"WMV3"_4cc, u"VC1"},          {"WVC1"_4cc, u"VC1"},
    {"WMVA"_4cc, u"WMV3AP"},       {SwapFourCc(0), u"UNCOMPRESSED"},
    {"CMYK"_4cc, u"UNCOMPRESSED"}, {"CPLA"_4cc, u"UNCOMPRESSED"},
    {"IRAW"_4cc, u"UNCOMPRESSED"}, {"RAW "_4cc, u"UNCOMPRESSED"},
    {"RGBT"_4cc, u"UNCOMPRESSED"}, {"SP40"_4cc, u"UNCOMPRESSED"},
    {"V210"_4cc, u"UNCOMPRESSED"}, {"Y411"_4cc, u"UNCOMPRESSED"},
    {"Y41P"_4cc, u"UNCOMPRESSED"}, {"Y444"_4cc, u"UNCOMPRESSED"},
    {"Y8  "_4cc, u"UNCOMPRESSED"}, {"YUVP"_4cc, u"UNCOMPRESSED"},
    {"YUY2"_4cc, u"UNCOMPRESSED"}, {"YV16"_4cc, u"UNCOMPRESSED"},
    {"YV92"_4cc, u"UNCOMPRESSED"}, {"DIB "_4cc, u"UNCOMPRESSED"},
    {"YV12"_4cc, u"UNCOMPRESSED"}, {"UYVY"_4cc, u"UNCOMPRESSED"},
    {"YVYU"_4cc, u"UNCOMPRESSED"}, {"YVU9"_4cc, u"UNCOMPRESSED"},
    {"CC12"_4cc, u"UNCOMPRESSED"}, {"YC12"_4cc, u"UNCOMPRESSED"},
    {"YUV9"_4cc, u"UNCOMPRESSED"}, {"IYUV"_4cc, u"UNCOMPRESSED"},
    {"I420"_4cc, u"UNCOMPRESSED"}, {"P422"_4cc, u"UNCOMPRESSED"},
    {"DVSD"_4cc, u"DVSD"},         {"IAN "_4cc, u"INTEL_INDEO"},
    {"IR21"_4cc, u"INTEL_INDEO"},  {"IV30"_4cc, u"INTEL_INDEO"},
    {"IV31"_4cc, u"INTEL_INDEO"},  {"IV32"_4cc, u"INTEL_INDEO"},
    {"IV33"_4cc, u"INTEL_INDEO"},  {"IV34"_4cc, u"INTEL_INDEO"},
    {"IV35"_4cc, u"INTEL_INDEO"},  {"IV36"_4cc, u"INTEL_INDEO"},
    {"IV37"_4cc, u"INTEL_INDEO"},  {"IV38"_4cc, u"INTEL_INDEO"},
    {"IV39"_4cc, u"INTEL_INDEO"},  {"IV40"_4cc, u"INTEL_INDEO"},
    {"IV41"_4cc, u"INTEL_INDEO"},  {"IV42"_4cc, u"INTEL_INDEO"},
    {"IV43"_4cc, u"INTEL_INDEO"},  {"IV44"_4cc, u"INTEL_INDEO"},
    {"IV45"_4cc, u"INTEL_INDEO"},  {"IV46"_4cc, u"INTEL_INDEO"},
    {"IV47"_4cc, u"INTEL_INDEO"},  {"IV48"_4cc, u"INTEL_INDEO"},
    {"IV49"_4cc, u"INTEL_INDEO"},  {"IV50"_4cc, u"INTEL_INDEO"},
    {"CVID"_4cc, u"CINEPAK"},      {"MSVC"_4cc, u"MS_VIDEO1"},
    {"MSV1"_4cc, u"MS_VIDEO1"},    {"WHAM"_4cc, u"MS_VIDEO1"},
    {"CRAM"_4cc, u"MS_VIDEO1"},    {"FFV1"_4cc, u"FFV1"},
    {"HFYU"_4cc, u"HuffYUV"},      {"SVQ1"_4cc, u"SVQ1"},
    {"FPS1"_4cc, u"Fraps"},
};

// Subtypes that are FourCC GUIDs are found in the table above.
constexpr NameRow<GUID> VideoSubtypeNameTable[] = {
    {"E436EB78-524F-11CE-9F53-0020AF0BA770"_guid, u"UNCOMPRESSED"},
    {"E436EB79-524F-11CE-9F53-0020AF0BA770"_guid, u"UNCOMPRESSED"},
    {"E436EB7A-524F-11CE-9F53-0020AF0BA770"_guid, u"UNCOMPRESSED"},
    {"E436EB7B-524F-11CE-9F53-0020AF0BA770"_guid, u"UNCOMPRESSED"},
    {"E436EB7C-524F-11CE-9F53-0020AF0BA770"_guid, u"UNCOMPRESSED"},
    {"E436EB7D-524F-11CE-9F53-0020AF0BA770"_guid, u"UNCOMPRESSED"},
    {"E436EB7E-524F-11CE-9F53-0020AF0BA770"_guid, u"UNCOMPRESSED"},
    {"E06D8026-DB46-11CF-B4D1-00805F6CBBEA"_guid, u"MPEG2"},
};

// Rows written with MediaGuid and a small number also serve LookupWaveFormatTagName, which builds
// the same GUID from a 16-bit tag: tag 0x0001 finds PCM. The MPEG_L3 row is not final:
// LookupAudioFormatName refines it by sampling rate, so renaming it here means changing the
// comparison there.
constexpr NameRow<GUID> AudioFormatNameTable[] = {
    {"A7FB87AF-2D02-42FB-A4D4-05CD93843BDD"_guid, u"AC3"},
    {"E06D802C-DB46-11CF-B4D1-00805F6CBBEA"_guid, u"AC3"},
    {MediaGuid(0x0092), u"AC3"},
    {MediaGuid(0x0241), u"AC3"},
    {MediaGuid(0x2000), u"AC3"},
    {"E06D802B-DB46-11CF-B4D1-00805F6CBBEA"_guid, u"MPEG"},
    {"E436EB81-524F-11CE-9F53-0020AF0BA770"_guid, u"MPEG"},
    {MediaGuid(0x0050), u"MPEG"},
    {MediaGuid(0x0055), u"MPEG_L3"},
    {MediaGuid(0x0006), u"ALAW"},
    {MediaGuid(0x0007), u"MULAW"},
    {MediaGuid(0x0022), u"TRUESPEECH"},
    {MediaGuid(0x0002), u"ADPCM"},
    {MediaGuid(0x0010), u"ADPCM"},
    {MediaGuid(0x0011), u"ADPCM"},
    {MediaGuid(0x0012), u"ADPCM"},
    {MediaGuid(0x0013), u"ADPCM"},
    {MediaGuid(0x0014), u"ADPCM"},
    {MediaGuid(0x0017), u"ADPCM"},
    {MediaGuid(0x0018), u"ADPCM"},
    {MediaGuid(0x0020), u"ADPCM"},
    {MediaGuid(0x0033), u"ADPCM"},
    {"E06D8032-DB46-11CF-B4D1-00805F6CBBEA"_guid, u"LPCM"},
    {MediaGuid(0x0001), u"PCM"},
    {MediaGuid(0x0003), u"PCM"},
    {MediaGuid(0xFFFE), u"PCM"},
    {"E06D8033-DB46-11CF-B4D1-00805F6CBBEA"_guid, u"HDA"},
    {MediaGuid(0x0008), u"HDA"},
    {MediaGuid(0x2001), u"HDA"},
    {MediaGuid(0x00FF), u"AAC"},
    {MediaGuid(0x4143), u"AAC"},
    {MediaGuid(SwapFourCc("MP4A"_4cc)), u"AAC"},
    {MediaGuid(0x0160), u"WMA"},
    {MediaGuid(0x0161), u"WMA"},
    {MediaGuid(0x0162), u"WMA"},
    {MediaGuid(0x0163), u"WMA_LL"},
    {MediaGuid(0x000A), u"WMA_VOICE9"},
    {MediaGuid(0x0130), u"ACELP"},
    {MediaGuid(0x0131), u"ACELP"},
    {MediaGuid(0x0132), u"ACELP"},
};

// Keys are sampling rates in Hz. The MPEG2 rates are half the MPEG1 rates and the MPEG25 rates a
// quarter, as 44100, 22050 and 11025 show, so no rate occurs twice and the rate alone settles the
// version.
constexpr NameRow<uint32_t> kLayer3NamesByRate[] = {
    {32000, u"MPEG1_L3"}, {44100, u"MPEG1_L3"}, {48000, u"MPEG1_L3"},  {16000, u"MPEG2_L3"},  {22050, u"MPEG2_L3"},
    {24000, u"MPEG2_L3"}, {8000, u"MPEG25_L3"}, {11025, u"MPEG25_L3"}, {12000, u"MPEG25_L3"},
};

// Searches a table and returns the row's name, or `otherwise` when no row has the key. The table's
// length is deduced, so rows can be added without changing a count. The key's type is deduced from
// both arguments and must be the table's own.
template <class Key, size_t kRows>
const char16_t* NameIn(const NameRow<Key> (&table)[kRows], const Key& key, const char16_t* otherwise = kUnknownFormat) {
    const auto* row = FindRow(table, &NameRow<Key>::key, key);
    return row ? row->name : otherwise;
}

}  // namespace

const char16_t* LookupFourCCName(FourCC code) {
    // Going back from text to a number gives a key in the table's byte order, first letter in the
    // highest byte. A code read as h264 becomes H264 and yields MPEG4_H264.
    return NameIn(FourCCNameTable, LoadBe<FourCC>(AsBytes(Uppered(FourCcText(code)))));
}

std::u16string FourCCToUpperString(FourCC code) {
    // Latin-1 gives every byte value a character, so a code that is not plain ASCII converts too.
    return FromLatin1(Uppered(FourCcText(code)));
}

const char16_t* LookupVideoSubtypeName(const GUID& subtype) {
    // Data1 holds the FourCC with its first letter in the lowest byte, while the table keys have
    // it in the highest. For YUY2, Data1 is 0x32595559 and the swap makes it 0x59555932, which
    // finds UNCOMPRESSED. A plain number such as 1 matches its row because that key was swapped
    // the same way.
    if (IsMediaGuid(subtype)) return NameIn(FourCCNameTable, SwapFourCc(subtype.Data1));
    return NameIn(VideoSubtypeNameTable, subtype);
}

const char16_t* LookupAudioFormatName(const GUID& format, uint32_t samplingRate) {
    const char16_t* name = NameIn(AudioFormatNameTable, format);
    // Compares the text, since equal literals need not share an address. An unlisted rate, 0
    // included, keeps the general name: MPEG_L3 at 22050 becomes MPEG2_L3, at 0 it stays MPEG_L3.
    return ViewOf(name) == u"MPEG_L3" ? NameIn(kLayer3NamesByRate, samplingRate, name) : name;
}

const char16_t* LookupWaveFormatTagName(uint16_t formatTag, uint32_t samplingRate) {
    return LookupAudioFormatName(MediaGuid(formatTag), samplingRate);
}

}  // namespace KvMetaData
