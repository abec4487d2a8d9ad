/*
 * Collects the text datasets from the image resources in a payload and offers them as values for
 * Exif tags. ReadIptcBlock walks the resources and hands those with the IPTC id to ReadDatasets,
 * which files the values under their dataset numbers. ExifTagToIptc later looks up that map, which
 * is all that the two steps share.
 */
#include "images/exif/Iptc.h"

#include "base/ByteReader.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kResourceSignature = "8BIM";
constexpr uint16_t kIptcResource = 0x0404;
constexpr uint8_t kDatasetMarker = 0x1C;
constexpr size_t kDatasetHeaderSize = 5;
constexpr uint8_t kApplicationRecord = 2;

constexpr int32_t kObjectName = 5;
constexpr int32_t kKeywords = 25;
constexpr int32_t kByLine = 80;
constexpr int32_t kCaption = 120;

// A length that runs past the end gives what is left, so a truncated block still yields its text.
Bytes TakeUpTo(ByteReader& in, uint64_t size) {
    return in.Take(std::min<uint64_t>(size, in.Remaining()));
}

void ReadDatasets(Bytes resource, IptcDatasets& datasets) {
    // The test asks for at least one byte behind the header. Any byte other than the marker ends
    // the walk.
    for (ByteReader in(resource); in.Remaining() > kDatasetHeaderSize && in.U8() == kDatasetMarker;) {
        const uint8_t record = in.U8();
        const uint8_t number = in.U8();
        const Bytes value = TakeUpTo(in, in.U16Be());
        // Empty values are never stored, so a number that is in the map has at least one value
        // that is not empty.
        if (record == kApplicationRecord && !value.empty()) datasets[number].push_back(ToVector(value));
    }
}

/// None when the dataset is absent.
std::span<const ByteVector> ValuesOf(const IptcDatasets& datasets, int32_t number) {
    const auto found = datasets.find(number);
    return found == datasets.end() ? std::span<const ByteVector>() : found->second;
}

std::optional<ExifTagValue> FirstValue(const IptcDatasets& datasets, int32_t number) {
    const auto values = ValuesOf(datasets, number);
    if (values.empty()) return std::nullopt;
    return ExifTagValue{ExifType::Ascii, values.front()};
}

// The keywords "sea" and "sun" become "sea;sun".
std::optional<ExifTagValue> JoinedValues(const IptcDatasets& datasets, int32_t number) {
    const auto values = ValuesOf(datasets, number);
    if (values.empty()) return std::nullopt;
    ByteVector joined = values.front();
    for (const ByteVector& value : values.subspan(1)) {
        joined.push_back(';');
        Append(joined, value);
    }
    return ExifTagValue{ExifType::Ascii, std::move(joined)};
}

}  // namespace

IptcDatasets ReadIptcBlock(Bytes payload) {
    IptcDatasets datasets;
    ByteReader in(payload);
    in.TakeUntilNul();  // the name of the writing program
    while (in.Accept(kResourceSignature)) {
        const uint16_t id = in.U16Be();
        // A name of 4 bytes skips 5, which makes 6 with the length byte; an empty name skips 1.
        in.Skip(in.U8() | 1);  // the name fills an even length together with its length byte
        const Bytes data = TakeUpTo(in, in.U32Be());
        if (id == kIptcResource) ReadDatasets(data, datasets);
        // Some writers leave the padding of the data out.
        if (data.size() % 2 == 1 && !StartsWith(in.Rest(), kResourceSignature)) in.Skip(1);
    }
    return datasets;
}

std::optional<ExifTagValue> ExifTagToIptc(uint16_t tag, const IptcDatasets& datasets) {
    switch (tag) {
        case ExifTag::ImageDescription:
        // The object name serves only when there is no caption.
        case ExifTag::DocumentName: return FirstValue(datasets, datasets.contains(kCaption) ? kCaption : kObjectName);
        case ExifTag::Artist: return FirstValue(datasets, kByLine);
        case ExifTag::XpKeywords: return JoinedValues(datasets, kKeywords);
        default: return std::nullopt;
    }
}

}  // namespace KvMetaData
