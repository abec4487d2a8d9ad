#include "streams/mpeg/demux/ContainerProbe.h"

#include "streams/mpeg/syntax/PesPacket.h"
#include "streams/mpeg/syntax/PvaPacket.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr size_t kTsPrefixSize = kPrefixedTsPacketSize - kTsPacketSize;

constexpr uint32_t kDvdSector = 2048;
constexpr uint32_t kCdSector = 2324;
constexpr uint32_t kRawCdSector = 2352;
constexpr uint32_t kVcdAudioPack = 2304;  // the rest of its sector is zeros, which some copies leave out
constexpr uint32_t kVcdMuxRate = 3528;
constexpr uint32_t kSvcdRateBound = 6972;

constexpr bool EndsInSyncByte(uint32_t recent) {
    return uint8_t(recent) == kTsSyncByte;
}

constexpr bool EndsInPvaSignature(uint32_t recent) {
    return uint16_t(recent) == kPvaSignature;
}

/// Runs `test` at a candidate whose signature has just been read; it gives the start of the unit if there is one.
template <class Test>
MpegResult ProbeCandidate(MpegInput& input, size_t signatureSize, Test test) {
    const uint64_t resume = input.position;
    if (resume < signatureSize || MpegInputSeek(input, resume - signatureSize) != MpegOk) return MpegNoUnit;
    const std::optional<uint64_t> start = test();
    const bool moved = MpegInputSeek(input, start.value_or(resume)) == MpegOk;
    return start && moved ? MpegOk : MpegNoUnit;
}

/// Passes over up to `limit` bytes, and probes wherever the last four make a candidate.
template <class IsCandidate, class Probe>
MpegResult Search(MpegInput& input, uint64_t limit, IsCandidate isCandidate, Probe probe) {
    constexpr size_t kBlockSize = 4 * KiB;

    uint32_t recent = UINT32_MAX;
    while (limit > 0 && input.error == MpegOk) {
        const Bytes block = MpegInputPeek(input, std::min<uint64_t>(limit, kBlockSize));
        if (block.empty()) KeepFirstFailure(input.error, MpegReadFailed);
        size_t used = 0;
        bool found = false;
        while (used < block.size() && !found) {
            recent = recent << 8 | block[used++];
            found = isCandidate(recent);
        }
        input.position += used;
        limit -= used;
        if (found && probe(recent) == MpegOk) return MpegOk;
    }
    return MpegNoUnit;
}

bool HasPackAt(MpegInput& input, size_t offset) {
    return LoadBe<uint32_t>(MpegInputPeek(input, offset + kStartCodeSize), offset) == (0x100u | StreamId::kPack);
}

/// The unit at the position when another follows it directly; else nothing.
Bytes PeekChainedPsUnit(MpegInput& input) {
    size_t length = 0;
    if (GetPsUnitLength(MpegInputPeek(input, kMaxPackHeaderSize), length) != MpegOk) return {};
    const Bytes bytes = MpegInputPeek(input, length + kStartCodeSize);
    return length > kUnitHeadSize && HasStartCode(bytes, StreamId::kEndCode, length) ? bytes.first(length) : Bytes{};
}

void DescribeFirstPsUnit(MpegInput& input, Bytes unit, MpegContainerInfo& info) {
    info = {.kind = MpegContainerKind::Program, .startOffset = input.position};
    if (PesHeader pes; ParsePesPacket(unit, pes) == MpegOk) info.mpegVersion = pes.isMpeg2 ? 2 : 1;

    PackHeader pack;
    if (ParsePackHeader(unit, pack) != MpegOk) return;
    info.mpegVersion = pack.isMpeg2 ? 2 : 1;
    info.bitRate = pack.muxRate * kBitsPerMuxRateUnit;
    if (pack.isMpeg2 && HasPackAt(input, kDvdSector)) {
        info.packetSize = kDvdSector;
    } else {
        MpegProbeDiscProfile(input, info, pack);
    }
}

bool HasSyncBytesEvery(Bytes bytes, size_t packetSize) {
    for (size_t i = 0; i < kTsPacketsToSync; ++i) {
        if (LoadBe<uint8_t>(bytes, i * packetSize) != kTsSyncByte) return false;
    }
    return true;
}

MpegResult ResyncTs(MpegInput& input, TsProbeMode mode) {
    MpegContainerInfo unused;
    return Search(input, MpegResyncWindow(MpegContainerKind::Transport), EndsInSyncByte,
                  [&](uint32_t) { return MpegProbeTs(input, unused, mode); });
}

}  // namespace

MpegResult MpegProbePsUnit(MpegInput& input, MpegContainerInfo& info, uint32_t startCode) {
    if (!IsStartCode(startCode) || uint8_t(startCode) < StreamId::kPack) return MpegNoUnit;
    return ProbeCandidate(input, kStartCodeSize, [&]() -> std::optional<uint64_t> {
        const Bytes unit = PeekChainedPsUnit(input);
        if (CheckPsUnit(unit) != MpegOk) return std::nullopt;
        DescribeFirstPsUnit(input, unit, info);
        return info.startOffset;
    });
}

MpegResult MpegProbeDiscProfile(MpegInput& input, MpegContainerInfo& info, const PackHeader& pack) {
    uint32_t sector = 0;
    if (HasPackAt(input, kCdSector)) {
        sector = kCdSector;
    } else if (HasPackAt(input, kRawCdSector)) {
        sector = kRawCdSector;
    } else if (!pack.isMpeg2 && HasPackAt(input, kVcdAudioPack)) {
        sector = kCdSector;
    } else {
        return MpegNoUnit;
    }

    if (pack.isMpeg2) {
        SystemHeader system;
        if (ParseSystemHeader(Slice(MpegInputPeek(input, sector), pack.length), system) != MpegOk) return MpegNoUnit;
        info.profile = system.rateBound == kSvcdRateBound ? MpegProfile::Svcd : MpegProfile::XSvcd;
    } else {
        info.profile = pack.muxRate == kVcdMuxRate ? MpegProfile::Vcd : MpegProfile::XVcd;
    }
    info.packetSize = sector;
    return MpegOk;
}

MpegResult MpegProbeTs(MpegInput& input, MpegContainerInfo& info, TsProbeMode mode) {
    return ProbeCandidate(input, 1, [&]() -> std::optional<uint64_t> {
        const uint64_t sync = input.position;
        const Bytes bytes = MpegInputPeek(input, (kTsPacketsToSync - 1) * kPrefixedTsPacketSize + 1);
        if (mode != TsProbeMode::Only192 && HasSyncBytesEvery(bytes, kTsPacketSize)) {
            info = {.kind = MpegContainerKind::Transport, .startOffset = sync, .packetSize = kTsPacketSize};
        } else if (mode != TsProbeMode::Only188 && sync >= kTsPrefixSize &&
                   HasSyncBytesEvery(bytes, kPrefixedTsPacketSize)) {
            info = {.kind = MpegContainerKind::Transport,
                    .profile = MpegProfile::Hdmv,
                    .startOffset = sync - kTsPrefixSize,
                    .packetSize = kPrefixedTsPacketSize};
        } else {
            return std::nullopt;
        }
        return info.startOffset;
    });
}

MpegResult MpegProbePva(MpegInput& input, MpegContainerInfo& info) {
    return ProbeCandidate(input, sizeof kPvaSignature, [&]() -> std::optional<uint64_t> {
        const Bytes header = MpegInputPeek(input, kPvaHeaderSize);
        if (!IsValidPvaHeader(header)) return std::nullopt;
        const size_t length = PvaPacket{header}.Length();
        if (!IsValidPvaHeader(Slice(MpegInputPeek(input, length + kPvaHeaderSize), length))) return std::nullopt;
        info = {.kind = MpegContainerKind::Pva, .startOffset = input.position};
        return info.startOffset;
    });
}

MpegResult MpegProbeContainer(MpegInput& input, uint64_t window, MpegContainerInfo& info) {
    const auto isCandidate = [](uint32_t recent) {
        return IsStartCode(recent) || EndsInSyncByte(recent) || EndsInPvaSignature(recent);
    };
    const auto probe = [&](uint32_t recent) {
        if (EndsInSyncByte(recent)) return MpegProbeTs(input, info, TsProbeMode::EitherSize);
        return EndsInPvaSignature(recent) ? MpegProbePva(input, info) : MpegProbePsUnit(input, info, recent);
    };
    return Search(input, window, isCandidate, probe) == MpegOk ? MpegOk : MpegUnknownContainer;
}

size_t MpegResyncWindow(MpegContainerKind kind) {
    switch (kind) {
        case MpegContainerKind::Program:
        case MpegContainerKind::Pva: return 64 * KiB;
        case MpegContainerKind::Transport: return 80 * KiB;
        default: return 0;
    }
}

MpegResult MpegResyncPs(MpegInput& input) {
    MpegContainerInfo unused;
    return Search(input, MpegResyncWindow(MpegContainerKind::Program), IsStartCode,
                  [&](uint32_t startCode) { return MpegProbePsUnit(input, unused, startCode); });
}

MpegResult MpegResyncTs188(MpegInput& input) {
    return ResyncTs(input, TsProbeMode::Only188);
}

MpegResult MpegResyncTs192(MpegInput& input) {
    MpegInputRead(input, kTsPrefixSize);
    return ResyncTs(input, TsProbeMode::Only192);
}

MpegResult MpegResyncPva(MpegInput& input) {
    MpegContainerInfo unused;
    return Search(input, MpegResyncWindow(MpegContainerKind::Pva), EndsInPvaSignature,
                  [&](uint32_t) { return MpegProbePva(input, unused); });
}

MpegResult MpegResync(MpegInput& input, const MpegContainerInfo& container) {
    switch (container.kind) {
        case MpegContainerKind::Program: return MpegResyncPs(input);
        case MpegContainerKind::Transport:
            return container.PrefixSize() != 0 ? MpegResyncTs192(input) : MpegResyncTs188(input);
        case MpegContainerKind::Pva: return MpegResyncPva(input);
        default: return MpegUnknownContainer;
    }
}

}  // namespace KvMetaData::Mpeg
