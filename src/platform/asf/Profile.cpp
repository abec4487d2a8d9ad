/*
 * Gathers what the header says of each stream into one StreamConfig. The media type comes from the
 * Stream Properties, wherever they stand; frame time, bit rate and payload extensions come from
 * the Extended Stream Properties with the same number. ListStreams drives this in file order, and
 * the marker tests then work on the finished format blocks.
 */
#include "platform/asf/Profile.h"

#include "base/Ascii.h"
#include "base/ByteWriter.h"
#include "base/MediaHeaders.h"
#include "base/Table.h"

namespace KvMetaData::Asf {
namespace {

// Where the bitmap header begins in VIDEOINFOHEADER and in MPEG2VIDEOINFO.
constexpr size_t kVideoInfoPrefixSize = 48;
constexpr size_t kMpeg2VideoInfoPrefixSize = 72;

StreamConfig VideoConfig(Bytes bitmap, uint64_t timePerFrame) {
    // The last 8 of the 48 bytes before the bitmap header are the time per frame, so 40 zeros come
    // first.
    return {.majorType = WMMEDIATYPE_Video,
            .subtype = MediaGuid(SwapFourCc(ParseBitmapInfo(bitmap).compression)),
            .formatType = FORMAT_VideoInfo,
            .format = ByteWriter().Zeros(kVideoInfoPrefixSize - 8).U64Le(timePerFrame).Put(bitmap).Take()};
}

StreamConfig AudioConfig(Bytes stored) {
    const WaveFormat wave = ParseWaveFormat(stored);
    // Cut after the extension that the wave format declares, so bytes behind it do not become part
    // of the format.
    return {.majorType = WMMEDIATYPE_Audio,
            .subtype = MediaGuid(wave.formatTag),
            .formatType = FORMAT_WaveFormatEx,
            .format = ToVector(Slice(stored, 0, WaveFormat::kSize + wave.extensionSize))};
}

StreamConfig MediaTypeOf(const StreamProperties& stream, uint64_t timePerFrame) {
    if (stream.type == kVideoMedia) return VideoConfig(stream.BitmapFormat(), timePerFrame);
    if (stream.type == kAudioMedia) return AudioConfig(stream.typeSpecificData);
    const auto binary = stream.type == kBinaryMedia ? ParseBinaryMedia(stream.typeSpecificData) : std::nullopt;
    // A stream of another type, or damaged binary media, keeps its stored type but has no subtype
    // or format.
    if (!binary) return {.majorType = stream.type};
    return {.majorType = binary->majorType,
            .subtype = binary->subtype,
            .formatType = binary->formatType,
            .format = ToVector(binary->format)};
}

std::optional<uint32_t> BitRateOf(const StreamConfig& stream, uint32_t dataBitRate, const Object* bitRates) {
    // The sources are tried in order, each only while the rate is still 0: the extended
    // properties, the bitrate object, then the wave format, where 16,000 bytes a second make
    // 128,000 bits. The sum is done in 64 bits so that a product too large for the result is seen
    // and dropped instead of wrapping.
    uint64_t rate = dataBitRate;
    if (rate == 0 && bitRates) rate = FindStreamBitRate(*bitRates, stream.number);
    if (rate == 0 && stream.HasWaveFormat()) rate = uint64_t(ParseWaveFormat(stream.format).bytesPerSecond) * 8;
    if (rate == 0 || rate > UINT32_MAX) return std::nullopt;
    return uint32_t(rate);
}

std::vector<ExtendedStreamProperties> ListExtendedProperties(const ObjectList& extension) {
    std::vector<ExtendedStreamProperties> list;
    for (const Object& object : extension.objects) {
        if (object.id != ObjectId::ExtendedStreamProperties) continue;
        if (auto properties = ParseExtendedStreamProperties(object)) list.push_back(std::move(*properties));
    }
    return list;
}

}  // namespace

bool IsPlayReadyFourCc(FourCC compression) {
    return EqualsNoCase(FourCcText(compression), "PRDY");
}

bool StreamConfig::HasWaveFormat() const {
    // The size test lets callers parse the format as a complete wave format.
    return IsOneOf(formatType, FORMAT_WaveFormatEx, kRecordedWaveFormat) && format.size() >= WaveFormat::kSize;
}

bool StreamConfig::HasPlayReadyMarker() const {
    if (HasWaveFormat()) return ParseWaveFormat(format).formatTag == kPlayReadyFormatTag;
    if (!IsOneOf(formatType, FORMAT_VideoInfo, FORMAT_MPEG2Video)) return false;
    // The bitmap header stands at 48 or 72, depending on the format type; its compression field
    // holds the marker.
    const size_t bitmap = formatType == FORMAT_VideoInfo ? kVideoInfoPrefixSize : kMpeg2VideoInfoPrefixSize;
    return IsPlayReadyFourCc(ParseBitmapInfo(Slice(format, bitmap)).compression);
}

std::vector<StreamConfig> ListStreams(const ObjectList& header, const ObjectList& extension) {
    const std::vector<ExtendedStreamProperties> extended = ListExtendedProperties(extension);
    const Object* extensionObject = header.Find(ObjectId::HeaderExtension);
    const Object* bitRates = header.Find(ObjectId::StreamBitrateProperties);

    std::vector<StreamConfig> streams;
    const auto add = [&](const std::optional<StreamProperties>& stream) {
        // The first record of a stream number wins, whether it stands alone or is embedded in
        // extended properties.
        if (!stream || FindRow(streams, &StreamConfig::number, stream->number)) return;
        const ExtendedStreamProperties* more = FindRow(extended, &ExtendedStreamProperties::number, stream->number);
        StreamConfig& config = streams.emplace_back(MediaTypeOf(*stream, more ? more->averageTimePerFrame : 0));
        // BitRateOf looks the stream up by this number, so it has to be set before the next line.
        config.number = stream->number;
        config.bitRate = BitRateOf(config, more ? more->dataBitRate : 0, bitRates);
        config.isEncrypted = stream->isEncrypted;
        if (more) config.payloadExtensions = more->payloadExtensions;
    };
    for (const Object& object : header.objects) {
        if (object.id == ObjectId::StreamProperties) add(ParseStreamProperties(object));
        // Compared by address, so that the embedded streams are added once, at the place of the
        // extension object that Find returned, even if the header holds another.
        if (&object != extensionObject) continue;
        for (const ExtendedStreamProperties& more : extended) add(more.embedded);
    }
    return streams;
}

}  // namespace KvMetaData::Asf
