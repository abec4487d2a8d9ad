// Makes a new track's sample entry and configuration boxes from the caller's record for its codec.
#include "base/Numbers.h"
#include "base/Table.h"
#include "mp4container/writer/CodecHeaders.h"
#include "mp4container/writer/Writer.h"
#include "streams/video/HevcParameterSets.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr uint8_t kVisualStream = 4;
constexpr uint8_t kAudioStream = 5;
constexpr uint8_t kSubpictureStream = 0x38;

// objectTypeIndication of the elementary stream descriptor.
constexpr uint8_t kMpeg4VisualObject = 0x20;
constexpr uint8_t kMpeg4AudioObject = 0x40;
constexpr uint8_t kMpeg1VideoObject = 0x6A;
constexpr uint8_t kMpeg1AudioObject = 0x6B;
constexpr uint8_t kSubpictureObject = 0xE0;

template <class... Candidates>
bool IsAnyOf(const CodecParams& codec) {
    return (std::holds_alternative<Candidates>(codec) || ...);
}

// Video is the fallback: a codec alternative that is added to CodecParams but not listed here
// becomes a video track.
HandlerType HandlerTypeOf(const CodecParams& codec) {
    using namespace Codec;
    if (IsAnyOf<Aac, Amr, Ac3Config, MpegAudio, Pcm, Eac3Config, Dts, Alac>(codec)) return HandlerType::Sound;
    if (IsAnyOf<Subpicture>(codec)) return HandlerType::Subpicture;
    return IsAnyOf<TimedText>(codec) ? HandlerType::Text : HandlerType::Video;
}

// The profile number sits in bits 4 to 6 and counts down while the object types count up from
// simple. Main profile at high level, 0x44, has profile 4 and gives 0x60 + 5 - 4 = 0x61. Any other
// profile number gives null.
std::optional<uint8_t> Mpeg2ObjectType(uint8_t profileAndLevel) {
    constexpr uint8_t kSimple = 0x60, k422 = 0x65;
    constexpr uint8_t k422MainLevel = 0x82, k422HighLevel = 0x85;  // escaped profile_and_level_indication values
    // These two have the top bit set, so the shift below would make them profile 8 and they would
    // be refused.
    if (IsOneOf(profileAndLevel, k422MainLevel, k422HighLevel)) return k422;
    const unsigned profile = profileAndLevel >> 4;  // from 1, high, to 5, simple
    if (profile < 1 || profile > 5) return std::nullopt;
    return uint8_t(kSimple + 5 - profile);
}

uint8_t FieldOrdering(const Codec::MotionJpeg& codec) {
    if (codec.topFieldStoredFirst) return codec.topFieldShownFirst ? 1 : 14;
    return codec.topFieldShownFirst ? 9 : 6;
}

// The configuration records hold this size minus one in two bits, so 0 would wrap around and 5
// would not fit.
bool IsNalLengthSize(uint8_t size) {
    return size >= 1 && size <= 4;
}

void DescribeHevcSequence(HevcConfig& config, const HevcSps& sps) {
    const HevcProfile& profile = sps.ptl.general;
    config.profileSpace = profile.space;
    config.highTier = profile.tier;
    config.profileIdc = profile.idc;
    config.compatibilityFlags = profile.compatibilityFlags;
    // The record's constraint field is 48 bits wide, and these four flags are its topmost, bits 47
    // to 44; the other 44 stay zero. A progressive, frame-only stream gives binary 1001, which is
    // 0x900000000000 after the shift.
    config.constraintFlags = uint64_t(profile.progressiveSource << 3 | profile.interlacedSource << 2 |
                                      profile.nonPackedConstraint << 1 | profile.frameOnlyConstraint)
                             << 44;
    config.levelIdc = sps.ptl.generalLevelIdc;
    config.chromaFormat = uint8_t(sps.chromaFormatIdc);
    config.bitDepthLumaMinus8 = uint8_t(sps.bitDepthLumaMinus8);
    config.bitDepthChromaMinus8 = uint8_t(sps.bitDepthChromaMinus8);
}

// Takes what the record repeats from the first set of a kind.
bool ParseFirstHevcSet(HevcConfig& config, uint32_t type, Bytes set) {
    HevcNalBitReader in(set);
    // The header must be read first: it takes the reader to the set's payload, and its type shows
    // up a set that the caller listed under the wrong kind.
    if (in.ReadHeader() != type) return false;
    if (type == kHevcNalVps) {
        HevcVps vps;
        if (!HevcPsParseVps(in, vps)) return false;
        // The record counts frames in 256 seconds: a time scale of 25 with 1 unit in a tick gives
        // 6400. From 256 frames a second on, the value no longer fits 16 bits, and 0 stands for an
        // unspecified rate.
        const uint64_t rate = MulDiv(vps.timing.timeScale, 256, vps.timing.numUnitsInTick);
        config.avgFrameRate = rate > UINT16_MAX ? 0 : uint16_t(rate);
    } else if (type == kHevcNalSps) {
        HevcSps sps;
        if (!HevcPsParseSps(in, sps)) return false;
        DescribeHevcSequence(config, sps);
    } else if (HevcPps pps; !HevcPsParsePps(in, pps)) {
        // A picture set is parsed only as a check; the record takes no field from it.
        return false;
    }
    return true;
}

// Puts all sets of one kind into one array. A kind without sets is no failure and gets no array.
// Only the first set is parsed; later ones are copied as they are. The number of sets and the
// length of each go into 16-bit fields, hence the two limits.
bool AddHevcSets(HevcConfig& config, uint32_t type, const std::vector<Bytes>& sets) {
    if (sets.empty()) return true;
    if (sets.size() > UINT16_MAX || !ParseFirstHevcSet(config, type, sets.front())) return false;
    HevcConfig::Array& array = config.arrays.emplace_back();
    array.nalUnitType = uint8_t(type);
    for (const Bytes set : sets) array.units.push_back({ToVector(set)});
    return std::ranges::max(sets, {}, &Bytes::size).size() <= UINT16_MAX;
}

// One call operator for each codec; false when the caller's record is unusable.
class TrackBuilder {
public:
    // The track must already have its sample entry, which is dereferenced here. The builder keeps
    // references only, so the file, the track and the parameters must outlive it.
    TrackBuilder(ContainerFile& file, Track& track, const TrackParams& params)
        : m_file(file), m_track(track), m_entry(*TrackGetSampleEntry(track)), m_params(params) {
        if (TrackGetHandlerType(track) == HandlerType::Sound) return;
        m_entry.visual.width = params.width;
        m_entry.visual.height = params.height;
        // The track header holds fixed-point numbers. SetPixelAspect later scales these values, so
        // they must be in place before a codec's operator runs.
        track.tkhd->width = params.width * kFixedOne;
        track.tkhd->height = params.height * kFixedOne;
    }

    bool operator()(const Codec::Mpeg4Visual& codec) {
        const bool strips = m_file.Has(ContainerFlag::kStripMpeg4UserData | ContainerFlag::kProfile);
        // All changes are made to a private copy before it is parsed, so the descriptor, the
        // summary and the profile row describe the same bytes.
        ByteVector config = strips ? StripMpeg4UserData(codec.config) : ToVector(codec.config);
        if (m_file.Has(ContainerFlag::kPatchMpeg4Profile)) PatchMpeg4VisualProfile(config);
        Mpeg4VisualSummary summary;
        if (Failed(ParseMpeg4VisualHeaders(summary, config))) return false;
        SetElementaryStream("mp4v"_4cc, kMpeg4VisualObject, kVisualStream, config);
        SetPixelAspect(summary.pixelAspect);
        AddVideoProfile(summary.profileAndLevel, summary.pixelAspect);
        return true;
    }

    bool operator()(const Codec::Avc& codec) {
        constexpr size_t kLengthAndNalHeader = 3;
        // The sets come one after another, each behind a 16-bit length. With a length of 25 the
        // first set takes 27 bytes, and the parser gets the 24 that are left after the length and
        // the NAL header byte.
        const Bytes firstSet = Slice(codec.sequenceSets, 0, 2 + LoadBe<uint16_t>(codec.sequenceSets));
        AvcSpsSummary sps;
        if (!IsNalLengthSize(codec.lengthSize) || Failed(ParseAvcSps(sps, Slice(firstSet, kLengthAndNalHeader))))
            return false;

        SetVisualFormat("avc1"_4cc, "AVC Coding");
        Ensure(m_entry.avcC) = {.profile = sps.profile,
                                .profileCompatibility = sps.constraints,
                                .level = sps.level,
                                .lengthSizeMinusOne = uint8_t(codec.lengthSize - 1),
                                .spsCount = codec.spsCount,
                                .ppsCount = codec.ppsCount};
        m_entry.avcC->SetParameterSets(codec.sequenceSets, codec.pictureSets);
        SetPixelAspect(sps.sampleAspect);
        if (m_file.Has(ContainerFlag::kAvcCompatibilityBox)) Ensure(m_entry.compatibility);
        if (!m_file.Has(ContainerFlag::kProfile)) Ensure(m_entry.btrt);
        // Packs a 1, the profile, the constraints and the level into one byte each: profile 100,
        // no constraints and level 40 give 0x01640028.
        AddVideoProfile(uint32_t(1 << 24 | sps.profile << 16 | sps.constraints << 8 | sps.level), sps.sampleAspect);
        return true;
    }

    bool operator()(const Codec::Hevc& codec) {
        SetVisualFormat("hvc1"_4cc, "HEVC Coding");
        HevcConfig& config = Ensure(m_entry.hvcC);
        config.lengthSizeMinusOne = uint8_t(codec.lengthSize - 1);
        // A kind may be missing, but a record without any set is refused. The size is checked only
        // now, after 0 would have wrapped above, which does no harm because the track is then
        // dropped.
        return IsNalLengthSize(codec.lengthSize) && AddHevcSets(config, kHevcNalVps, codec.videoSets) &&
               AddHevcSets(config, kHevcNalSps, codec.sequenceSets) &&
               AddHevcSets(config, kHevcNalPps, codec.pictureSets) && !config.arrays.empty();
    }

    bool operator()(const H263Config& config) {
        m_entry.format = "s263"_4cc;
        Ensure(m_entry.d263) = config;
        return true;
    }

    bool operator()(const Vc1Config& config) {
        m_entry.format = "vc-1"_4cc;
        Ensure(m_entry.dvc1) = config;
        // Only the advanced profile needs a sequence header here; the others pass without one.
        return config.profile != Vc1Config::kAdvanced || !config.sequenceHeader.empty();
    }

    bool operator()(const Codec::MotionJpeg& codec) {
        // Indexed by the enumerator's value, so the order must follow that of the enumeration.
        constexpr std::pair<FourCC, std::string_view> kVariants[] = {
            {"jpeg"_4cc, "Motion JPEG"}, {"mjpa"_4cc, "Motion JPEG A"}, {"mjpb"_4cc, "Motion JPEG B"}};
        const auto variant = size_t(codec.variant);
        if (variant >= std::size(kVariants)) return false;
        SetVisualFormat(kVariants[variant].first, kVariants[variant].second);
        Ensure(m_entry.fiel) = codec.interlaced ? FieldHandling{2, FieldOrdering(codec)} : FieldHandling{1, 0};
        return true;
    }

    bool operator()(const Codec::Mpeg1Video& codec) {
        SetElementaryStream("mp4v"_4cc, kMpeg1VideoObject, kVisualStream, codec.config);
        return true;
    }

    bool operator()(const Codec::Mpeg2Video& codec) {
        const std::optional<uint8_t> objectType = Mpeg2ObjectType(codec.profileAndLevel);
        if (objectType) SetElementaryStream("mp4v"_4cc, *objectType, kVisualStream, codec.config);
        return objectType.has_value();
    }

    bool operator()(const Codec::Aac& codec) {
        const TrackReference& reference = m_params.setup.reference;
        // The reference type alone is not enough: without a track ID in the list the format stays
        // the plain one.
        const bool isEnhancement = reference.type == ReferenceType::Depends && !reference.trackIds.empty();
        SetElementaryStream(isEnhancement ? "m4ae"_4cc : "mp4a"_4cc, kMpeg4AudioObject, kAudioStream, codec.config);
        m_entry.sound.channels = m_params.channels;
        // Null unless the file has the profile flag. The track's time scale is taken for the
        // sampling rate, so the row is right only when the caller made them equal.
        if (AudioProfile* row = AddProfileRow(&ProfileBox::audio, codec.profileValue)) {
            row->samplingRate = m_params.setup.timeScale;
            row->channels = m_params.channels;
        }
        return true;
    }

    bool operator()(const Codec::MpegAudio&) {
        SetElementaryStream("mp4a"_4cc, kMpeg1AudioObject, kAudioStream, {});
        m_entry.sound.channels = m_params.channels;
        return true;
    }

    bool operator()(const Codec::Amr& codec) {
        constexpr FourCC kVariants[] = {"samr"_4cc, "sawb"_4cc, "sawp"_4cc};
        if (size_t(codec.variant) >= std::size(kVariants)) return false;
        m_entry.format = kVariants[size_t(codec.variant)];
        // This variant has a configuration box of its own, which takes just the vendor and the
        // decoder version; the two others share one box.
        if (codec.variant == Codec::Amr::Variant::WideBandPlus) {
            Ensure(m_entry.dawp) = {codec.config.vendor, codec.config.decoderVersion};
        } else {
            Ensure(m_entry.damr) = codec.config;
        }
        return true;
    }

    bool operator()(const Ac3Config& config) {
        m_entry.format = config.shortForm ? "sac3"_4cc : "ac-3"_4cc;
        if (config.shortForm) m_entry.sound.channels = m_params.channels;
        Ensure(m_entry.dac3) = config;
        return true;
    }

    bool operator()(const Eac3Config& config) {
        m_entry.format = "ec-3"_4cc;
        Ensure(m_entry.dec3) = config;
        return true;
    }

    bool operator()(const Codec::Pcm&) {
        m_entry.format = "twos"_4cc;
        m_entry.sound.channels = m_params.channels;
        return true;
    }

    bool operator()(const Codec::Dts& codec) {
        constexpr FourCC kVariants[] = {"dtsc"_4cc, "dtsh"_4cc, "dtsl"_4cc, "dtse"_4cc};
        if (size_t(codec.variant) >= std::size(kVariants)) return false;
        SetAudioTrackFormat(kVariants[size_t(codec.variant)]);
        Ensure(m_entry.ddts) = codec.config;
        return true;
    }

    bool operator()(const Codec::Alac& codec) {
        SetAudioTrackFormat("alac"_4cc);
        Ensure(m_entry.alac) = codec.config;
        if (m_params.channels > 2) Ensure(m_entry.chan) = {.tag = codec.layout.tag, .bitmap = codec.layout.bitmap};
        return true;
    }

    bool operator()(const Codec::Subpicture& codec) {
        SetElementaryStream("mp4s"_4cc, kSubpictureObject, kSubpictureStream, codec.config);
        return true;
    }

    bool operator()(const Codec::TimedText&) {
        m_entry.format = "tx3g"_4cc;
        m_entry.text.displayFlags = 1;
        Ensure(m_entry.ftab).fonts.push_back({.id = 1});
        return true;
    }

private:
    void SetElementaryStream(FourCC format, uint8_t objectType, uint8_t streamType, Bytes config) {
        m_entry.format = format;
        Ensure(m_entry.esds) = {
            .objectType = objectType, .streamType = streamType, .decoderSpecificInfo = ToVector(config)};
    }

    void SetVisualFormat(FourCC format, std::string_view compressor) {
        m_entry.format = format;
        // A Pascal string: the first byte is the length, 10 for "AVC Coding", and the text
        // follows. A name must fit the array behind that byte.
        m_entry.visual.compressorName[0] = uint8_t(compressor.size());
        std::ranges::copy(compressor, m_entry.visual.compressorName.begin() + 1);
    }

    void SetAudioTrackFormat(FourCC format) {
        m_entry.format = format;
        m_entry.sound.channels = m_params.channels;
        if (!m_params.setup.handlerName) HandlerSetName(m_track, "Audio Track");
    }

    // The picture is stretched, never squeezed, and has fewer pixels to the inch in that direction.
    void SetPixelAspect(AspectPair aspect) {
        if (aspect.x == aspect.y) return;
        const bool isWide = aspect.x > aspect.y;
        const uint32_t longer = std::max(aspect.x, aspect.y), shorter = std::min(aspect.x, aspect.y);
        uint32_t& extent = isWide ? m_track.tkhd->width : m_track.tkhd->height;
        uint32_t& resolution = isWide ? m_entry.visual.horizontalResolution : m_entry.visual.verticalResolution;
        // For 720x576 with an aspect of 16:15, the width becomes 720 * 16 / 15 = 768 and a
        // horizontal resolution of 72 pixels to the inch becomes 67.5. The height and its
        // resolution stay. The shorter term is the divisor and must not be zero.
        extent = Saturate<uint32_t>(MulDiv(extent, longer, shorter));
        resolution = uint32_t(MulDiv(resolution, shorter, longer));
        if (!m_file.Has(ContainerFlag::kNoPixelAspectBox)) Ensure(m_entry.pasp) = {aspect.x, aspect.y};
    }

    void AddVideoProfile(uint32_t codecValue, AspectPair aspect) {
        if (VideoProfile* row = AddProfileRow(&ProfileBox::video, codecValue)) {
            // The row takes the size as the caller gave it, not the one that SetPixelAspect
            // stretched.
            row->width = m_params.width;
            row->height = m_params.height;
            row->pixelWidth = uint16_t(aspect.x);
            row->pixelHeight = uint16_t(aspect.y);
        }
    }

    // With the edit list and the user metadata that portable players expect of the track. Null for other files.
    template <class Row>
    Row* AddProfileRow(std::vector<Row> ProfileBox::*rows, uint32_t codecValue) {
        constexpr uint32_t kTrackProperties = 10;
        if (!m_file.Has(ContainerFlag::kProfile)) return nullptr;
        Ensure(Ensure(m_track.edts).elst).AddEntry({});
        Ensure(Ensure(m_track.userMetadata).mtdt)
            .entries.push_back({.type = kTrackProperties, .data = {0, 0, 0, 1, 0, 0, 0, 0}});
        // The pointer handed back is valid only until the next row is added, which may move the
        // vector's storage. The row copies the sample entry's format, so an operator must set that
        // before it asks for a row.
        Row& row = (Ensure(m_file.root.profile).*rows).emplace_back();
        row.trackId = TrackGetId(m_track);
        row.codec = m_entry.format;
        row.codecValue = codecValue;
        return &row;
    }

    ContainerFile& m_file;
    Track& m_track;
    SampleEntry& m_entry;
    const TrackParams& m_params;
};

}  // namespace

// Gives the new track's ID, or 0 when the file takes no writes, the track cannot be made or the
// codec's record is unusable.
uint32_t ContainerAddTrack(ContainerFile& file, const TrackParams& params) {
    if (!file.AcceptsWrites()) return 0;
    Track* track = ContainerCreateTrack(file.root, HandlerTypeOf(params.codec), params.setup);
    if (!track) return 0;
    if (!std::visit(TrackBuilder(file, *track, params), params.codec)) {
        // Undoes the creation. The removal is given only the movie box, while profile rows belong
        // to the root, so an operator must add its row after its last check.
        ContainerRemoveTrack(*file.root.moov, *track);
        ContainerUpdateNextTrackId(file.root);
        return 0;
    }
    file.writer.movieChanged = true;
    return TrackGetId(*track);
}

}  // namespace KvMetaData::Mp4
