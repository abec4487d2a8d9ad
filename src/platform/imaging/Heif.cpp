/*
 * Walks the nested boxes of a HEIF file to work out the size at which its primary picture is
 * shown. ReadMetaBoxes scans the top level through the Source and copies out only the children of
 * 'meta'. PrimaryImageSize then needs nothing but those bytes: 'pitm' gives an item id, 'ipma'
 * turns it into places in 'ipco', and the property boxes found there give the size. SplitBoxes and
 * FindBox return views, so the buffer passed to them must outlive their results.
 */
#include "platform/imaging/Heif.h"

#include "base/BoxPrefix.h"
#include "base/ByteReader.h"
#include "base/Numbers.h"

namespace KvMetaData::Heif {
namespace {

constexpr size_t kMaxHeaderSize = 16;
constexpr size_t kVersionAndFlagsSize = 4;

/// `available` counts from the start of the box.
std::optional<BoxPrefix> TakeBoxHeader(ByteReader& in, uint64_t available) {
    const auto box = TakeBoxPrefix(in, available);
    // A box that claims more than is left counts as no box, which ends the callers' loops and lets
    // them take a body whole.
    if (!box || box->size > available) return std::nullopt;
    return box;
}

uint32_t PrimaryItemId(Bytes pitm) {
    ByteReader in(pitm);
    const uint8_t version = in.U8();
    in.Skip(3);
    return version == 0 ? in.U16Be() : in.U32Be();
}

/// The places in 'ipco', counted from 1, of an item's properties in the order in which they apply.
std::vector<uint16_t> PropertyIndexes(Bytes ipma, uint32_t itemId) {
    ByteReader in(ipma);
    const uint8_t version = in.U8();
    const bool wideIndexes = in.U24Be() & 1;
    std::vector<uint16_t> indexes;
    // The count comes from the file, so `in.Ok()` has to stop the loop when the bytes run out.
    for (uint32_t entries = in.U32Be(); entries > 0 && in.Ok(); --entries) {
        const uint32_t id = version == 0 ? in.U16Be() : in.U32Be();
        for (uint8_t count = in.U8(); count > 0; --count) {
            const uint16_t index = wideIndexes ? in.U16Be() & 0x7FFF : in.U8() & 0x7F;  // the top bit: essential
            // Entries of other items are read in full too, because an entry has no length by which
            // to skip it.
            if (id == itemId) indexes.push_back(index);
        }
        if (id == itemId) break;
    }
    return indexes;
}

std::vector<Box> PropertiesOfItem(Bytes iprp, uint32_t itemId) {
    const std::vector<Box> all = SplitBoxes(FindBox(iprp, "ipco"_4cc));
    std::vector<Box> properties;
    for (const Box& box : SplitBoxes(iprp)) {
        if (box.type != "ipma"_4cc) continue;
        for (const uint16_t index : PropertyIndexes(box.body, itemId)) {
            // Index 1 is `all[0]`; index 0 stands for no property, and one past the end is
            // dropped.
            if (index >= 1 && index <= all.size()) properties.push_back(all[index - 1]);
        }
    }
    return properties;
}

/// One side of the clean aperture, a fraction; `side` itself when that makes no sense.
int32_t TakeCroppedSide(ByteReader& in, int32_t side) {
    // Rounds to the nearest whole number: 2161/2 gives (2161 + 1) / 2 = 1081. A zero denominator
    // gives 0, which the range check turns into `side`.
    const uint64_t numerator = in.U32Be();
    const uint64_t denominator = in.U32Be();
    const uint64_t cropped = denominator ? (numerator + denominator / 2) / denominator : 0;
    return cropped >= 1 && cropped <= uint64_t(side) ? int32_t(cropped) : side;
}

}  // namespace

std::vector<Box> SplitBoxes(Bytes bytes) {
    std::vector<Box> boxes;
    ByteReader in(bytes);
    while (const auto header = TakeBoxHeader(in, in.Remaining()))
        boxes.push_back({header->type, in.Take(header->BodySize())});
    return boxes;
}

Bytes FindBox(Bytes boxes, FourCC type) {
    ByteReader in(boxes);
    while (const auto header = TakeBoxHeader(in, in.Remaining())) {
        const Bytes body = in.Take(header->BodySize());
        if (header->type == type) return body;
    }
    return {};
}

ByteVector ReadMetaBoxes(Source& file) {
    const uint64_t fileSize = file.Size();
    for (uint64_t position = 0; position < fileSize;) {
        const ByteVector bytes = file.ReadAt(position, kMaxHeaderSize);
        ByteReader in(bytes);
        // Only the header's bytes were read, but the box is measured against the rest of the file.
        const auto header = TakeBoxHeader(in, fileSize - position);
        if (!header) break;
        position += in.Position();
        // Version and flags stand before the children and are left out, so that the result starts
        // with a box.
        if (header->type == "meta"_4cc && header->BodySize() >= kVersionAndFlagsSize) {
            return file.ReadAt(position + kVersionAndFlagsSize, header->BodySize() - kVersionAndFlagsSize);
        }
        position += header->BodySize();
    }
    return {};
}

std::optional<TDimension> PrimaryImageSize(Bytes metaBoxes) {
    const uint32_t primary = PrimaryItemId(FindBox(metaBoxes, "pitm"_4cc));
    const std::vector<Box> properties = PropertiesOfItem(FindBox(metaBoxes, "iprp"_4cc), primary);
    const auto extents = std::ranges::find(properties, "ispe"_4cc, &Box::type);
    if (extents == properties.end()) return std::nullopt;

    ByteReader in(Slice(extents->body, kVersionAndFlagsSize));
    TDimension size{Saturate<int32_t>(in.U32Be()), Saturate<int32_t>(in.U32Be())};
    if (!in.Ok()) return std::nullopt;

    // The order of the properties matters: 4000 x 3000 cropped to 3800 x 3000 and then turned once
    // gives 3000 x 3800.
    for (const Box& property : properties) {
        ByteReader fields(property.body);
        if (property.type == "clap"_4cc) size = {TakeCroppedSide(fields, size.x), TakeCroppedSide(fields, size.y)};
        if (property.type == "irot"_4cc && fields.U8() % 2 == 1) std::swap(size.x, size.y);  // quarter turns
    }
    return size;
}

}  // namespace KvMetaData::Heif
