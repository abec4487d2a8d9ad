/*
 * Reads the multiplex configuration at the head of an LATM frame. Each field's position depends on
 * the ones before it, so even values of no further interest are read or skipped in order. Version
 * 1 states some lengths outright that version 0 lacks or writes in escaped form.
 */
#include "streams/audio/LatmConfig.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kFirstSpeechFrameLengthType = 3;

// Two bits tell how many bytes follow, less one: code 1 means a 16-bit value.
uint32_t LatmGetValue(BitReader& in) {
    return in.Read(8 * (in.Read(2) + 1));
}

// Nothing when the length goes on beyond 32 bits.
std::optional<uint32_t> ReadEscapedLength(BitReader& in) {
    uint32_t length = 0;
    for (size_t bytes = 0; bytes < sizeof length; ++bytes) {
        const bool more = in.Flag();
        length = length << 8 | in.Read(8);
        if (!more) return length;
    }
    return std::nullopt;
}

void ReadAudioConfig(BitReader& in, LatmConfig& config) {
    const size_t announcedBits = config.audioMuxVersion == 1 ? LatmGetValue(in) : 0;
    const size_t start = in.Position();
    config.audio = ReadAacSpecificConfig(in);
    const size_t readBits = in.Position() - start;
    // The announced length can exceed what the reader understands. Skipping the rest puts the next
    // read on the frame length type.
    if (announcedBits > readBits) in.Skip(announcedBits - readBits);
}

}  // namespace

std::optional<LatmConfig> ReadStreamMuxConfig(BitReader& in) {
    LatmConfig config;
    config.audioMuxVersion = in.Read(1);
    if (config.audioMuxVersion == 1) {
        if (in.Flag()) return std::nullopt;  // audioMuxVersionA
        config.taraBufferFullness = LatmGetValue(in);
    }
    config.allStreamsSameTimeFraming = in.Flag();
    config.numSubFrames = in.Read(6);
    // Both counts are stored less one, so anything but 0 means several programs or layers.
    if (in.Read(4 + 3) != 0) return std::nullopt;  // numProgram, numLayer
    ReadAudioConfig(in, config);

    config.frameLengthType = in.Read(3);
    if (config.frameLengthType >= kFirstSpeechFrameLengthType) return std::nullopt;
    if (config.frameLengthType == kLatmVariableFrameLength) config.latmBufferFullness = in.Read(8);
    if (config.frameLengthType == kLatmFixedFrameLength) config.frameLength = in.Read(9);

    if (in.Flag()) {  // otherDataPresent
        const auto bits = config.audioMuxVersion == 1 ? LatmGetValue(in) : ReadEscapedLength(in);
        if (!bits) return std::nullopt;
        config.otherDataLenBits = *bits;
    }
    if (in.Flag()) in.Skip(8);  // crcCheckSum
    return config;
}

}  // namespace KvMetaData
