/*
 * Walks once through the chunks of an AIFF file, noting its format, its sound and where its tags
 * are, and works out how long the sound lasts. The sizes of the sound chunks are settled only
 * after the walk, because they depend on the "COMM" chunk, which may come later in the file.
 */
#include "audio/riff/AiffFile.h"

#include "base/ByteReader.h"

namespace KvMetaData::Riff {
namespace {

constexpr size_t kCommonSize = 18;
constexpr uint64_t kSoundPrefixSize = 8;  // the offset and block size before the frames

/// The low 32 bits of the whole part of an 80-bit floating-point number, whose last byte does not count.
int32_t ReadExtendedRate(ByteReader& in) {
    constexpr int kExponentOfOne = 16383;
    constexpr int kTopBit = 55;

    const uint16_t signAndExponent = in.U16Be();
    const int exponent = signAndExponent & 0x7FFF;
    uint64_t value = in.U64Be() >> 8;
    if (exponent != 0) {
        // The 56 bits kept have their top bit at 55, so the shift brings the binary point down to
        // bit 0. For 44100 the exponent is 16398 and the value 44100 << 40; the shift is 15 - 55 =
        // -40, which gives 44100 back.
        const int shift = exponent - kExponentOfOne - (value >> kTopBit ? kTopBit : kTopBit + 1);
        // Shifting a 64-bit value by 64 or more is undefined, so such numbers become 0.
        value = std::abs(shift) >= 64 ? 0 : shift > 0 ? value << shift : value >> -shift;
    }
    return int32_t(signAndExponent & 0x8000 ? 0 - value : value);
}

std::optional<AiffCommon> ParseCommon(Bytes body) {
    ByteReader in(body);
    // Initialisers in braces are evaluated from left to right, so the fields are read in their
    // order in the chunk.
    const AiffCommon common{in.U16Be(), in.U32Be(), in.U16Be(), ReadExtendedRate(in)};
    if (!in.Ok()) return std::nullopt;
    return common;
}

uint32_t BytesPerFrame(const AiffCommon& common) {
    // The division drops a remainder, and a single channel of 4 bits gives 0, which callers must
    // not divide by.
    return uint32_t(common.channels) * common.sampleSize / 8;
}

/// A recorder that goes on past 4 GiB leaves the sound's size wrapped around; the frames are counted in full.
uint64_t SoundSizeOf(const Chunk& sound, const AiffCommon& common, uint64_t streamSize) {
    const uint64_t framesSize = kSoundPrefixSize + uint64_t(common.frames) * BytesPerFrame(common);
    // Frames of 5,000,000,000 bytes with the prefix would be declared as 705,032,704. The full
    // size is believed only if its low 32 bits match the declared size and the stream has room for
    // it.
    const bool hasWrapped = framesSize > UINT32_MAX && uint32_t(framesSize) == sound.declaredSize &&
                            Fits(sound.Body(), framesSize, streamSize);
    return hasWrapped ? framesSize : sound.size;
}

}  // namespace

double AiffFile::Duration() const {
    const uint32_t bytesPerFrame = BytesPerFrame(common);
    uint64_t frames = common.frames;
    if (soundSize && bytesPerFrame != 0) {
        const uint64_t stored = *soundSize / bytesPerFrame;
        // The smaller count wins: 441000 declared frames of 4 bytes with only 882000 bytes stored
        // are 220500 frames, or 5 seconds at 44100 Hz. A declared count of 0 gives way to the
        // stored one.
        frames = frames == 0 ? stored : std::min(frames, stored);
    }
    return common.samplingRate == 0 ? 0 : double(frames) / common.samplingRate;
}

std::optional<AiffFile> ParseAiffFile(CStream& stream) {
    auto walker = ChunkWalker::Open(stream, kAiff);
    if (!walker) return std::nullopt;

    AiffFile file;
    std::optional<AiffCommon> common;
    std::vector<Chunk> sounds;
    // The walk ends at a chunk of unknown size, since nothing tells where the next one would
    // begin.
    for (std::optional<Chunk> chunk; (chunk = walker->Next()) && chunk->declaredSize != kUnknownSize;) {
        switch (chunk->id) {
            case "COMM"_4cc:
                // The first chunk of exactly this size that parses counts; others are passed over.
                if (!common && chunk->declaredSize == kCommonSize) {
                    common = ParseCommon(stream.ReadAt<kCommonSize>(chunk->Body()));
                }
                break;
            case kAiff.soundChunk: sounds.push_back(*chunk); break;
            case kAiffId3Chunk: file.id3Chunks.push_back(*chunk); break;
            case "NAME"_4cc:
            case "AUTH"_4cc:
            case "ANNO"_4cc: file.textChunks.push_back(*chunk); break;
        }
    }
    if (!common) return std::nullopt;
    file.common = *common;
    const auto streamSize = uint64_t(std::max<int64_t>(stream.GetSize(), 0));
    for (const Chunk& sound : sounds) {
        // With several sound chunks the smallest size is kept. With none the size stays empty, and
        // the duration rests on the declared frames alone.
        file.soundSize = std::min(SoundSizeOf(sound, *common, streamSize), file.soundSize.value_or(UINT64_MAX));
    }
    return file;
}

}  // namespace KvMetaData::Riff
