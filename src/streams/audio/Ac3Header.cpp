/*
 * Turns the first bytes of an AC-3 or Enhanced AC-3 frame into size, rate, channels and bit rate.
 * The bit-stream id lies at the same place in both layouts, so it is read first and picks the
 * parser. One entry point takes plain AC-3 only and says why it refused, while the other covers
 * the whole family and just returns nothing. Both check length and sync word before any field is
 * touched, and the parsers rely on that.
 */
#include "streams/audio/Ac3Header.h"

#include <iterator>

#include "base/BitReader.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kSamplingRates[] = {48000, 44100, 32000};
constexpr uint32_t kBitRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
// Indexed by the coding mode. Mode 0 is two independent mono channels and therefore counts as 2.
constexpr uint32_t kChannelsByMode[] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr uint32_t kBlocksByCode[] = {1, 2, 3, 6};

constexpr uint32_t kSamplesPerBlock = 256;
constexpr uint32_t kSamplesPerFrame = 6 * kSamplesPerBlock;
constexpr uint32_t kReservedCode = 3;
constexpr uint32_t kLastPlainId = 8;
constexpr uint32_t kLastReducedRateId = 10;
constexpr uint32_t kLastEnhancedId = 16;

// The id follows 40 bits of other fields in the plain as well as the enhanced layout, hence byte
// 5. The caller must have made sure of at least six bytes.
uint32_t BitStreamId(Bytes header) {
    return header[5] >> 3;
}

// At 44.1 kHz no whole number of words gives the bit rate, so the odd codes stand for frames one word longer.
uint32_t FrameSize(uint32_t samplingRate, uint32_t sizeCode) {
    // At 128 kbit/s and 48 kHz this is 256 words, or 512 bytes. At 44.1 kHz it is 278 after
    // rounding down, so the even code means 556 bytes and the odd one 558.
    const uint32_t words = kBitRates[sizeCode / 2] * 1000 * (kSamplesPerFrame / 16) / samplingRate;
    return 2 * (words + (samplingRate == 44100 ? sizeCode & 1 : 0));
}

std::optional<Ac3SyncInfo> ParsePlainHeader(Bytes bytes) {
    BitReader in(bytes);
    in.Skip(16 + 16);  // sync word, crc1
    const uint32_t rateCode = in.Read(2);
    const uint32_t sizeCode = in.Read(6);
    const uint32_t id = in.Read(5);
    in.Skip(3);  // bsmod
    const uint32_t mode = in.Read(3);
    // Which mix levels are present depends on the mode, and the low-frequency flag comes right
    // behind them. Mode 7 skips four bits, mode 2 two and mode 1 none.
    if ((mode & 1) && mode != 1) in.Skip(2);  // cmixlev
    if (mode & 4) in.Skip(2);                 // surmixlev
    if (mode == 2) in.Skip(2);                // dsurmod
    const bool lowFrequency = in.Flag();
    // This must precede the table lookups: a six-bit size code reaches 63, but the 19 bit rates
    // cover only codes up to 37.
    if (rateCode == kReservedCode || sizeCode / 2 >= std::size(kBitRates)) return std::nullopt;

    // Id 9 halves the rates once and id 10 twice, so 48 kHz with 384 kbit/s becomes 24 kHz with
    // 192, or 12 kHz with 96. The frame size is taken from the full rates, as halving both leaves
    // the bytes per frame unchanged.
    const uint32_t halvings = id > kLastPlainId ? id - kLastPlainId : 0;
    return Ac3SyncInfo{.frameSize = FrameSize(kSamplingRates[rateCode], sizeCode),
                       .bitStreamId = id,
                       .samplingRate = kSamplingRates[rateCode] >> halvings,
                       .channels = Ac3ChannelCount(mode, lowFrequency),
                       .samplesPerFrame = kSamplesPerFrame,
                       .nominalBitRate = kBitRates[sizeCode / 2] >> halvings};
}

std::optional<Ac3SyncInfo> ParseEnhancedHeader(Bytes bytes) {
    BitReader in(bytes);
    in.Skip(16);                                           // sync word
    if (in.Read(2) == kReservedCode) return std::nullopt;  // strmtyp
    in.Skip(3);                                            // substreamid
    Ac3SyncInfo info{.frameSize = 2 * (in.Read(11) + 1)};
    const uint32_t rateCode = in.Read(2);
    const uint32_t secondCode = in.Read(2);  // the number of blocks, or the code of a halved rate
    if (rateCode != kReservedCode) {
        info.samplingRate = kSamplingRates[rateCode];
        info.samplesPerFrame = kBlocksByCode[secondCode] * kSamplesPerBlock;
    } else if (secondCode != kReservedCode) {
        info.samplingRate = kSamplingRates[secondCode] / 2;
        info.samplesPerFrame = kSamplesPerFrame;
    } else {
        return std::nullopt;
    }
    // Read in a statement of its own, because C++ does not fix the order in which the arguments of
    // a call are evaluated.
    const uint32_t mode = in.Read(3);
    info.channels = Ac3ChannelCount(mode, in.Flag());
    info.bitStreamId = in.Read(5);
    // Here the rate follows from the frame size, rounded to the nearest kbit/s: 1792 bytes with
    // 1536 samples at 48 kHz give 448. The largest product, for 4096 bytes, still fits in 32 bits.
    info.nominalBitRate = (info.frameSize * 8 * info.samplingRate / info.samplesPerFrame + 500) / 1000;
    return info;
}

}  // namespace

uint32_t Ac3ChannelCount(uint32_t acmod, bool lowFrequency) {
    return acmod < std::size(kChannelsByMode) ? kChannelsByMode[acmod] + lowFrequency : 0;
}

Ac3Result ParseAc3SyncInfo(Bytes bytes, Ac3SyncInfo& info) {
    // Cleared first, so a refused input leaves no old values behind. With Unsupported the
    // bit-stream id alone is filled in, and the caller can see what was met.
    info = {};
    if (bytes.size() < kAc3HeaderSize) return Ac3Result::NoInput;
    if (!HasAc3Sync(bytes)) return Ac3Result::NoSync;
    info.bitStreamId = BitStreamId(bytes);
    const auto header = info.bitStreamId <= kLastPlainId ? ParsePlainHeader(bytes) : std::nullopt;
    if (!header) return Ac3Result::Unsupported;
    info = *header;
    return Ac3Result::Ok;
}

std::optional<Ac3SyncInfo> ParseAc3FamilyHeader(Bytes bytes) {
    if (bytes.size() < kAc3HeaderSize || !HasAc3Sync(bytes) || BitStreamId(bytes) > kLastEnhancedId) {
        return std::nullopt;
    }
    return BitStreamId(bytes) <= kLastReducedRateId ? ParsePlainHeader(bytes) : ParseEnhancedHeader(bytes);
}

}  // namespace KvMetaData
