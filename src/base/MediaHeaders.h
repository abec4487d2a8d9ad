// The wave-format and bitmap headers that WAV, AVI, ASF, Matroska and WTV all borrow.
// Both decoders read missing fields as 0; each format has its own idea of how short is too short.
#pragma once

#include <optional>

#include "base/ByteReader.h"

namespace KvMetaData {

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

/// WAVEFORMATEX.
struct WaveFormat {
    static constexpr size_t kPcmSize = 16;  // without the extension and its size
    static constexpr size_t kSize = 18;

    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplingRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extensionSize = 0;  // as declared
    Bytes extension;             // as much of it as is there; a view of the parsed bytes
};

/// What WAVEFORMATEXTENSIBLE adds.
struct WaveFormatExtension {
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 0;
    GUID subFormat;
};

/// BITMAPINFOHEADER.
struct BitmapInfo {
    static constexpr size_t kSize = 40;

    uint32_t size = 0;  // as declared
    int32_t width = 0;
    int32_t height = 0;  // negative: rows run from the top
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    FourCC compression = 0;  // SwapFourCc gives the small numbers of the uncompressed kinds
    uint32_t imageSize = 0;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
    uint32_t coloursUsed = 0;
    uint32_t coloursImportant = 0;
    Bytes extra;  // all that follows the header; a view of the parsed bytes
};

WaveFormat ParseWaveFormat(Bytes bytes);
std::optional<WaveFormatExtension> ParseWaveFormatExtension(Bytes extension);
BitmapInfo ParseBitmapInfo(Bytes bytes);

}  // namespace KvMetaData
