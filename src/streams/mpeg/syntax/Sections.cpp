/*
 * Turns complete PSI sections into PAT and PMT structures and looks up descriptors in their loops.
 * SectionBody filters by table id and current flag and strips header and CRC; the CRC is not
 * compared there, MpegCrc32 being a separate call. For a PMT, the initial object descriptor of the
 * program is parsed first, and its MPEG-4 streams are then matched to the elementary streams by ES
 * id. The resulting views point into the section, which must outlive them.
 */
#include "streams/mpeg/syntax/Sections.h"

#include "base/ByteReader.h"
#include "base/Table.h"
#include "streams/Crc.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr size_t kCrcSize = 4;
constexpr size_t kMinSectionSize = 14;

constexpr uint8_t kRegistrationTag = 0x05;
constexpr uint8_t kLanguageTag = 0x0A;
constexpr uint8_t kIodTag = 0x1D;
constexpr uint8_t kFmcTag = 0x1F;

// The tags of ISO/IEC 14496-1.
constexpr uint8_t kInitialObjectTag = 2;
constexpr uint8_t kEsDescriptorTag = 3;
constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificTag = 5;

/// What lies between the header and the CRC of a current section of this table.
std::optional<Bytes> SectionBody(Bytes section, uint8_t tableId) {
    if (section.size() < kMinSectionSize || section[0] != tableId) return std::nullopt;
    const bool isCurrent = section[5] & 1;
    if (!isCurrent) return std::nullopt;
    // The minimum of 14 bytes keeps this subtraction from wrapping: less the 8 of the header and 4
    // of the CRC, at least 2 remain.
    return section.subspan(kSectionHeaderSize, section.size() - kSectionHeaderSize - kCrcSize);
}

// Clamps a coded size to what is left, so an overlong one yields a shorter view.
Bytes TakeUpTo(ByteReader& in, size_t size) {
    return in.Take(std::min(size, in.Remaining()));
}

// Seven bits per byte, high part first, while the top bit is set and for four bytes at most: 0x81
// 0x05 gives 1 << 7 | 5 = 133.
size_t ReadExpandableSize(ByteReader& in) {
    size_t size = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t byte = in.U8();
        size = size << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    return size;
}

struct Mpeg4Stream {
    uint16_t esId = 0;
    uint8_t objectType = 0;
    Bytes decoderSpecificInfo;
};

// `body` starts after the tag and size. The flags tell which optional fields lie before the
// decoder configuration, which must come next or the stream is dropped. Without decoder-specific
// data the stream is still returned, with an empty view.
std::optional<Mpeg4Stream> ParseEsDescriptor(Bytes body) {
    ByteReader in(body);
    Mpeg4Stream stream{.esId = in.U16Be()};
    const uint8_t flags = in.U8();
    if (flags & 0x80) in.Skip(2);        // dependsOn_ES_ID
    if (flags & 0x40) in.Skip(in.U8());  // URL
    if (flags & 0x20) in.Skip(2);        // OCR_ES_Id
    if (in.U8() != kDecoderConfigTag) return std::nullopt;

    ByteReader config(TakeUpTo(in, ReadExpandableSize(in)));
    stream.objectType = config.U8();
    config.Skip(12);  // stream type, buffer size and bit rates
    if (config.U8() == kDecoderSpecificTag) stream.decoderSpecificInfo = config.Take(ReadExpandableSize(config));
    return stream;
}

std::vector<Mpeg4Stream> ParseIodDescriptor(Bytes body) {
    constexpr uint16_t kUrlFlag = 0x20;

    ByteReader outer(body);
    outer.Skip(2);  // scope and label
    if (outer.U8() != kInitialObjectTag) return {};
    ByteReader in(TakeUpTo(outer, ReadExpandableSize(outer)));
    // With the URL flag set the descriptor refers elsewhere and holds no stream descriptors to
    // read.
    if (in.U16Be() & kUrlFlag) return {};
    in.Skip(5);  // profiles and levels

    std::vector<Mpeg4Stream> streams;
    while (!in.AtEnd()) {
        const uint8_t tag = in.U8();
        const Bytes descriptor = TakeUpTo(in, ReadExpandableSize(in));
        if (tag != kEsDescriptorTag) continue;
        if (const auto stream = ParseEsDescriptor(descriptor)) streams.push_back(*stream);
    }
    return streams;
}

// The language needs four bytes, three letters and an audio type, of which the letters are kept.
// For types 0x0F to 0x12, the first two bytes of the FMC descriptor are the ES id that links the
// stream to its entry in `mpeg4Streams`.
void ApplyDescriptors(PmtSection::Stream& stream, const std::vector<Mpeg4Stream>& mpeg4Streams) {
    const auto language = FindDescriptor(stream.descriptors, kLanguageTag);
    if (language && language->size() >= 4) std::ranges::copy(AsText(language->first(3)), stream.language.begin());

    const bool isMpeg4 = stream.type >= 0x0F && stream.type <= 0x12;
    const auto fmc = FindDescriptor(stream.descriptors, kFmcTag);
    if (!isMpeg4 || !fmc || fmc->size() < 2) return;
    if (const auto* described = FindRow(mpeg4Streams, &Mpeg4Stream::esId, LoadBe<uint16_t>(*fmc))) {
        stream.objectType = described->objectType;
        stream.decoderConfig = described->decoderSpecificInfo;
    }
}

}  // namespace

uint32_t MpegCrc32(Bytes bytes) {
    return UnreflectedCrc<uint32_t, 0x04C11DB7>::Of(bytes, UINT32_MAX);
}

std::optional<Bytes> FindDescriptor(Bytes loop, uint8_t tag) {
    for (ByteReader in(loop); !in.AtEnd();) {
        const uint8_t found = in.U8();
        const Bytes body = in.Take(in.U8());
        if (in.Ok() && found == tag) return body;
    }
    return std::nullopt;
}

bool HasRegistrationDescriptor(Bytes loop, FourCC formatIdentifier) {
    const auto body = FindDescriptor(loop, kRegistrationTag);
    return body && body->size() >= sizeof(FourCC) && LoadBe<FourCC>(*body) == formatIdentifier;
}

std::optional<PatSection> ParsePatSection(Bytes section) {
    const auto body = SectionBody(section, kPatTableId);
    if (!body) return std::nullopt;

    PatSection pat{.sectionNumber = section[6], .lastSectionNumber = section[7]};
    for (ByteReader in(*body); in.Remaining() >= 4;) {
        // The braces fix the order, program number before PID. Number 0 announces the network PID
        // and not a program.
        const PatSection::Entry entry{in.U16Be(), LoadPid(in.Take(2), 0)};
        if (entry.programNumber != 0) pat.programs.push_back(entry);
    }
    return pat;
}

std::optional<PmtSection> ParsePmtSection(Bytes section) {
    constexpr size_t kStreamHeadSize = 5;

    const auto body = SectionBody(section, kPmtTableId);
    if (!body) return std::nullopt;

    ByteReader in(*body);
    // Program number and version come from the section header, which `body` no longer has. A byte
    // 5 of 0xC3 gives version 1. The PID must be read before the descriptors, as both advance the
    // same reader.
    PmtSection pmt{.programNumber = LoadBe<uint16_t>(section, 3),
                   .version = uint8_t(section[5] >> 1 & 0x1F),
                   .pcrPid = LoadPid(in.Take(2), 0),
                   .descriptors = TakeUpTo(in, LoadLength12(in.Take(2), 0))};
    // Parsed ahead of the loop because ApplyDescriptors searches this list for each stream.
    const auto mpeg4Streams = ParseIodDescriptor(FindDescriptor(pmt.descriptors, kIodTag).value_or(Bytes{}));
    while (in.Remaining() >= kStreamHeadSize) {
        const Bytes head = in.Take(kStreamHeadSize);
        pmt.streams.push_back(
            {.type = head[0], .pid = LoadPid(head, 1), .descriptors = TakeUpTo(in, LoadLength12(head, 3))});
        ApplyDescriptors(pmt.streams.back(), mpeg4Streams);
    }
    return pmt;
}

}  // namespace KvMetaData::Mpeg
