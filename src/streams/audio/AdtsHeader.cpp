/*
 * Unpacks the seven-byte ADTS header in two degrees of strictness. The first reader tests just
 * enough to reject most false sync bytes cheaply, and the second builds on it and adds what is
 * needed to derive a rate and a channel count.
 */
#include "streams/audio/AdtsHeader.h"

#include "base/BitReader.h"
#include "streams/audio/AacConfig.h"

namespace KvMetaData {

std::optional<AdtsHeader> ReadAdtsFields(Bytes bytes) {
    // The sync word and layer 0, tested first because searches call this at every 0xFF.
    if (bytes.size() < kAdtsHeaderSize || bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0) return std::nullopt;
    BitReader in(bytes);
    // The reads consume the stream, and braces evaluate them from left to right, so their order
    // must stay that of the bits. The widths add up to 56 bits, exactly the header size.
    return AdtsHeader{.fixed = {.syncword = in.Read(12),
                                .id = in.Read(1),
                                .layer = in.Read(2),
                                .protectionAbsent = in.Read(1),
                                .profile = in.Read(2),
                                .samplingIndex = in.Read(4),
                                .privateBit = in.Read(1),
                                .channelConfiguration = in.Read(3),
                                .originalCopy = in.Read(1),
                                .home = in.Read(1)},
                      .copyrightIdBit = in.Read(1),
                      .copyrightIdStart = in.Read(1),
                      .frameLength = in.Read(13),
                      .bufferFullness = in.Read(11),
                      .rawDataBlocksMinus1 = in.Read(2)};
}

std::optional<AdtsHeader> ParseAdtsHeader(Bytes bytes) {
    const auto header = ReadAdtsFields(bytes);
    // Callers divide by the rate, so an index without one is refused. Configuration 0 leaves the
    // channels to be described elsewhere.
    if (!header || AacSamplingRate(header->fixed.samplingIndex) == 0 || header->fixed.channelConfiguration == 0) {
        return std::nullopt;
    }
    return header;
}

}  // namespace KvMetaData
