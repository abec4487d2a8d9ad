// The result codes, enumerations and records that cross the calls of the MPEG stream parser.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include "base/Bytes.h"
#include "streams/mpeg/Clock.h"

namespace KvMetaData::Mpeg {

enum MpegResult : uint32_t {
    MpegOk = 0,
    MpegNoUnit = 1,  // nothing valid at or after the position
    MpegListEnd = 2,
    MpegInvalid = 3,  // a header does not parse
    MpegBadArgument = 4,
    MpegNoMemory = 5,
    MpegTooShort = 6,  // the bytes end before the header or the packet does
    MpegConflict = 8,  // the stream has a handler of another level; a queue is full
    MpegDone = 8,      // from a probe: it wants no more data
    MpegSeekFailed = 9,
    MpegReadFailed = 10,  // also at the end of the data
    MpegUnknownContainer = 11,
    MpegNotFound = 12,
};

/// For work that goes on after a failure.
constexpr void KeepFirstFailure(MpegResult& kept, MpegResult next) {
    if (kept == MpegOk) kept = next;
}

enum class MpegContainerKind : uint32_t { Unknown, Program, Transport, Pva };

/// The disc that a program stream was made for. `Hdmv` in a transport stream means 192-byte packets.
enum class MpegProfile : uint32_t { None, Hdmv, Vcd, Svcd, XVcd, XSvcd };

enum class MpegStreamKind : uint32_t { Unknown, Video, Audio, Subpicture };

enum class MpegCodec : uint32_t {
    None,
    Mpeg1Video,
    Mpeg2Video,
    Mpeg4Part2,
    Avc,
    Vc1,
    Dirac,
    Jpeg,
    Mpeg1Audio,
    Mpeg2Audio,
    Mpeg2AacAdts,
    Mpeg4AacAdts,
    Mpeg4AacLatm,
    LpcmDvd,
    LpcmHdDvd,
    LpcmHdmv,
    Ac3,
    Hda,  // DTS
    SomtLossless,
    SOMT_Digital_Audio_Plus,  // Enhanced AC-3
    HdaHd,
    Hevc,
    DvdSubpicture,
};

constexpr bool IsLpcm(MpegCodec codec) {
    return codec >= MpegCodec::LpcmDvd && codec <= MpegCodec::LpcmHdmv;
}

struct MpegStreamClass {
    MpegStreamKind kind = MpegStreamKind::Unknown;
    MpegCodec codec = MpegCodec::None;

    bool operator==(const MpegStreamClass&) const = default;
};

/// What a handler receives of its stream. The first three do not exist in program streams.
enum class MpegHandlerKind : uint32_t {
    Transport_Packet,
    Transport_Packet_Payload,
    PSI_Section,
    PesPacket,
    PesPayload,
    EsPayload,  // the PES payload without the private sub-stream header
};

/// Names a stream: its PID or PVA stream id; in a program stream its stream id, with the sub-stream id above it.
using StreamKey = uint16_t;

inline constexpr StreamKey kPatPid = 0;
inline constexpr StreamKey kNullPid = 0x1FFF;  // also "none" as a PMT PID or a clock key

/// The last byte of the start codes that a program stream is made of.
namespace StreamId {
inline constexpr uint8_t kEndCode = 0xB9;
inline constexpr uint8_t kPack = 0xBA;
inline constexpr uint8_t kSystemHeader = 0xBB;
inline constexpr uint8_t kFirstPes = 0xBC;
inline constexpr uint8_t kPrivate1 = 0xBD;
inline constexpr uint8_t kPrivate2 = 0xBF;
inline constexpr uint8_t kFirstAudio = 0xC0;
inline constexpr uint8_t kFirstVideo = 0xE0;
inline constexpr uint8_t kLastVideo = 0xEF;
inline constexpr uint8_t kExtended = 0xFD;

constexpr bool IsAudio(uint8_t id) {
    return id >= kFirstAudio && id < kFirstVideo;
}

constexpr bool IsVideo(uint8_t id) {
    return id >= kFirstVideo && id <= kLastVideo;
}
}  // namespace StreamId

/// The program that collects the streams which no PMT has claimed, and its number once a PMT takes that one.
inline constexpr uint16_t kProvisionalProgram = 65535;
inline constexpr uint16_t kRenumberedProgram = 65534;

/// The source of the multiplex.
class MpegIoCallbacks {
public:
    virtual ~MpegIoCallbacks() = default;

    /// Fills all of `buffer` or fails, as a rule with MpegReadFailed.
    virtual MpegResult Read(MutableBytes buffer) = 0;
    virtual MpegResult Seek(uint64_t offset) = 0;
    virtual uint64_t GetSize() = 0;
};

/// A 0 stands for the default that is named beside it.
struct MpegParserOptions {
    MpegIoCallbacks* io = nullptr;  // must outlive the parser
    uint32_t probeWindow = 0;       // the bytes searched for the start of the multiplex; 100 KiB
    uint32_t scanDepth = 0;         // 1 measures the start, 2 the end too, n also 2^(n-2) places between; 4
    uint64_t discoverySpan = 0;     // the media time in which streams are looked for; 5 s
    bool unbuffered = false;        // never read ahead
    bool probeOnly = false;         // stop once the container is recognised
};

struct MpegContainerInfo {
    MpegContainerKind kind = MpegContainerKind::Unknown;
    MpegProfile profile = MpegProfile::None;
    uint32_t mpegVersion = 0;  // of a program stream
    uint64_t startOffset = 0;
    uint64_t endOffset = 0;
    uint32_t packetSize = 0;  // or the sector size of a program stream
    uint32_t bitRate = 0;     // the first pack's mux rate until the scan has measured one

    /// The bytes in front of each 188-byte transport packet.
    constexpr size_t PrefixSize() const {
        return kind == MpegContainerKind::Transport && profile == MpegProfile::Hdmv ? 4 : 0;
    }

    /// The key without a sub-stream id that does not tell streams apart.
    constexpr StreamKey Canonical(StreamKey key) const {
        if (kind != MpegContainerKind::Program) return key;
        const auto id = uint8_t(key);
        const bool hasSubStreams = id == StreamId::kPrivate1
                                       ? profile == MpegProfile::None || profile == MpegProfile::Svcd
                                       : id == StreamId::kPrivate2 && profile == MpegProfile::None;
        return hasSubStreams ? key : id;
    }

    constexpr bool IsSameStream(StreamKey a, StreamKey b) const {
        return kind != MpegContainerKind::Unknown && Canonical(a) == Canonical(b);
    }
};

/// The first and the last time stamp of a stretch of the data, and where they stand.
struct MpegTimeRange {
    uint64_t firstTime = kUnset;
    uint64_t firstPosition = kUnset;
    uint64_t lastTime = kUnset;
    uint64_t lastPosition = kUnset;
};

struct MpegProgramInfo {
    uint64_t position = kUnset;  // from where to read so as to miss nothing of the program
    uint16_t number = 0;
    uint8_t pmtVersion = 0;
    StreamKey pmtPid = kNullPid;
    StreamKey clockKey = kNullPid;  // the PCR PID, or StreamId::kPack
    MpegTimeRange range;
    uint32_t bitRate = 0;
    uint32_t muxRate = 0;  // in units of 50 bytes per second
    bool hasTiming = false;
    bool timingSet = false;
    bool allScrambled = false;
    ByteVector pmt;  // the whole section; empty in the provisional program
};

/// What the payload of a stream tells about it.
struct MpegStreamParameters {
    static constexpr uint32_t kProgressiveFlag = 0x80;

    uint32_t flags = 0;  // MPEG-2 video: profile in bits 0-2, level in bits 3-6, progressive; MPEG audio: the layer
    int32_t widthOrSamplingRate = 0;
    int32_t heightOrChannels = 0;
    uint32_t aspectKind = 0;
    uint32_t aspectX = 0;
    uint32_t aspectY = 0;
    uint32_t frameRateNumerator = 0;
    uint32_t frameRateDenominator = 0;
    int32_t bitRate = 0;  // kbit/s; negative where DTS names no rate
};

struct MpegStreamIndexRow {
    uint64_t first = 0;
    uint64_t second = 0;
    uint8_t flags = 0;
};

struct MpegStreamInfo {
    MpegStreamKind kind = MpegStreamKind::Unknown;
    MpegCodec codec = MpegCodec::None;
    StreamKey key = 0;
    uint8_t streamType = 0;
    std::array<char, 3> language{};
    MpegStreamParameters parameters;
    ByteVector decoderConfig;
    ByteVector descriptors;
    uint32_t indexCount = 0;  // this and the rows come from configuration records only
    std::vector<MpegStreamIndexRow> indexRows;
    bool scrambled = false;
    bool trustTimes = false;  // deliver time stamps however far apart they are

    bool IsVideoOrAudio() const { return kind == MpegStreamKind::Video || kind == MpegStreamKind::Audio; }
};

/// What a handler is told beside the bytes.
struct MpegPayloadUnit {
    StreamKey key = 0;
    uint16_t streamIdOrPid = 0;
    bool unitStart = false;
    uint64_t position = 0;
    bool hasTime = false;
    uint64_t pts = kUnset;
    uint64_t time = kUnset;  // on the program's continuous time line; negative, as a signed number, before its start
    bool discontinuity = false;  // the first delivery after a seek or a gap
};

using MpegPayloadCallback = std::function<MpegResult(Bytes data, const MpegPayloadUnit& unit)>;

/// Any of these may be empty. A result other than MpegOk switches the handler off until the next reset.
struct MpegStreamHandlerDesc {
    MpegPayloadCallback payload;
    std::function<MpegResult()> lostSync;  // also when the clock jumps
    std::function<void()> end;
    std::function<void()> reset;
};

using MpegHandlerId = uint32_t;

/// One packet of the multiplex.
struct MpegUnitInfo {
    uint64_t position = 0;
    StreamKey key = 0;  // the start code's last byte for the units of a program stream that are no PES packet
    bool scrambled = false;
    bool transportPriority = false;
    MpegStreamClass streamClass;  // program streams only
    std::optional<uint64_t> clock;
    std::optional<uint32_t> muxRate;
    std::optional<uint64_t> dts;
    std::optional<uint64_t> pts;
};

}  // namespace KvMetaData::Mpeg
