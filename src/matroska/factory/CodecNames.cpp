/*
 * Maps the codec ID of a track to a display name. Fixed tables answer for most IDs; MPEG audio
 * also needs the sampling rate, and the two Microsoft wrapper IDs need the header in the codec's
 * private data, which holds the real format code. Whatever finds no answer gets kUnknownFormat, so
 * callers have a name in every case.
 */
#include "matroska/factory/CodecNames.h"

#include "base/MediaHeaders.h"
#include "base/Table.h"
#include "lib/CodecNames.h"

namespace KvMetaData::Matroska {
namespace {

// One row for each ID; several IDs may share a name, as the AAC profiles do.
struct Codec {
    std::string_view id;
    std::u16string_view name;
};

// The library has no names for the others: RealMedia, QuickTime, Musepack, WavPack, E-AC-3, TrueHD, Opus, AV1 and more.
constexpr Codec kCodecs[] = {
    {"V_UNCOMPRESSED", u"UNCOMPRESSED"},
    {"V_MPEG4/ISO/SP", u"MPEG4_P2"},
    {"V_MPEG4/ISO/ASP", u"MPEG4_P2"},
    {"V_MPEG4/ISO/AP", u"MPEG4_P2"},
    {"V_MPEG4/MS/V3", u"MPEG4_P2"},
    {"V_MPEG4/ISO/AVC", u"MPEG4_H264"},
    {"V_MPEGH/ISO/HEVC", u"MPEGH_H265"},
    {"V_MPEG1", u"MPEG1"},
    {"V_MPEG2", u"MPEG2"},
    {"V_THEORA", u"THEORA"},
    {"V_VC1", u"WMV"},
    {"V_MJPEG", u"MJPEG"},
    {"V_VP8", u"VP8"},
    {"V_VP9", u"VP9"},
    {"A_PCM/INT/BIG", u"PCM"},
    {"A_PCM/INT/LIT", u"PCM"},
    {"A_PCM/FLOAT/IEEE", u"PCM"},
    {"A_AC3", u"AC3"},
    {"A_AC3/BSID9", u"AC3"},
    {"A_AC3/BSID10", u"AC3"},
    {"A_DTS", u"HDA"},
    {"A_VORBIS", u"VORBIS"},
    {"A_FLAC", u"FLAC"},
    {"A_AAC", u"AAC"},
    {"A_AAC/MPEG2/MAIN", u"AAC"},
    {"A_AAC/MPEG2/LC", u"AAC"},
    {"A_AAC/MPEG2/LC/SBR", u"AAC"},
    {"A_AAC/MPEG2/SSR", u"AAC"},
    {"A_AAC/MPEG4/MAIN", u"AAC"},
    {"A_AAC/MPEG4/LC", u"AAC"},
    {"A_AAC/MPEG4/LC/SBR", u"AAC"},
    {"A_AAC/MPEG4/SSR", u"AAC"},
    {"A_AAC/MPEG4/LTP", u"AAC"},
};

// Kept apart from kCodecs, so a subtitle ID given to MatroskaCodecIdToStreamFormat is not found
// there and comes out as unknown.
constexpr Codec kSubtitleCodecs[] = {
    {"S_TEXT/UTF8", u"UTF-8"}, {"S_TEXT/SSA", u"SSA"}, {"S_TEXT/ASS", u"ASS"}, {"S_TEXT/USF", u"USF"},
    {"S_IMAGE/BMP", u"BMP"},   {"S_VOBSUB", u"DVD"},   {"S_KATE", u"KATE"},
};

// The ID states only the layer. The MPEG version is one of three names, chosen by the sampling
// rate.
struct MpegAudioLayer {
    std::string_view id;
    std::u16string_view mpeg25, mpeg2, mpeg1;
};

constexpr MpegAudioLayer kMpegAudioLayers[] = {
    {"A_MPEG/L1", u"MPEG25_L1", u"MPEG2_L1", u"MPEG1_L1"},
    {"A_MPEG/L2", u"MPEG25_L2", u"MPEG2_L2", u"MPEG1_L2"},
    {"A_MPEG/L3", u"MPEG25_L3", u"MPEG2_L3", u"MPEG1_L3"},
};
// Both bounds are inclusive and lie just under the lowest rate of the next version, 16000 and
// 32000 Hz. So 11025 gives MPEG-2.5, 22050 MPEG-2 and 44100 MPEG-1, while a rate of 0 counts as
// MPEG-2.5.
constexpr float kHighestMpeg25Rate = 15999;
constexpr float kHighestMpeg2Rate = 31999;

}  // namespace

MatroskaStreamFormat MatroskaCodecIdToStreamFormat(std::string_view codecId, Bytes codecPrivate,
                                                   float samplingFrequency) {
    if (const Codec* codec = FindRow(kCodecs, &Codec::id, codecId)) return {.name = codec->name};
    if (const MpegAudioLayer* layer = FindRow(kMpegAudioLayers, &MpegAudioLayer::id, codecId)) {
        if (samplingFrequency <= kHighestMpeg25Rate) return {.name = layer->mpeg25};
        return {.name = samplingFrequency <= kHighestMpeg2Rate ? layer->mpeg2 : layer->mpeg1};
    }
    // The size test must precede the parse, which needs a whole header; shorter data falls through
    // to the unknown name. The rate comes from that header and not from samplingFrequency.
    if (codecId == "A_MS/ACM" && codecPrivate.size() >= WaveFormat::kSize) {
        const WaveFormat wave = ParseWaveFormat(codecPrivate);
        // The tag is returned beside the name, so the caller can still tell formats apart when the
        // lookup has no specific name.
        return {.name = LookupAudioFormatName(MediaGuid(wave.formatTag), wave.samplingRate),
                .formatTag = wave.formatTag};
    }
    // Works like the ACM case, with the compression field of the bitmap header as the code.
    if (codecId == "V_MS/VFW/FOURCC" && codecPrivate.size() >= BitmapInfo::kSize) {
        const FourCC fourCc = ParseBitmapInfo(codecPrivate).compression;
        return {.name = LookupFourCCName(fourCc), .fourCc = fourCc};
    }
    return {.name = kUnknownFormat};
}

// Needs the ID alone, and gives the unknown name for one that the subtitle table lacks.
std::u16string_view MatroskaSubtitleFormat(std::string_view codecId) {
    const Codec* codec = FindRow(kSubtitleCodecs, &Codec::id, codecId);
    return codec ? codec->name : kUnknownFormat;
}

}  // namespace KvMetaData::Matroska
