#include "audio/riff/AiffFile.h"

#include "base/ByteReader.h"

namespace KvMetaData::Riff {
namespace {

constexpr size_t kCommonSize = 18;

/// The low 32 bits of the whole part of an 80-bit floating-point number, whose last byte does not count.
int32_t ReadExtendedRate(ByteReader& in) {
    constexpr int kExponentOfOne = 16383;
    constexpr int kTopBit = 55;

    const uint16_t signAndExponent = in.U16Be();
    const int exponent = signAndExponent & 0x7FFF;
    uint64_t value = in.U64Be() >> 8;
    if (exponent != 0) {
        const int shift = exponent - kExponentOfOne - (value >> kTopBit ? kTopBit : kTopBit + 1);
        value = std::abs(shift) >= 64 ? 0 : shift > 0 ? value << shift : value >> -shift;
    }
    return int32_t(signAndExponent & 0x8000 ? 0 - value : value);
}

std::optional<AiffCommon> ParseCommon(Bytes body) {
    ByteReader in(body);
    const AiffCommon common{in.U16Be(), in.U32Be(), in.U16Be(), ReadExtendedRate(in)};
    if (!in.Ok()) return std::nullopt;
    return common;
}

}  // namespace

double AiffFile::Duration() const {
    const uint32_t bytesPerFrame = uint32_t(common.channels) * common.sampleSize / 8;
    uint32_t frames = common.frames;
    if (soundSize && bytesPerFrame != 0) {
        const uint32_t stored = *soundSize / bytesPerFrame;
        frames = frames == 0 ? stored : std::min(frames, stored);
    }
    return common.samplingRate == 0 ? 0 : double(frames) / common.samplingRate;
}

std::optional<AiffFile> ParseAiffFile(CStream& stream) {
    auto walker = ChunkWalker::Open(stream, kAiff);
    if (!walker) return std::nullopt;

    AiffFile file;
    std::optional<AiffCommon> common;
    for (std::optional<Chunk> chunk; (chunk = walker->Next()) && chunk->declaredSize != kUnknownSize;) {
        switch (chunk->id) {
            case "COMM"_4cc:
                if (!common && chunk->declaredSize == kCommonSize) {
                    common = ParseCommon(stream.ReadAt<kCommonSize>(chunk->Body()));
                }
                break;
            case kAiff.soundChunk: file.soundSize = std::min(chunk->size, file.soundSize.value_or(UINT32_MAX)); break;
            case kAiffId3Chunk: file.id3Chunks.push_back(*chunk); break;
            case "NAME"_4cc:
            case "AUTH"_4cc:
            case "ANNO"_4cc: file.textChunks.push_back(*chunk); break;
        }
    }
    if (!common) return std::nullopt;
    file.common = *common;
    return file;
}

}  // namespace KvMetaData::Riff
