// The sample entries that the tag library recognises, and their decoder configurations.
#include <algorithm>

#include "mp4tags/lib4pm/Track.h"

namespace KvMetaData::lib4pm {
namespace {

constexpr uint8_t kEsDescriptorTag = 3;
constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificInfoTag = 5;
constexpr uint32_t kMinEsDescriptorSize = 20;
constexpr uint32_t kMinDecoderConfigSize = 13;
constexpr uint8_t kStreamDependenceFlag = 0x80;
constexpr uint8_t kUrlFlag = 0x40;
constexpr uint8_t kOcrStreamFlag = 0x20;
constexpr uint8_t kStreamPriorityBits = 0x1F;
constexpr size_t kCompressorNameSize = 32;
constexpr size_t kAmrSpecificSize = 9;
constexpr uint32_t kAmrSampleRate = 8000;
constexpr uint32_t kAmrWideBandSampleRate = 16000;

void SetDecoderConfig(track_info& track, Bytes config) {
    track.decoder_config.assign(config.begin(), config.end());
}

/// Returns the flags of an ES descriptor, having passed the fields that they announce.
uint8_t PassOptionalEsFields(payload_reader& in) {
    const uint8_t flags = read_u8(in);
    if (flags & kStreamDependenceFlag) read_u16_be(in);  // dependsOn_ES_ID
    if (flags & kUrlFlag) in.take(read_u8(in));
    if (flags & kOcrStreamFlag) read_u16_be(in);  // OCR_ES_Id
    return flags;
}

void read_esds(track_info& track, payload_reader& in) {
    read_version(in);
    const bool hasEsDescriptor = read_u8(in) == kEsDescriptorTag;
    if (hasEsDescriptor && read_descriptor_length(in) < kMinEsDescriptorSize) throw exception("invalid esds atom (1)");
    read_u16_be(in);  // ES_ID
    track.stream_priority = hasEsDescriptor ? PassOptionalEsFields(in) & kStreamPriorityBits : 0;

    if (read_u8(in) != kDecoderConfigTag) throw exception("invalid esds atom (2)");
    if (read_descriptor_length(in) < kMinDecoderConfigSize) throw exception("invalid esds atom (3)");
    track.object_type = read_u8(in);
    read_u32_be(in);  // stream type and buffer size
    track.max_bit_rate = read_u32_be(in);
    track.average_bit_rate = read_u32_be(in);
    if (read_u8(in) == kDecoderSpecificInfoTag) SetDecoderConfig(track, in.take(read_descriptor_length(in)));
}

void AppendParameterSets(memory_writer& config, payload_reader& in, int count) {
    for (; count > 0; --count) {
        const uint16_t length = read_u16_be(in);
        write_u16_be(config, length);
        config.write(in.take(length));
    }
}

void read_avcc(track_info& track, payload_reader& in) {
    in.take(5);  // version, profile, compatibility, level, length size
    memory_writer config;
    AppendParameterSets(config, in, read_u8(in) & 0x1F);
    AppendParameterSets(config, in, read_u8(in));
    track.decoder_config = std::move(config.bytes());
}

void read_audio_entry(track_info& track, payload_reader& in) {
    in.take(16);  // reserved, data reference, reserved
    track.channels = read_u16_be(in);
    track.sample_size = read_u16_be(in);
    in.take(4);  // pre-defined, reserved
    track.sample_rate = read_u32_be(in) >> 16;

    const auto child = try_read_box_header(in, kNoLimit);
    if (child && child->type == "esds"_box) {
        if (track.kind != track_kind::aac) throw exception("esds atom not expected here");
        read_esds(track, in);
    } else if (child && child->type == "alac"_box) {
        if (track.kind != track_kind::alac) throw exception("alac atom not expected here");
        if (child->payload_length > UINT32_MAX) throw exception("ALAC decoder setup too big");
        SetDecoderConfig(track, in.take(child->payload_length));
    }
}

void read_video_entry(track_info& track, payload_reader& in) {
    in.take(24);  // reserved, data reference, pre-defined
    track.width = read_u16_be(in);
    track.height = read_u16_be(in);
    in.take(14);  // resolutions, reserved, frame count
    track.compressor_name = read_text(in, kCompressorNameSize);
    in.take(4);  // depth, pre-defined

    const auto child = try_read_box_header(in, kNoLimit);
    if (child && child->type == "avcC"_box) {
        if (track.kind != track_kind::avc) throw exception("avcC not expected here");
        read_avcc(track, in);
    } else if (child && child->type == "esds"_box) {
        if (track.kind != track_kind::mpeg4_video) throw exception("esds not expected here");
        read_esds(track, in);
    }
}

void read_amr_entry(track_info& track, payload_reader& in) {
    in.take(24);  // reserved, data reference, reserved
    if (read_u16_be(in) == 0) throw exception_invalid_timescale();
    in.take(2);  // the fraction of the rate

    const uint32_t size = read_u32_be(in);
    if (size < kBoxHeaderSize || AsText(in.take(4)) != "damr") throw exception("expected damr header");
    payload_reader(in.take(std::min<size_t>(size - kBoxHeaderSize, kAmrSpecificSize))).take(kAmrSpecificSize);
    track.channels = 1;
    track.sample_rate = kAmrSampleRate;
}

void set_amr_wb_defaults(track_info& track, payload_reader&) {
    track.channels = 1;
    track.sample_rate = kAmrWideBandSampleRate;
}

struct SampleEntryType {
    box_key type;
    track_kind kind;
    void (*read)(track_info&, payload_reader&);
};

constexpr SampleEntryType kSampleEntryTypes[] = {
    {"mp4a"_box, track_kind::aac, read_audio_entry},  {"m4ae"_box, track_kind::aac, read_audio_entry},
    {"alac"_box, track_kind::alac, read_audio_entry}, {"mp4v"_box, track_kind::mpeg4_video, read_video_entry},
    {"avc1"_box, track_kind::avc, read_video_entry},  {"samr"_box, track_kind::amr, read_amr_entry},
    {"damr"_box, track_kind::amr, read_amr_entry},    {"sawp"_box, track_kind::amr_wide_band, set_amr_wb_defaults},
};

}  // namespace

void read_stsd(track_info& track, uint32_t options, Bytes payload) {
    track.kind = track_kind::other;
    if (payload.size() < kVersionAndFlagsSize) throw exception("invalid stsd atom");
    walk_counted_entries(payload, [&](const atom& entry) {
        const auto known = std::ranges::find(kSampleEntryTypes, entry.type, &SampleEntryType::type);
        if (known == std::end(kSampleEntryTypes)) return;
        track.kind = known->kind;
        payload_reader in(entry.payload);
        if (wants_sample_tables(options, track.kind)) known->read(track, in);
    });
}

}  // namespace KvMetaData::lib4pm
