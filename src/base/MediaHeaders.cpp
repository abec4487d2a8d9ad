/*
 * Decodes wave and bitmap headers by reading their fields in stored order. Braced initialisers run
 * from left to right, so the order of the members must stay the order of the bytes. Extensions and
 * trailing data are returned as views, which the parsed bytes must outlive.
 */
#include "base/MediaHeaders.h"

namespace KvMetaData {

WaveFormat ParseWaveFormat(Bytes bytes) {
    ByteReader in(bytes);
    WaveFormat format{
        .formatTag = in.U16Le(),
        .channels = in.U16Le(),
        .samplingRate = in.U32Le(),
        .bytesPerSecond = in.U32Le(),
        .blockAlign = in.U16Le(),
        .bitsPerSample = in.U16Le(),
        .extensionSize = in.U16Le(),
    };
    format.extension = Slice(in.Rest(), 0, format.extensionSize);
    return format;
}

std::optional<WaveFormatExtension> ParseWaveFormatExtension(Bytes extension) {
    ByteReader in(extension);
    const WaveFormatExtension fields{
        .validBitsPerSample = in.U16Le(), .channelMask = in.U32Le(), .subFormat = in.Guid()};
    // Short input gives nothing here, whereas the other two parsers return what they read, with
    // zeros for the rest.
    if (!in.Ok()) return std::nullopt;
    return fields;
}

BitmapInfo ParseBitmapInfo(Bytes bytes) {
    ByteReader in(bytes);
    return {
        .size = in.U32Le(),
        .width = in.I32Le(),
        .height = in.I32Le(),
        .planes = in.U16Le(),
        .bitCount = in.U16Le(),
        .compression = in.FourCc(),
        .imageSize = in.U32Le(),
        .xPixelsPerMetre = in.I32Le(),
        .yPixelsPerMetre = in.I32Le(),
        .coloursUsed = in.U32Le(),
        .coloursImportant = in.U32Le(),
        .extra = in.Rest(),
    };
}

}  // namespace KvMetaData
