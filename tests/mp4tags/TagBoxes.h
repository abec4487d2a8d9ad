// Boxes for the tests of the tag library, built and taken apart without its help.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Builders.h"

namespace KvMetaData::Testing::TagBoxes {

using Pieces = std::initializer_list<Bytes>;

// Big-endian, each number in `width` bytes; Words({2}, 2) gives 00 02.
inline ByteVector Words(std::initializer_list<uint64_t> words, size_t width = 4) {
    ByteWriter out;
    for (const uint64_t word : words) out.UBe(word, width);
    return out.Take();
}

// The size field counts its own four bytes and the four of the type, so a payload of 4 bytes gives
// a size of 12.
inline ByteVector Box(std::string_view type, Pieces content = {}) {
    const ByteVector payload = Join(content);
    return ByteWriter().U32Be(payload.size() + 8).Text(type).Put(payload).Take();
}

/// With 0 in its size field, as the last box of a file or of its parent may have it.
inline ByteVector RunningToTheEnd(Bytes box) {
    // The size is swapped for zero and the rest stays, so a reader has to take the length from the
    // parent.
    return Join({Words({0}), Slice(box, 4)});
}

// The zero word in front is the version and flags, which a plain box lacks.
inline ByteVector FullBox(std::string_view type, Pieces content = {}) {
    return Box(type, {Words({0}), Join(content)});
}

// The value starts 16 bytes into the box, behind the header, the type code and a zero word.
inline ByteVector Data(Bytes value, uint32_t type = 1) {
    return Box("data", {Words({type, 0}), value});
}

inline ByteVector TextItem(std::string_view type, std::string_view text) {
    return Box(type, {Data(AsBytes(text))});
}

inline ByteVector Freeform(std::string_view name, std::string_view text, std::string_view domain = "com.apple.iTunes") {
    return Box("----", {FullBox("mean", {AsBytes(domain)}), FullBox("name", {AsBytes(name)}), Data(AsBytes(text))});
}

// The handler stands before the list, and every size is right; the tests that need a wrong one
// change it afterwards.
inline ByteVector ItemList(Pieces items) {
    return FullBox("meta", {FullBox("hdlr", {Words({0}), Raw("mdirappl"), ByteVector(10)}), Box("ilst", items)});
}

/// The list's own size left short by `cut` bytes, which then lie behind it in its metadata box.
inline ByteVector CutShortList(Pieces items, uint32_t cut) {
    ByteVector meta = ItemList(items);
    // The first "ilst" is the type of the list, since nothing in the handler spells it; its size
    // field lies four bytes before. The size of the metadata box is left alone and still covers
    // the cut bytes.
    const size_t list = AsText(meta).find("ilst") - 4;
    StoreBe(std::span(meta).subspan(list, 4), LoadBe<uint32_t>(meta, list) - cut);
    return meta;
}

// The name's length has one byte and the value's has four, so a name can have at most 255 bytes.
inline ByteVector MakerField(std::string_view name, std::string_view value, uint8_t flags = 0x80) {
    return ByteWriter().U8(flags).U8(0).U8(name.size()).Text(name).U16Be(1).U32Be(value.size()).Text(value).Take();
}

inline ByteVector MakerMeta(Pieces fields) {
    return Box("meta", {Words({fields.size()}), Join(fields)});
}

// No image type is written, so a reader can learn it only from the image bytes.
inline ByteVector MakerPicture(std::string_view kind, Bytes image) {
    return ByteWriter().U16Be(kind.size()).Text(kind).U16Be(0).U32Be(image.size()).Put(image).Take();
}

inline ByteVector Text3gpp(std::string_view type, std::string_view text, uint16_t language = 0x15C7) {
    return FullBox(type, {ByteWriter().U16Be(language).Text(text).U8(0).Take()});
}

// Longitude comes before latitude, then a zero altitude. Negative coordinates are passed as their
// two's complement, as -65536 for FFFF0000. The zero bytes end the strings, and the first pair
// also holds the role byte.
inline ByteVector Location(std::string_view name, uint32_t longitude, uint32_t latitude) {
    return FullBox("loci", {Hex("15C7"), AsBytes(name), Hex("00 00"), Words({longitude, latitude, 0}), Raw("earth"),
                            Hex("00 00")});
}

inline ByteVector ChapterList(std::initializer_list<std::string_view> titles) {
    ByteWriter out;
    out.U8(1).U32Be(0).U32Be(titles.size());
    // Starts are counted in units of 100 ns, so the chapters lie one second apart.
    uint64_t start = 0;
    for (const std::string_view title : titles)
        out.U64Be(std::exchange(start, start + 10'000'000)).U8(title.size()).Text(title);
    return Box("chpl", {out.View()});
}

// The 16 bytes behind the box header are the extended type; the item count in the inner box has
// two bytes, not four.
inline ByteVector Msmeta(Pieces items) {
    return Box("uuid",
               {Raw("USMT"), Hex("21D24FCE BB88695C FAC9C740"), Box("MTDT", {Words({items.size()}, 2), Join(items)})});
}

inline ByteVector XmpBox(std::string_view packet) {
    return Box("uuid", {Hex("BE7ACFCB 97A942E8 9C719994 91E3AFAC"), AsBytes(packet)});
}

inline ByteVector FileType(std::string_view brand = "M4A ") {
    return Box("ftyp", {AsBytes(brand), Words({0})});
}

/// Stereo AAC at 44100 Hz.
inline ByteVector AacEntry() {
    return Box("mp4a",
               {Hex("000000000000 0001 0000000000000000 0002 0010 00000000 AC440000"),
                FullBox("esds", {Hex("03 19 0001 07  04 11 40 15000000 00020000 0001F400  05 02 1210  06 01 02")})});
}

/// Track 1, of five seconds at 44100 units each.
inline ByteVector Track(Bytes entry, Pieces tables, Bytes dataInformation = {}) {
    const ByteVector table = Box("stbl", {FullBox("stsd", {Words({1}), entry}), Join(tables)});
    return Box("trak",
               {FullBox("tkhd", {Words({0, 0, 1})}), Box("mdia", {FullBox("mdhd", {Words({0, 0, 44100, 220500, 0})}),
                                                                  Box("minf", {dataInformation, table})})});
}

/// Of six seconds.
inline ByteVector Movie(Pieces children) {
    // One second more than the track lasts, so a test can tell which of the two a duration came
    // from.
    return Box("moov", {FullBox("mvhd", {Words({0, 0, 1000, 6000}), ByteVector(80)}), Join(children)});
}

/// A movie with one chunk at `chunkOffset`.
inline ByteVector AudioMovie(uint32_t chunkOffset, Pieces children = {}) {
    return Movie({Track(AacEntry(), {FullBox("stco", {Words({1, chunkOffset})})}), Join(children)});
}

constexpr std::string_view kMedia = "the media data";

/// The media data, then a movie box with these further children.
inline ByteVector File(Pieces children, std::string_view brand = "M4A ") {
    // The chunk offset 24 is 16 bytes of file type box plus the 8 of the media header. It holds
    // only while the brand has four characters and the media box stays second.
    return Join({FileType(brand), Box("mdat", {AsBytes(kMedia)}), AudioMovie(24, children)});
}

inline ByteVector FileWithUserData(Pieces boxes, std::string_view brand = "M4A ") {
    return File({Box("udta", boxes)}, brand);
}

inline size_t Occurrences(Bytes file, Bytes pattern) {
    size_t count = 0;
    // Moves on by one byte after a match, so overlapping matches count too.
    for (size_t at = 0; (at = AsText(file).find(AsText(pattern), at)) != std::string::npos; ++at) ++count;
    return count;
}

inline size_t OffsetOf(Bytes file, Bytes pattern) {
    return AsText(file).find(AsText(pattern));
}

/// What follows the type of the first such box.
inline Bytes Behind(Bytes file, std::string_view type) {
    return Slice(file, AsText(file).find(type) + type.size());
}

inline std::string TopLevelTypes(Bytes file) {
    std::string types;
    // Walks from box to box by the size fields. A size below 8 ends the walk, and if bytes are
    // left then, " ?" is added; a file from File() gives "ftyp mdat moov".
    for (; LoadBe<uint32_t>(file) >= 8; file = Slice(file, LoadBe<uint32_t>(file))) {
        types.append(types.empty() ? "" : " ").append(AsText(Slice(file, 4, 4)));
    }
    return file.empty() ? types : types + " ?";
}

}  // namespace KvMetaData::Testing::TagBoxes
