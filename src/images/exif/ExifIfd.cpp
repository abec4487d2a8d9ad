#include "images/exif/ExifIfd.h"

#include "base/ByteWriter.h"
#include "base/Table.h"
#include "images/exif/TiffSyntax.h"

namespace KvMetaData {
namespace {

enum Photometric : int32_t {
    kWhiteIsZero = 0,
    kBlackIsZero = 1,
    kRgb = 2,
    kPalette = 3,
    kSeparated = 5,
    kYCbCr = 6,
    kCieLab = 8,
    kLogL = 32844,
    kLogLuv = 32845,
};

bool IsZero(uint8_t byte) {
    return byte == 0;
}

}  // namespace

const ExifTagValue* ExifIfd::Find(uint16_t tag) const {
    const auto found = tags.find(tag);
    return found == tags.end() ? nullptr : &found->second;
}

std::optional<int32_t> ExifIfd::FindInt(uint16_t tag) const {
    const ExifTagValue* value = Find(tag);
    return value ? GetTagInt(*value) : std::nullopt;
}

std::optional<int32_t> GetTagInt(const ExifTagValue& value, size_t index) {
    if (index >= value.Count()) return std::nullopt;
    const Bytes component = Slice(value.bytes, index * ComponentSize(value.type));
    switch (value.type) {
        case ExifType::Byte: return component[0];
        case ExifType::SByte: return int8_t(component[0]);
        case ExifType::Short: return LoadLe<uint16_t>(component);
        case ExifType::SShort: return int16_t(LoadLe<uint16_t>(component));
        case ExifType::Long:
        case ExifType::SLong: return int32_t(LoadLe<uint32_t>(component));
        default: return std::nullopt;
    }
}

std::optional<ExifRational> GetTagRational(const ExifTagValue& value, size_t index) {
    if (!IsRationalType(value.type) || index >= value.Count()) return std::nullopt;
    const Bytes component = Slice(value.bytes, index * ComponentSize(value.type));
    return ExifRational{LoadLe<uint32_t>(component), LoadLe<uint32_t>(component, 4), value.type == ExifType::SRational};
}

std::optional<double> GetTagDouble(const ExifTagValue& value) {
    if (const auto rational = GetTagRational(value)) return rational->Quotient();
    return GetTagInt(value);
}

std::string_view GetTagString(const ExifTagValue& value) {
    return AsText(UntilNul(value.bytes));
}

ExifTagValue LongValue(uint32_t number) {
    return {ExifType::Long, ByteWriter().U32Le(number).Take()};
}

void SetTagValue(ExifIfd& ifd, uint16_t tag, ExifType type, Bytes bytes) {
    ifd.tags[tag] = {type, ToVector(bytes)};
}

void ExifLayout::Close(std::span<const Range> kept) {
    std::ranges::sort(claimed, {}, &Range::begin);
    std::vector<Range> joined;
    for (const Range& range : claimed) {
        if (!joined.empty() && range.begin <= joined.back().end) {
            joined.back().end = std::max(joined.back().end, range.end);
        } else {
            joined.push_back(range);
        }
    }
    for (const Range& taken : kept) {
        std::vector<Range> rest;
        for (const Range& range : joined) {
            if (range.begin < taken.begin) rest.push_back({range.begin, std::min(range.end, taken.begin)});
            if (range.end > taken.end) rest.push_back({std::max(range.begin, taken.end), range.end});
        }
        joined = std::move(rest);
    }
    claimed = std::move(joined);
}

uint64_t ExifLayout::PaddingStart() const {
    // What nothing claims may belong to something that the engine does not know, such as a directory of a maker note
    // past the note's count, and stays, zeros included, wherever anything lies behind it. So only zeros behind the
    // last claim pad a block. Data there is kept whole, for its own last bytes may be zeros, such as a terminator.
    const uint64_t last = std::max<uint64_t>(kTiffHeaderSize, claimed.empty() ? 0 : claimed.back().end);
    if (last >= size) return last;
    const bool isPadding = bytes.size() == size && std::ranges::all_of(Slice(bytes, last), IsZero);
    return isPadding ? last : size;
}

uint64_t ExifLayout::MinimumEnd() const {
    // A block keeps its size, so that the zeros of what it no longer holds still lie in front of what was behind
    // them, and a second write finds the block as the first left it. A file, whose unclaimed bytes all stay, gives
    // back the directories and values at its end.
    const bool endsInClaim = !claimed.empty() && claimed.back().end >= size;
    return std::max<uint64_t>(kTiffHeaderSize, bytes.empty() && endsInClaim ? claimed.back().begin : size);
}

bool ExifLayout::KeepsData() const {
    uint64_t at = kTiffHeaderSize;
    for (const Range& range : claimed) {
        if (!std::ranges::all_of(Slice(bytes, at, range.begin > at ? range.begin - at : 0), IsZero)) return true;
        at = std::max(at, range.end);
    }
    return !std::ranges::all_of(Slice(bytes, at), IsZero);
}

const ExifTagValue* FindExifTag(uint16_t tag, const ExifIfdList& ifds) {
    for (const ExifIfd* ifd : ifds) {
        if (const ExifTagValue* value = ifd->Find(tag)) return value;
    }
    return nullptr;
}

ExifIfd& AddExifIfd(uint16_t id, std::vector<ExifChain>& chains) {
    if (chains.empty()) chains.emplace_back();
    if (chains.front().empty()) chains.front().emplace_back();
    ExifIfd& primary = chains.front().front();
    if (id == IfdId::Primary) return primary;

    const ExifIfd added{.id = id, .order = primary.order};
    if (!added.IsLinked()) {
        primary.tags.try_emplace(id, LongValue(0));
    } else if (const auto next = std::ranges::find_if(primary.subIfds, &ExifIfd::IsLinked);
               next != primary.subIfds.end()) {
        next->id = id;  // a directory has only one link
        return *next;
    }
    return primary.subIfds.emplace_back(added);
}

std::optional<ThumbnailTags> FindThumbnailTags(const ExifIfd& ifd) {
    constexpr ThumbnailTags kPairs[] = {{ExifTag::JpegOffset, ExifTag::JpegLength},
                                        {ExifTag::StripOffsets, ExifTag::StripByteCounts}};
    for (const ThumbnailTags& pair : kPairs) {
        if (ifd.Find(pair.offset) && ifd.Find(pair.length)) return pair;
    }
    return std::nullopt;
}

void DescribeJpegThumbnail(ExifIfd& ifd, size_t size) {
    // The size, depth and compression of a picture in strips say nothing about its successor.
    if (ifd.Find(ExifTag::StripOffsets)) ifd.tags.clear();
    ifd.tags[ExifTag::JpegOffset] = LongValue(0);
    ifd.tags[ExifTag::JpegLength] = LongValue(uint32_t(size));
}

void ComputeColorDepth(int32_t bitsPerSample, int32_t photometric, int32_t samples, ExifImageInfo& image) {
    if (IsOneOf(photometric, kRgb, kSeparated, kYCbCr, kCieLab, kLogL, kLogLuv)) {
        image.bitsPerPixel = uint16_t(int64_t(samples) * bitsPerSample);
        return;
    }
    if (bitsPerSample == 4 || (bitsPerSample == 1 && IsOneOf(photometric, kWhiteIsZero, kBlackIsZero, kPalette))) {
        image.bitsPerPixel = uint16_t(bitsPerSample);
    } else {
        image.bitsPerPixel = photometric == kPalette && bitsPerSample > 8 ? 24 : 8;
    }
    image.paletteColours = FullPaletteSize(image.bitsPerPixel);
}

}  // namespace KvMetaData
