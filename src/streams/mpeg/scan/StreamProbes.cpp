/*
 * Chooses a probe for a stream from its declared kind and codec, and runs payload through it until
 * the stream's real format is known. MpegScanAddStream records the stream and MpegAddStreamProbe
 * puts the chosen callback on the probe list. The video and audio probes share Analyse, which
 * keeps its analyser in the list entry between calls, so that payload adds up until the analyser
 * locks; the LPCM probe instead compares the headers of two packets and keeps the first in the
 * stream's decoderConfig meanwhile. What they find goes into the program's stream record, and
 * MPEG-2 video also sets where the program starts. MpegOk asks for more payload, and MpegDone ends
 * the probing.
 */
#include "streams/mpeg/scan/StreamProbes.h"

#include "base/Table.h"
#include "streams/analysers/LpcmHeaders.h"
#include "streams/mpeg/Programs.h"

namespace KvMetaData::Mpeg {
namespace {

using enum MpegCodec;

constexpr uint32_t kMaxAnalysedBytes = 2 * MiB;

// Fixes the analyser kind at compile time, so that the tables can hold plain callbacks of one
// signature. The test relies on the order of EsAnalyzerKind: a video kind placed at or after
// AnyAudio would go to the audio probe.
template <EsAnalyzerKind kKind>
MpegResult Probe(Bytes payload, const MpegPayloadUnit& unit, MpegProbeEntry& entry) {
    return kKind < EsAnalyzerKind::AnyAudio ? MpegVideoProbe(payload, unit, entry, kKind)
                                            : MpegAudioProbe(payload, entry, kKind);
}

struct ProbeRow {
    MpegCodec family;
    MpegProbeCallback probe;
};

constexpr ProbeRow kVideoProbes[] = {
    {Mpeg1Video, Probe<EsAnalyzerKind::Mpeg12Video>},
    {Mpeg4Part2, Probe<EsAnalyzerKind::Mpeg4Visual>},
    {Avc, Probe<EsAnalyzerKind::Avc>},
    {Vc1, Probe<EsAnalyzerKind::Vc1>},
    {Hevc, Probe<EsAnalyzerKind::Hevc>},
};

constexpr ProbeRow kAudioProbes[] = {
    {Mpeg4AacLatm, Probe<EsAnalyzerKind::AacLatm>},
    {Mpeg2AacAdts, Probe<EsAnalyzerKind::AacAdts>},
    {Mpeg1Audio, Probe<EsAnalyzerKind::MpegAudio>},
    {Ac3, Probe<EsAnalyzerKind::Ac3>},
    {Hda, Probe<EsAnalyzerKind::Dts>},
};

/// The row of this very codec, else that of its family.
MpegProbeCallback ChooseProbe(std::span<const ProbeRow> rows, MpegCodec codec, MpegProbeCallback forAny) {
    MpegProbeCallback probe = forAny;
    for (const ProbeRow& row : rows) {
        if (row.family == codec) return row.probe;
        // The loop goes on after a compatible row, because a later one may match exactly. Of
        // several compatible rows the last wins, so the order of the tables matters.
        if (codec != None && AreMpegCodecsCompatible(codec, row.family)) probe = row.probe;
    }
    return probe;
}

struct FormatRow {
    EsFormat format;
    MpegCodec codec;
    uint32_t matchingCodecs;  // a bit for each
};

template <class... Codecs>
constexpr uint32_t SetOf(Codecs... codecs) {
    // The bit number is the codec's enum value, which must therefore be below 32. Codecs with the
    // values 2 and 5 give 4 | 32 = 36, and an empty list gives 0.
    return ((1u << uint32_t(codecs)) | ... | 0u);
}

// Bytes of one format can pass for another that is less strict, but not the other way round.
constexpr uint32_t kFromAvc = SetOf(Avc);
constexpr uint32_t kFromMpeg4 = kFromAvc | SetOf(Mpeg4Part2);
// The sets grow from strict to lax. Bytes found to be Mpeg2Video may thus belong to a stream
// declared as Avc, but bytes found to be Avc fit only a stream declared as Avc.
constexpr uint32_t kFromMpegVideo = kFromMpeg4 | SetOf(Mpeg1Video, Mpeg2Video);
constexpr uint32_t kFromDts = SetOf(Hda, HdaHd);
constexpr uint32_t kFromAc3 = kFromDts | SetOf(Ac3, SomtLossless, SOMT_Digital_Audio_Plus);
constexpr uint32_t kFromLatm = kFromAc3 | SetOf(Mpeg4AacLatm);
constexpr uint32_t kFromAdts = kFromLatm | SetOf(Mpeg2AacAdts, Mpeg4AacAdts);
// The loosest audio set, which takes in all the audio sets above: a finding of MPEG audio fits a
// stream declared as Ac3, while a finding of Ac3 does not fit one declared as Mpeg1Audio.
constexpr uint32_t kFromMpegAudio = kFromAdts | SetOf(Mpeg1Audio, Mpeg2Audio);

// Serves both directions: MpegFormatToCodec reads the codec column, and MpegCodecMatchesFormat the
// set of declared codecs that may take the format.
constexpr FormatRow kFormats[] = {
    {EsFormat::Mpeg1Video, Mpeg1Video, kFromMpegVideo},
    {EsFormat::Mpeg2Video, Mpeg2Video, kFromMpegVideo},
    {EsFormat::Mpeg4Visual, Mpeg4Part2, kFromMpeg4},
    {EsFormat::Avc, Avc, kFromAvc},
    {EsFormat::Vc1, Vc1, SetOf(Vc1)},
    {EsFormat::Hevc, Hevc, SetOf()},
    {EsFormat::Mpeg1Audio, Mpeg1Audio, kFromMpegAudio},
    {EsFormat::Mpeg2Audio, Mpeg2Audio, kFromMpegAudio},
    {EsFormat::Mpeg25Audio, Mpeg2Audio, kFromMpegAudio},
    {EsFormat::Mpeg2AacAdts, Mpeg2AacAdts, kFromAdts},
    {EsFormat::Mpeg4AacAdts, Mpeg4AacAdts, kFromAdts},
    {EsFormat::AacLatm, Mpeg4AacLatm, kFromLatm},
    {EsFormat::Ac3, Ac3, kFromAc3},
    {EsFormat::Dts, Hda, kFromDts},
};

struct Finding {
    EsStreamInfo info;
    ByteVector extraData;
};

/// Feeds the entry's analyser, which `config` primes. Without a finding, the result says whether to go on.
MpegResult Analyse(MpegProbeEntry& entry, EsAnalyzerKind kind, Bytes config, Bytes payload,
                   std::optional<Finding>& finding) {
    bool locked = false;
    // Only the first call creates the analyser and primes it. The result of feeding the config is
    // ignored; the payload that follows decides.
    if (!entry.analyser) {
        entry.analyser = EsAnalyzerCreate({.kind = kind, .maxBufferedBytes = kMaxAnalysedBytes});
        if (!entry.analyser) return MpegDone;
        if (!config.empty()) EsAnalyzerFeed(*entry.analyser, config, &locked);
    }
    // Needing more data is the normal state before a lock. Other failures end the probe, as does
    // an analyser that cannot be created.
    if (!IsOneOf(EsAnalyzerFeed(*entry.analyser, payload, &locked), EsOk, EsNeedMoreData)) return MpegDone;
    if (!locked) return MpegOk;

    Finding found;
    if (uint32_t size = 0; EsAnalyzerGetInfoSize(*entry.analyser, size) != EsOk) return MpegDone;
    // Here the analyser is locked but cannot give its facts yet, so it is kept and the next
    // payload tries again.
    if (EsAnalyzerGetInfo(*entry.analyser, found.info, found.extraData) != EsOk) return MpegOk;
    // A call after this point would create a new analyser and start from nothing, hence the
    // MpegDone below.
    entry.analyser.reset();
    finding = std::move(found);
    return MpegDone;
}

void TakeCommonFacts(Finding& finding, MpegProbeEntry& entry, MpegStreamInfo& stream) {
    stream.parameters.bitRate = finding.info.bitRate;
    // The extra data is moved out, so the finding must not be asked for it afterwards. If there is
    // none, the config that the stream already has stays.
    if (!finding.extraData.empty()) stream.decoderConfig = std::move(finding.extraData);
    // The declared codec is read before it is overwritten, since it may name an extension that has
    // to survive. Entry and stream end up with the same codec.
    entry.codec = stream.codec = MpegFormatToCodec(stream.codec, finding.info.format);
}

void TakePicture(const EsStreamInfo& info, MpegStreamParameters& parameters) {
    // Stores the visible size, not the coded one: a height of 1088 with a cropBottom of 8 and no
    // cropTop gives 1080.
    parameters.widthOrSamplingRate = int32_t(info.widthOrSamplingRate - info.cropLeft - info.cropRight);
    parameters.heightOrChannels = int32_t(info.heightOrChannels - info.cropTop - info.cropBottom);
    parameters.aspectKind = uint32_t(info.aspectKind);
    parameters.aspectX = uint32_t(info.aspectX);
    parameters.aspectY = uint32_t(info.aspectY);
    parameters.frameRateNumerator = info.frameRateNumerator;
    parameters.frameRateDenominator = info.frameRateDenominator;
    if (info.format == EsFormat::Mpeg2Video) {
        // Packs the profile into bits 0 to 2 and the level into bits 3 to 6. Profile 4 at level 8
        // gives 4 | 64 = 68, before the progressive flag.
        parameters.flags = (info.profile & 7) | (info.level & 15) << 3 |
                           (info.progressiveSequence ? MpegStreamParameters::kProgressiveFlag : 0);
    }
}

void StartProgramAt(const MpegPayloadUnit& unit, MpegContainerKind container, MpegProgram& program) {
    constexpr uint64_t kRoomForPackHeader = 32;

    const uint64_t time = unit.hasTime ? unit.pts : unit.time;
    program.videoStartTime = program.range.firstTime = program.firstPts = time;
    program.videoStartPosition = unit.position;
    // Without the test on the position, the unsigned subtraction below would wrap round near the
    // start of the input. A unit at 5000 with a nonzero time puts the program at 4968, while one
    // at 20 leaves it at 20; videoStartPosition is the unit's own position in both cases.
    const bool stepsBack = unit.position >= kRoomForPackHeader && time != 0;
    program.position = program.range.firstPosition = unit.position - (stepsBack ? kRoomForPackHeader : 0);
    if (container == MpegContainerKind::Program) program.startsFromVideo = true;
}

struct LpcmMatch {
    MpegCodec codec;
    size_t headerSize;
    LpcmFormat format;
};

// `first` has to be the whole payload of the earlier packet, not just its header, because its size
// goes into the checks.
std::optional<LpcmMatch> MatchLpcmHeaders(Bytes first, Bytes next) {
    if (LpcmDvdHeader a, b; ParseLpcmDvdHeader(first, a) == EsOk && ParseLpcmDvdHeader(next, b) == EsOk &&
                            CheckLpcmDvdHeaders(a, b, first.size()) == EsOk) {
        return LpcmMatch{LpcmDvd, LpcmDvdHeader::kSize, a.format};
    }
    if (LpcmHdDvdHeader a, b; ParseLpcmHdDvdHeader(first, a) == EsOk && ParseLpcmHdDvdHeader(next, b) == EsOk &&
                              CheckLpcmHdDvdHeaders(a, b, first.size()) == EsOk) {
        return LpcmMatch{LpcmHdDvd, LpcmHdDvdHeader::kSize, a.format};
    }
    // This kind has no check of one header against the other, so it comes last, after the two
    // stricter ones.
    if (LpcmHdmvHeader a, b; ParseLpcmHdmvHeader(first, a) == EsOk && ParseLpcmHdmvHeader(next, b) == EsOk) {
        return LpcmMatch{LpcmHdmv, LpcmHdmvHeader::kSize, a.format};
    }
    return std::nullopt;
}

}  // namespace

MpegProbeCallback SelectEsProbe(MpegStreamClass streamClass) {
    switch (streamClass.kind) {
        case MpegStreamKind::Video:
            return ChooseProbe(kVideoProbes, streamClass.codec, Probe<EsAnalyzerKind::AnyVideo>);
        case MpegStreamKind::Audio:
            return ChooseProbe(kAudioProbes, streamClass.codec, Probe<EsAnalyzerKind::AnyAudio>);
        default: return nullptr;
    }
}

MpegProbeCallback SelectLpcmProbe(MpegStreamClass streamClass) {
    return streamClass.kind == MpegStreamKind::Audio && IsLpcm(streamClass.codec) ? MpegLpcmProbe : nullptr;
}

MpegProbeKind MpegProbeKindFor(MpegCodec codec) {
    return IsLpcm(codec) ? MpegProbeKind::Lpcm : MpegProbeKind::ElementaryStream;
}

MpegResult MpegAddStreamProbe(MpegProbeList& list, uint16_t programNumber, StreamKey key, MpegStreamClass streamClass) {
    const MpegProbeCallback probe =
        IsLpcm(streamClass.codec) ? SelectLpcmProbe(streamClass) : SelectEsProbe(streamClass);
    // A stream that has no probe is no error; it just keeps what was declared for it.
    if (!probe) return MpegOk;
    return MpegProbeListAdd(list, MpegProbeKindFor(streamClass.codec), key, probe, programNumber, streamClass.codec);
}

MpegResult MpegScanAddStream(MpegProbeList& list, uint16_t programNumber, StreamKey key, MpegStreamClass streamClass) {
    MpegStreamInfo* stream = MpegAddStream(list.context, programNumber, key);
    if (!stream) return MpegOk;
    stream->kind = streamClass.kind;
    stream->codec = streamClass.codec;
    return MpegAddStreamProbe(list, programNumber, key, streamClass);
}

MpegCodec MpegFormatToCodec(MpegCodec declared, EsFormat format) {
    const FormatRow* row = FindRow(kFormats, &FormatRow::format, format);
    if (!row) return None;
    const bool isExtension = IsOneOf(declared, SOMT_Digital_Audio_Plus, SomtLossless, HdaHd);
    // A stream declared as HdaHd in which Dts is found stays HdaHd if that is compatible with Hda.
    // One declared as Mpeg1Video in which Mpeg2Video is found becomes Mpeg2Video.
    return isExtension && AreMpegCodecsCompatible(declared, row->codec) ? declared : row->codec;
}

bool MpegCodecMatchesFormat(MpegCodec codec, EsFormat format) {
    if (codec == None || format == EsFormat::Unknown) return true;
    const FormatRow* row = FindRow(kFormats, &FormatRow::format, format);
    // The codec's limit is tested before SetOf runs, as a shift by 32 or more is undefined.
    return row && codec <= DvdSubpicture && (row->matchingCodecs & SetOf(codec));
}

MpegResult MpegVideoProbe(Bytes payload, const MpegPayloadUnit& unit, MpegProbeEntry& entry, EsAnalyzerKind kind) {
    const MpegParserContext& context = entry.list->context;
    MpegProgram* program = MpegFindProgram(context, entry.programNumber);
    if (!program) return MpegDone;
    MpegStreamInfo* stream = MpegFindStream(context, program->number, entry.key);

    std::optional<Finding> finding;
    // The stream's existing config primes the analyser, which helps where parameters are not
    // repeated in the payload. Without a stream the payload is still analysed, but the finding is
    // dropped.
    const MpegResult result = Analyse(entry, kind, stream ? Bytes(stream->decoderConfig) : Bytes{}, payload, finding);
    if (!finding || !stream) return result;
    TakePicture(finding->info, stream->parameters);
    TakeCommonFacts(*finding, entry, *stream);
    if (finding->info.format == EsFormat::Mpeg2Video) StartProgramAt(unit, context.container.kind, *program);
    return MpegDone;
}

MpegResult MpegAudioProbe(Bytes payload, MpegProbeEntry& entry, EsAnalyzerKind kind) {
    std::optional<Finding> finding;
    const MpegResult result = Analyse(entry, kind, {}, payload, finding);
    if (!finding) return result;

    const EsStreamInfo& info = finding->info;
    const MpegParserContext& context = entry.list->context;
    MpegProgram* program = MpegFindProgram(context, entry.programNumber);
    const auto matches = [&](MpegCodec codec) { return MpegCodecMatchesFormat(codec, info.format); };
    // The lookup waits for the finding, because the format found decides which stream under this
    // key may take it.
    MpegStreamInfo* stream = program ? MpegFindStreamIf(context, *program, entry.key, matches) : nullptr;
    if (!stream) return MpegDone;

    stream->parameters.widthOrSamplingRate = int32_t(info.widthOrSamplingRate);
    stream->parameters.heightOrChannels = int32_t(info.heightOrChannels);
    TakeCommonFacts(*finding, entry, *stream);
    // This follows TakeCommonFacts, so it tests the codec that was found and not the declared one.
    if (IsOneOf(stream->codec, Mpeg1Audio, Mpeg2Audio)) stream->parameters.flags = info.level & 3;
    return MpegDone;
}

MpegResult MpegLpcmProbe(Bytes packet, const MpegPayloadUnit&, MpegProbeEntry& entry) {
    const MpegParserContext& context = entry.list->context;
    MpegProgram* program = MpegFindProgram(context, entry.programNumber);
    PesInfo pes;
    const MpegResult parsed = context.container.kind == MpegContainerKind::Program
                                  ? ParsePesInfo(packet, true, context.container.profile, pes)
                                  : ParseAssembledPesInfo(packet, pes);
    if (!program || parsed != MpegOk) return MpegDone;

    const auto mayBeLpcm = [](MpegCodec codec) { return codec == None || IsLpcm(codec); };
    MpegStreamInfo* stream = MpegFindStreamIf(context, *program, entry.key, mayBeLpcm);
    if (!stream) return MpegOk;
    const Bytes payload = Slice(packet, pes.payloadOffset);
    // The first payload is parked in decoderConfig until a second one can be compared with it. An
    // empty payload leaves the config empty, so the next packet takes its place.
    if (stream->decoderConfig.empty()) {
        stream->decoderConfig = ToVector(payload);
        return MpegOk;
    }
    if (!IsLpcm(pes.streamClass.codec) && !IsLpcm(stream->codec)) return MpegDone;

    const auto match = MatchLpcmHeaders(stream->decoderConfig, payload);
    // The parked payload stays, and the next packet is compared with that same one.
    if (!match) return MpegOk;
    const LpcmFormat& format = match->format;
    stream->codec = match->codec;
    stream->parameters.widthOrSamplingRate = int32_t(format.samplingRate);
    stream->parameters.heightOrChannels = int32_t(format.channels);
    // In kilobits per second: 16 bits at 48000 Hz in 2 channels give 1536.
    stream->parameters.bitRate = int32_t(format.bitsPerSample * format.samplingRate * format.channels / 1000);
    // Replaces the parked payload with the header alone, taken from the current packet.
    stream->decoderConfig = ToVector(payload.first(match->headerSize));
    return MpegDone;
}

}  // namespace KvMetaData::Mpeg
