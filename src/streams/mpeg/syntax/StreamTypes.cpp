/*
 * Names the kind and codec of an elementary stream from what a PMT says about it.
 * MpegStreamTypeToCodec tries one table after another, and the first match wins, so the order of
 * the lookups settles codes that mean different things in different systems. Tables for private
 * codes are consulted only after the standard ones, and some need a registration or descriptor as
 * evidence. An empty class means that nothing matched or that the type is known to be neither
 * audio nor video.
 */
#include "streams/mpeg/syntax/StreamTypes.h"

#include "base/Table.h"
#include "streams/mpeg/syntax/Sections.h"

namespace KvMetaData::Mpeg {
namespace {

using enum MpegStreamKind;
using enum MpegCodec;

// What `code` holds depends on the table: an object type, a stream type, a registration's FourCC
// or a descriptor tag. The FourCC is what needs 32 bits.
struct Row {
    uint32_t code;
    MpegStreamClass streamClass;
};

constexpr uint8_t kPrivateDataType = 0x06;
constexpr uint8_t kAtscEnhancedAc3Type = 0x87;

constexpr Row kObjectTypes[] = {
    {0x20, {Video, Mpeg4Part2}},   {0x40, {Audio, Mpeg4AacAdts}}, {0x60, {Video, Mpeg2Video}},
    {0x61, {Video, Mpeg2Video}},   {0x62, {Video, Mpeg2Video}},   {0x63, {Video, Mpeg2Video}},
    {0x64, {Video, Mpeg2Video}},   {0x65, {Video, Mpeg2Video}},   {0x66, {Audio, Mpeg2AacAdts}},
    {0x67, {Audio, Mpeg2AacAdts}}, {0x68, {Audio, Mpeg2AacAdts}}, {0x69, {Audio, Mpeg2Audio}},
    {0x6A, {Video, Mpeg1Video}},   {0x6B, {Audio, Mpeg1Audio}},   {0x6C, {Video, Jpeg}},
};

constexpr Row kIsoStreamTypes[] = {
    {0x01, {Video, Mpeg1Video}},   {0x02, {Video, Mpeg2Video}},   {0x03, {Audio, Mpeg1Audio}},
    {0x04, {Audio, Mpeg2Audio}},   {0x0F, {Audio, Mpeg4AacAdts}}, {0x10, {Video, Mpeg4Part2}},
    {0x11, {Audio, Mpeg4AacLatm}}, {0x1B, {Video, Avc}},          {0x24, {Video, Hevc}},
};

constexpr FourCC kBluRayRegistrations[] = {"HDMV"_4cc, "HDPR"_4cc, "SESF"_4cc};

constexpr Row kBluRayStreamTypes[] = {
    {0x80, {Audio, LpcmHdmv}},
    {0x81, {Audio, Ac3}},
    {0x82, {Audio, Hda}},
    {0x83, {Audio, SomtLossless}},
    {0x84, {Audio, SOMT_Digital_Audio_Plus}},
    {0x85, {Audio, HdaHd}},
    {0x86, {Audio, HdaHd}},
    {0x90, {}},  // presentation graphics
    {0x91, {}},  // interactive graphics
    {0x92, {}},  // text subtitles
    {0xA1, {Audio, SOMT_Digital_Audio_Plus}},
    {0xA2, {Audio, HdaHd}},
    {0xEA, {Video, Vc1}},
};

constexpr Row kStreamRegistrations[] = {
    {"VC-1"_4cc, {Video, Vc1}}, {"HEVC"_4cc, {Video, Hevc}}, {"drac"_4cc, {Video, Dirac}}, {"AC-3"_4cc, {Audio, Ac3}},
    {"DTS1"_4cc, {Audio, Hda}}, {"DTS2"_4cc, {Audio, Hda}},  {"DTS3"_4cc, {Audio, Hda}},
};

constexpr Row kAtscStreamTypes[] = {{0x81, {Audio, Ac3}}, {kAtscEnhancedAc3Type, {Audio, SOMT_Digital_Audio_Plus}}};

constexpr Row kDvbDescriptorTags[] = {
    {0x6A, {Audio, Ac3}},
    {0x7A, {Audio, SOMT_Digital_Audio_Plus}},
    {0x7B, {Audio, Hda}},
};

bool IsBluRayProgram(Bytes descriptors) {
    return std::ranges::any_of(kBluRayRegistrations,
                               [&](FourCC format) { return HasRegistrationDescriptor(descriptors, format); });
}

}  // namespace

MpegStreamClass MpegStreamTypeToCodec(Bytes programDescriptors, Bytes streamDescriptors, uint8_t streamType,
                                      uint8_t objectType) {
    // The object type is the most specific evidence. A value of 0, as for streams without an
    // initial object descriptor, is not in the table and falls through.
    if (const Row* row = FindRow(kObjectTypes, &Row::code, objectType)) return row->streamClass;
    if (const Row* row = FindRow(kIsoStreamTypes, &Row::code, streamType)) return row->streamClass;
    // Types from 0x80 up are private, so they are read this way only in a program registered as
    // such. A graphics or text row returns its empty class at once and keeps the later tables from
    // guessing; a type without a row goes on to them.
    if (IsBluRayProgram(programDescriptors)) {
        if (const Row* row = FindRow(kBluRayStreamTypes, &Row::code, streamType)) return row->streamClass;
    }
    for (const Row& row : kStreamRegistrations) {
        // Only the first registration descriptor is asked, so at most one row can match, whatever
        // the order of the rows.
        if (!HasRegistrationDescriptor(streamDescriptors, row.code)) continue;
        // An AC-3 registration covers the enhanced codec too, and type 0x87 tells them apart.
        const bool isEnhanced = row.streamClass.codec == Ac3 && streamType == kAtscEnhancedAc3Type;
        return isEnhanced ? MpegStreamClass{Audio, SOMT_Digital_Audio_Plus} : row.streamClass;
    }
    if (const Row* row = FindRow(kAtscStreamTypes, &Row::code, streamType)) return row->streamClass;
    // Type 0x06 says only that the data is private, so the presence of a descriptor tag decides,
    // whatever its body holds. With several such tags the table's order wins, not the loop's.
    if (streamType == kPrivateDataType) {
        for (const Row& row : kDvbDescriptorTags) {
            if (FindDescriptor(streamDescriptors, uint8_t(row.code))) return row.streamClass;
        }
    }
    return {};
}

}  // namespace KvMetaData::Mpeg
