// The MPEG-4 AudioSpecificConfig and the program_config_element. The readers follow the syntax and refuse nothing:
// which object types, rates and layouts are acceptable is the caller's matter.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>

#include "base/BitReader.h"

namespace KvMetaData {

inline constexpr uint32_t kAacObjectSbr = 5;
inline constexpr uint32_t kAacObjectPs = 29;
inline constexpr uint32_t kAacSamplesPerBlock = 1024;
/// The last configuration of the first table, beyond which the carriers with a narrower field go no further.
inline constexpr uint32_t kAacMaxChannelConfiguration = 7;
inline constexpr uint32_t kAacExplicitRateIndex = 15;
/// More than any layout in use; a program configuration that counts more is taken for damage.
inline constexpr uint32_t kAacMaxProgramChannels = 64;

/// 0 for the indices above 12.
uint32_t AacSamplingRate(uint32_t index);

/// The channels of each channel configuration: 7 is 7.1, 11 is 6.1, 12 and 14 are 7.1 with rear or upper speakers
/// and 13 is 22.2. The lower ones are their own channel count; 0 takes its layout from a program configuration, and
/// 8 to 10 and 15 are reserved.
inline constexpr uint8_t kAacConfigurationChannels[] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};

/// 0 for configuration 0 and the reserved ones.
constexpr uint32_t AacChannelCount(uint32_t configuration) {
    return configuration < std::size(kAacConfigurationChannels) ? kAacConfigurationChannels[configuration] : 0;
}

struct AacProgramConfig {
    uint32_t objectType = 0;
    uint32_t samplingIndex = 0;
    uint32_t channels = 0;
};

/// The element's byte alignment counts from the bit position `origin`.
AacProgramConfig ReadAacProgramConfig(BitReader& in, size_t origin);

struct AacRate {
    uint32_t index = 0;
    uint32_t hertz = 0;  // from the table, or as written behind kAacExplicitRateIndex
};

struct AacSpecificConfig {
    uint32_t signalledObjectType = 0;  // the first one, which may be SBR or PS
    uint32_t objectType = 0;           // that of the core coder
    AacRate coreRate;
    uint32_t channelConfiguration = 0;
    bool sbr = false;
    bool ps = false;
    AacRate extensionRate;  // with SBR

    // GASpecificConfig
    bool frameLengthFlag = false;
    bool dependsOnCoreCoder = false;
    uint32_t coreCoderDelay = 0;
    bool extensionFlag = false;
    uint32_t programChannels = 0;  // with channel configuration 0
    bool sectionDataResilience = false;
    bool scaleFactorDataResilience = false;
    bool spectralDataResilience = false;
    uint32_t epConfig = 0;

    const AacRate& OutputRate() const { return sbr ? extensionRate : coreRate; }
};

/// Reads from where `in` stands. The configuration of an object type outside the AAC family is left unread.
AacSpecificConfig ReadAacSpecificConfig(BitReader& in);

/// Reads the backward-compatible SBR and parametric-stereo signalling that may end a configuration of known length.
/// True when it is there, whether it turns SBR on or off.
bool ReadAacSyncExtension(BitReader& in, AacSpecificConfig& config);

/// A configuration as containers store it, with its length: the syntax, then the signalling that may end it.
AacSpecificConfig ReadStoredAacConfig(Bytes bytes);

/// The channels that a decoder puts out, where the configuration counts them. It does not with parametric stereo,
/// which makes two channels of one, nor with a reserved channel configuration, nor with configuration 0 unless its
/// program configuration counts a plausible number.
std::optional<uint32_t> AacOutputChannels(const AacSpecificConfig& config);

}  // namespace KvMetaData
