/*
 * Fills the parser's container, program and stream records from nested records of key, length and
 * value, without looking at the stream itself. A Value holds the bytes of one record; its Walk
 * cuts them into inner records and hands each to a callback, which picks a field by key and reads
 * a number or walks deeper. A failure at any depth travels outward through the Value's flag and
 * comes out as MpegBadArgument. Programs and streams take two passes, since what identifies them
 * must be known before they are added. Texts become enum values through their place in the keyword
 * tables.
 */
#include "streams/mpeg/Configuration.h"

#include <new>

#include "base/Ascii.h"
#include "base/ByteReader.h"
#include "streams/mpeg/Programs.h"

namespace KvMetaData::Mpeg {
namespace {

// clang-format off
enum Key : uint32_t {
    kKeyOne = 1,

    // The first number of a run is given and the others count up from it, so kProfile is 258 and
    // kExtra is 264. These numbers are the stored format: a key put into the middle would shift
    // those after it, and existing records would land in the wrong fields.
    kContainerKind = 257, kProfile, kMpegVersion, kStartOffset, kEndOffset, kPacketSize, kContainerRate, kExtra,

    kPosition = 513, kProgramNumber, kPmtVersion, kPmtPid, kClockKey, kFirstTime, kFirstPosition, kLastTime,
    kLastPosition, kProgramBitRate, kMuxRate, kHasTiming, kAllScrambled, kPmt, kIgnoredWord, kFirstPts, kDiscontinuity,

    kStreamGroup = 768, kStreamKind, kCodec, kTypeAndLanguage, kLanguage, kFrameRateNumerator, kFrameRateDenominator,
    kStreamBitRate, kDecoderConfig, kDescriptors, kScrambled, kFlags, kTrustTimes,

    kKeyGroup = 1024, kWholeKey, kStreamId, kSubStreamId, kStreamIdExtension,

    kParameterGroup = 1280, kWidth, kHeight, kAspectKind, kAspectX, kAspectY, kSamplingRate, kChannels,

    kIndexGroup = 1536, kIndexCount,
    kIndexRowGroup = 1552, kIndexFirst, kIndexSecond, kIndexFlags,

    kTimeBaseGroup = 1792, kTimeBaseCount,
    kTimeBaseRowGroup = 1808, kFirstTimeBaseValue,
};

// Each keyword stands at its number less one.
constexpr std::string_view kContainerKinds[] = {"Program", "Transport", "PVA"};
constexpr std::string_view kProfiles[] = {"HDMV", "VCD", "SVCD", "xVCD", "xSVCD"};
constexpr std::string_view kVersions[] = {"Mpeg1", "Mpeg2"};
constexpr std::string_view kStreamKinds[] = {"Video", "Audio", "Subpicture"};
// The order matters twice. The place gives the MpegCodec value, and among keywords with a common
// beginning the earlier one wins: "mpeg2a" gives Mpeg2Audio, 9, and it takes "mpeg2aa" to reach
// Mpeg2AacAdts, 10.
constexpr std::string_view kCodecs[] = {
    "Mpeg1Video", "Mpeg2Video", "Mpeg4Part2", "Avc", "Vc1", "Dirac", "Jpeg", "Mpeg1Audio", "Mpeg2Audio", "Mpeg2AacAdts",
    "Mpeg4AacAdts", "Mpeg4AacLatm", "LpcmDvd", "LpcmHdDvd", "LpcmHdmv", "Ac3", "Hda", "SomtLossless",
    "SOMT_Digital_Audio_Plus", "HdaHd", "Hevc", "DvdSubpicture"};
// clang-format on

uint32_t KeywordNumber(std::span<const std::string_view> keywords, std::string_view text) {
    // The keyword must start with the text and not the other way round, so a text longer than a
    // keyword passes it over: "hdah" skips Hda and gives HdaHd, 20.
    const auto found =
        std::ranges::find_if(keywords, [&](std::string_view keyword) { return StartsWithNoCase(keyword, text); });
    return found == keywords.end() ? 0 : uint32_t(found - keywords.begin()) + 1;
}

/// The value of one record. The next record follows what has been read of a number, and else the whole value.
class Value {
public:
    // Until a number is read the whole value counts as used, so unknown keys, texts and groups are
    // stepped over in full.
    explicit Value(Bytes bytes) : m_bytes(bytes), m_used(bytes.size()) {}

    bool Ok() const { return m_ok; }
    size_t Used() const { return m_used; }
    std::string_view Text() const { return AsText(m_bytes); }

    void To(ByteVector& target) const { target = ToVector(m_bytes); }

    // Converts the stored number to the target's type, so a bool becomes true for anything but 0.
    // A value shorter than the stored type marks the record as bad and leaves the target as it
    // was.
    template <class Stored, class Target>
    void To(Target& target) {
        m_used = sizeof(Stored);
        m_ok = m_bytes.size() >= sizeof(Stored);
        if (m_ok) target = Target(LoadLe<Stored>(m_bytes));
    }

    /// Calls `read` with the key and the value of each record within this one.
    template <class Read>
    void Walk(Read read) {
        constexpr uint32_t kHeadSize = 8;
        // The reader is made afresh here, so one value can be walked twice, as ReadStream and
        // MpegParseConfiguration do. A value that has already failed is not walked again. Fewer
        // than eight bytes left at the end are ignored, and an empty value is well formed.
        for (ByteReader in(m_bytes); m_ok && in.Remaining() >= kHeadSize;) {
            const uint32_t key = in.U32Le();
            const uint32_t length = in.U32Le();
            // The first test guards the subtraction: a length of 5 would wrap to 4294967293. A
            // length of 12 means a value of 4 bytes, which must still be there.
            m_ok = length >= kHeadSize && length - kHeadSize <= in.Remaining();
            if (!m_ok) break;
            // The inner value gets its own bytes and no more, so a nested group cannot run into
            // the record after it.
            Value value(in.Rest().first(length - kHeadSize));
            read(key, value);
            // This carries a failure outward: a bad number fails its group, then the group around
            // that, and the loop at each level stops.
            m_ok = value.Ok();
            in.Skip(value.Used());
        }
    }

    MpegResult Result() const { return m_ok ? MpegOk : MpegBadArgument; }

private:
    Bytes m_bytes;
    size_t m_used;
    bool m_ok = true;
};

// The switches below are tables: a key, the stored type, the field.
// clang-format off
void ReadStreamKey(Value& group, StreamKey& streamKey) {
    // Builds the key from parts that may come in either order: stream id 0xBD and sub-stream id
    // 0x80 give 0x80BD. A part without a record keeps the bits the key came in with.
    group.Walk([&](uint32_t key, Value& value) {
        auto low = uint8_t(streamKey);
        auto high = uint8_t(streamKey >> 8);
        switch (key) {
            // Returns at once, because the assignment after the switch would put the old bytes
            // back over the new key.
            case kWholeKey:          value.To<uint16_t>(streamKey); return;
            case kStreamId:          value.To<uint8_t>(low); break;
            case kSubStreamId:
            case kStreamIdExtension: value.To<uint8_t>(high); break;
        }
        streamKey = StreamKey(high << 8 | low);
    });
}

void ReadParameters(Value& group, MpegStreamParameters& parameters) {
    group.Walk([&](uint32_t key, Value& value) {
        switch (key) {
            // Video and audio share these two fields, so a group that holds both keys of a pair
            // keeps the later record.
            case kWidth:
            case kSamplingRate: value.To<uint32_t>(parameters.widthOrSamplingRate); break;
            case kHeight:
            case kChannels:     value.To<uint32_t>(parameters.heightOrChannels); break;
            case kAspectKind:   value.To<uint32_t>(parameters.aspectKind); break;
            case kAspectX:      value.To<uint32_t>(parameters.aspectX); break;
            case kAspectY:      value.To<uint32_t>(parameters.aspectY); break;
        }
    });
}

void ReadIndexRow(Value& group, MpegStreamIndexRow& row) {
    group.Walk([&](uint32_t key, Value& value) {
        switch (key) {
            case kIndexFirst:  value.To<uint64_t>(row.first); break;
            case kIndexSecond: value.To<uint64_t>(row.second); break;
            case kIndexFlags:  value.To<uint8_t>(row.flags); break;
        }
    });
}

void ReadIndex(Value& group, MpegStreamInfo& stream) {
    group.Walk([&](uint32_t key, Value& value) {
        if (key == kIndexCount) value.To<uint32_t>(stream.indexCount);
        // The row is appended before it is read, so a row that turns out malformed stays in the
        // list with the fields it got. The count is stored by itself and is not compared with the
        // rows.
        if (key == kIndexRowGroup) ReadIndexRow(value, stream.indexRows.emplace_back());
    });
}

void ReadTypeAndLanguage(Value& value, MpegStreamInfo& stream) {
    value.To<uint32_t>(stream.streamType);
    // The type and the language share one word: the language is the text from its second byte on.
    // A successful read means at least four bytes, so substr cannot start past the end.
    if (value.Ok()) std::ranges::copy(value.Text().substr(1, stream.language.size()), stream.language.begin());
}

void ReadStreamField(uint32_t key, Value& value, MpegStreamInfo& stream) {
    switch (key) {
        case kStreamKind:           stream.kind = MpegStreamKindFromText(value.Text()); break;
        case kCodec:                stream.codec = MpegCodecFromText(value.Text()); break;
        case kTypeAndLanguage:      ReadTypeAndLanguage(value, stream); break;
        case kLanguage:             value.To<uint32_t>(stream.language[0]); break;
        case kFrameRateNumerator:   value.To<uint32_t>(stream.parameters.frameRateNumerator); break;
        case kFrameRateDenominator: value.To<uint32_t>(stream.parameters.frameRateDenominator); break;
        case kStreamBitRate:        value.To<uint32_t>(stream.parameters.bitRate); break;
        case kDecoderConfig:        value.To(stream.decoderConfig); break;
        case kDescriptors:          value.To(stream.descriptors); break;
        case kScrambled:            value.To<uint32_t>(stream.scrambled); break;
        case kFlags:                value.To<uint32_t>(stream.parameters.flags); break;
        case kTrustTimes:           value.To<uint32_t>(stream.trustTimes); break;
        case kParameterGroup:       ReadParameters(value, stream.parameters); break;
        case kIndexGroup:           ReadIndex(value, stream); break;
    }
}

void ReadStream(Value& group, MpegProgram& program) {
    StreamKey streamKey = 0;
    // This pass looks only for the key, so that the stream is created with it wherever the key
    // group stands. If the sequence is malformed here no stream is added; a bad value in another
    // field shows only in the second pass, when the stream is already there.
    group.Walk([&](uint32_t key, Value& value) {
        if (key == kKeyGroup) ReadStreamKey(value, streamKey);
    });
    if (!group.Ok()) return;
    MpegStreamInfo& stream = program.streams.emplace_back(MpegStreamInfo{.key = streamKey});
    group.Walk([&](uint32_t key, Value& value) { ReadStreamField(key, value, stream); });
}

void ReadTimeBaseRow(Value& group, MpegTimeBaseRow& row) {
    group.Walk([&](uint32_t key, Value& value) {
        // Unsigned arithmetic checks both ends at once: keys 1809 to 1814 give 0 to 5, while 1808
        // wraps to 4294967295 and is skipped.
        if (const uint32_t index = key - kFirstTimeBaseValue; index < row.size()) value.To<uint64_t>(row[index]);
    });
}

void ReadTimeBase(Value& group, MpegProgram& program) {
    group.Walk([&](uint32_t key, Value& value) {
        if (key == kTimeBaseCount) value.To<uint16_t>(program.timeBaseRowCount);
        if (key == kTimeBaseRowGroup) ReadTimeBaseRow(value, program.timeBaseRows.emplace_back());
    });
}

void ReadProgramField(uint32_t key, Value& value, MpegProgram& program) {
    uint32_t ignored = 0;
    switch (key) {
        case kPosition:       value.To<uint64_t>(program.position); break;
        case kPmtVersion:     value.To<uint8_t>(program.pmtVersion); break;
        case kPmtPid:         value.To<uint16_t>(program.pmtPid); break;
        case kFirstTime:      value.To<uint64_t>(program.range.firstTime); break;
        case kFirstPosition:  value.To<uint64_t>(program.range.firstPosition); break;
        case kLastTime:       value.To<uint64_t>(program.range.lastTime); break;
        case kLastPosition:   value.To<uint64_t>(program.range.lastPosition); break;
        case kProgramBitRate: value.To<uint32_t>(program.bitRate); break;
        case kMuxRate:        value.To<uint32_t>(program.muxRate); break;
        case kHasTiming:      value.To<uint32_t>(program.hasTiming); break;
        case kAllScrambled:   value.To<uint32_t>(program.allScrambled); break;
        case kPmt:            value.To(program.pmt); break;
        // The number is dropped, but reading it still demands four bytes and sets the step to the
        // next record.
        case kIgnoredWord:    value.To<uint32_t>(ignored); break;
        case kFirstPts:       value.To<uint64_t>(program.firstPts); break;
        case kDiscontinuity:  value.To<uint8_t>(program.discontinuity); break;
        case kStreamGroup:    ReadStream(value, program); break;
        // A key group directly within a program belongs to the first PTS; one within a stream
        // group is handled by ReadStream.
        case kKeyGroup:       ReadStreamKey(value, program.firstPtsKey); break;
        case kTimeBaseGroup:  ReadTimeBase(value, program); break;
    }
}

void ReadContainerField(uint32_t key, Value& value, MpegContainerInfo& info, uint32_t& extra) {
    switch (key) {
        case kContainerKind: info.kind = MpegContainerKindFromText(value.Text()); break;
        case kProfile:       info.profile = MpegProfileFromText(value.Text()); break;
        case kMpegVersion:   info.mpegVersion = MpegVersionFromText(value.Text()); break;
        case kStartOffset:   value.To<uint64_t>(info.startOffset); break;
        case kEndOffset:     value.To<uint64_t>(info.endOffset); break;
        case kPacketSize:    value.To<uint32_t>(info.packetSize); break;
        case kContainerRate: value.To<uint32_t>(info.bitRate); break;
        case kExtra:         value.To<uint32_t>(extra); break;
    }
}
// clang-format on

}  // namespace

// Nothing is reset first: a field without a record, and extra too, keeps what the caller put
// there. Of two records with one key the later holds.
MpegResult MpegParseContainerRecords(Bytes records, MpegContainerInfo& info, uint32_t& extra) {
    Value all(records);
    all.Walk([&](uint32_t key, Value& value) { ReadContainerField(key, value, info, extra); });
    return all.Result();
}

// MpegAddProgram needs the number and the clock key, so they are gathered first; without records
// they stay kProvisionalProgram and 65535. The try around the whole body also covers the lists and
// byte vectors that grow in the nested readers.
MpegResult MpegParseConfiguration(MpegParserContext& context, Bytes records) try {
    uint16_t number = kProvisionalProgram;
    StreamKey clockKey = UINT16_MAX;
    Value all(records);
    all.Walk([&](uint32_t key, Value& value) {
        if (key == kProgramNumber) value.To<uint16_t>(number);
        if (key == kClockKey) value.To<uint16_t>(clockKey);
    });
    // A malformed outer sequence ends here, before a program has been added. A failure in the
    // second pass leaves the program in place, with what was read.
    if (!all.Ok()) return all.Result();

    MpegProgram& program = MpegAddProgram(context, number, clockKey);
    all.Walk([&](uint32_t key, Value& value) { ReadProgramField(key, value, program); });
    return all.Result();
} catch (const std::bad_alloc&) {
    return MpegNoMemory;
}

MpegResult MpegParseKeyOneRecord(Bytes records, uint32_t& number) {
    Value all(records);
    all.Walk([&](uint32_t key, Value& value) {
        if (key == kKeyOne) value.To<uint32_t>(number);
    });
    return all.Result();
}

// The list owns its programs, so pointers to them end here. The context's other list, programs, is
// not touched.
void MpegFreeConfiguration(MpegParserContext& context) {
    context.configuration.clear();
}

MpegContainerKind MpegContainerKindFromText(std::string_view text) {
    return MpegContainerKind(KeywordNumber(kContainerKinds, text));
}

MpegProfile MpegProfileFromText(std::string_view text) {
    return MpegProfile(KeywordNumber(kProfiles, text));
}

// Here the place is the version itself: "Mpeg1" gives 1 and "Mpeg2" gives 2.
uint32_t MpegVersionFromText(std::string_view text) {
    return KeywordNumber(kVersions, text);
}

MpegStreamKind MpegStreamKindFromText(std::string_view text) {
    return MpegStreamKind(KeywordNumber(kStreamKinds, text));
}

MpegCodec MpegCodecFromText(std::string_view text) {
    return MpegCodec(KeywordNumber(kCodecs, text));
}

}  // namespace KvMetaData::Mpeg
