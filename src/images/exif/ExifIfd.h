// Directories of tags in memory, and the ways to find and read their values.
#pragma once

#include <bit>
#include <map>
#include <optional>
#include <span>

#include "images/exif/ExifBytes.h"
#include "images/exif/ExifTags.h"
#include "images/headers/ImageProperties.h"

namespace KvMetaData {

struct ExifTagValue {
    ExifType type = ExifType::Undefined;
    ExifBytes bytes;           // numbers are little-endian, whatever the file's order
    uint32_t fixedOffset = 0;  // where a value with offsets inside it has to stay; 0: anywhere

    size_t Count() const { return IsKnownType(type) ? bytes.size() / ComponentSize(type) : 0; }
    bool operator==(const ExifTagValue&) const = default;
};

struct ExifIfd {
    uint16_t id = IfdId::Primary;
    std::endian order = std::endian::little;  // of the file that it came from
    std::map<uint16_t, ExifTagValue> tags;
    std::vector<ExifIfd> subIfds;  // what its pointer tags and its next-IFD link lead to

    const ExifTagValue* Find(uint16_t tag) const;
    std::optional<int32_t> FindInt(uint16_t tag) const;
    bool IsLinked() const { return id == IfdId::Thumbnail || id == IfdId::Linked; }
};

/// What the directories of a chain took up in the block or file that they came from. A rewrite keeps every other
/// byte where it was, since something that the engine does not know, such as a private directory or a maker note's
/// preview, may point to it.
struct ExifLayout {
    struct Range {
        uint64_t begin;
        uint64_t end;
    };

    void Claim(uint64_t begin, uint64_t end) {
        if (begin < end) claimed.push_back({begin, end});
    }
    /// Orders and joins the claims, and takes back what lies on one of the `kept` ranges.
    void Close(std::span<const Range> kept = {});
    /// Behind this a block holds only the zeros that pad it, and a file nothing at all.
    uint64_t PaddingStart() const;
    /// Where the rewritten block or file may end at the soonest.
    uint64_t MinimumEnd() const;
    /// Whether a byte to keep is not zero, and so may depend on the byte order of the block.
    bool KeepsData() const;

    std::vector<Range> claimed;  // ascending and apart once closed
    uint64_t size = 0;           // of the block or file; 0 for directories that were never stored
    ByteVector bytes;            // of a block; those of a file stay in the file
};

/// The top-level directories of one Exif block, or the pages of a TIFF file.
struct ExifChain : std::vector<ExifIfd> {
    ExifLayout layout;
};
using ExifIfdList = std::vector<const ExifIfd*>;
using ExifImageInfo = ImageRecord;

struct ExifRational {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    bool isSigned = false;  // of an SRATIONAL; a RATIONAL's numbers go up to 2^32 - 1

    /// 0 for a denominator of 0.
    double Quotient() const {
        if (denominator == 0) return 0.0;
        return isSigned ? double(int32_t(numerator)) / int32_t(denominator) : double(numerator) / denominator;
    }
};

/// Each reads one component, and gives nothing for a type of another kind.
std::optional<int32_t> GetTagInt(const ExifTagValue& value, size_t index = 0);
std::optional<ExifRational> GetTagRational(const ExifTagValue& value, size_t index = 0);
std::optional<double> GetTagDouble(const ExifTagValue& value);
std::string_view GetTagString(const ExifTagValue& value);

ExifTagValue LongValue(uint32_t number);
void SetTagValue(ExifIfd& ifd, uint16_t tag, ExifType type, Bytes bytes);

/// The directories with an id, breadth first: the order of every search.
template <class Chains>
auto CollectExifIfds(uint16_t id, Chains& chains) {
    std::vector<decltype(&chains[0][0])> ifds;
    ifds.reserve(8);
    for (auto& chain : chains) {
        for (auto& ifd : chain) ifds.push_back(&ifd);
    }
    for (size_t i = 0; i < ifds.size(); ++i) {
        for (auto& sub : ifds[i]->subIfds) ifds.push_back(&sub);
    }
    if (id != IfdId::Any) std::erase_if(ifds, [id](const ExifIfd* ifd) { return ifd->id != id; });
    return ifds;
}

/// The value in the first directory that has the tag, or null.
const ExifTagValue* FindExifTag(uint16_t tag, const ExifIfdList& ifds);

/// The first IFD0, or a new directory below it; IFD0 is made when there is none.
ExifIfd& AddExifIfd(uint16_t id, std::vector<ExifChain>& chains);

/// The two tags through which a directory locates a thumbnail.
struct ThumbnailTags {
    uint16_t offset;
    uint16_t length;
};

std::optional<ThumbnailTags> FindThumbnailTags(const ExifIfd& ifd);
/// Makes the directory describe a JPEG thumbnail; its offset is filled in when it is written.
void DescribeJpegThumbnail(ExifIfd& ifd, size_t size);

/// Sets the depth and the palette size of `image`.
void ComputeColorDepth(int32_t bitsPerSample, int32_t photometric, int32_t samples, ExifImageInfo& image);

}  // namespace KvMetaData
