// Builds ASF headers and packets for what no encoder writes.
#pragma once

#include "base/Text.h"
#include "platform/asf/HeaderInfo.h"
#include "support/Builders.h"

namespace KvMetaData::Testing::AsfBytes {

using namespace Asf;

inline ByteVector Concat(const std::vector<ByteVector>& pieces) {
    ByteVector bytes;
    for (const ByteVector& piece : pieces) Append(bytes, piece);
    return bytes;
}

// The defaults describe 5 seconds, in units of 100 ns, with a preroll of 3,000 ms that payload
// times include. Both packet sizes are 100 to match what Packet makes.
struct FileFacts {
    uint64_t playDuration = 50'000'000;
    uint64_t preroll = 3000;
    uint32_t flags = 2;
    uint32_t minPacketSize = 100;
    uint32_t maxPacketSize = 100;
};

/// Made on 2000-01-01, with a maximum bit rate of 500,000.
inline ByteVector FileObject(const FileFacts& file = {}) {
    // The leading zeros cover the file's identifier and its size, so the recorded size is 0 until
    // something updates it. The packet count and the send duration are 0 too.
    ByteWriter out;
    out.Zeros(24).U64Le(125'911'584'000'000'000).U64Le(0).U64Le(file.playDuration).U64Le(0).U64Le(file.preroll);
    out.U32Le(file.flags).U32Le(file.minPacketSize).U32Le(file.maxPacketSize).U32Le(500'000);
    return MakeObject(ObjectId::FileProperties, out.View());
}

// Without extra data this is exactly 18 bytes, a length that RecordedAudio writes as a constant.
// The last field holds the length of the extra data.
inline ByteVector Wave(uint16_t tag = 0x161, Bytes extra = {}) {
    ByteWriter out;
    out.U16Le(tag).U16Le(2).U32Le(44100).U32Le(8000).U16Le(4).U16Le(16).U16Le(extra.size());
    return out.Put(extra).Take();
}

// The leading size counts the 40 fixed bytes and the extra data. The height is signed, and the
// cast keeps the bits of a negative one, which marks a picture stored from the top down.
inline ByteVector Bitmap(FourCC code = "WMV3"_4cc, int32_t height = 240, Bytes extra = {}) {
    ByteWriter out;
    out.U32Le(40 + extra.size()).U32Le(320).U32Le(uint32_t(height)).U16Le(1).U16Le(24).FourCc(code).Zeros(20);
    return out.Put(extra).Take();
}

// The zeros stand for the error-correction type and the time offset. The low bits of the flags
// carry the stream number, which is why callers simply pass 1 or 2.
inline ByteVector StreamObject(const GUID& type, uint16_t flags, Bytes data) {
    return MakeObject(
        ObjectId::StreamProperties,
        ByteWriter().Guid(type).Zeros(24).U32Le(data.size()).U32Le(0).U16Le(flags).U32Le(0).Put(data).View());
}

inline ByteVector Audio(uint16_t flags, Bytes wave = Wave()) {
    return StreamObject(kAudioMedia, flags, wave);
}

inline ByteVector Video(uint16_t flags, Bytes bitmap = Bitmap()) {
    // Nine zero bytes take the place of width, height and a flag byte, so the picture size is
    // found only in the bitmap header that follows.
    return StreamObject(kVideoMedia, flags, ByteWriter().Zeros(9).U16Le(bitmap.size()).Put(bitmap).View());
}

/// The AC-3 sound of a DVR-MS recording.
inline ByteVector RecordedAudio(uint16_t number) {
    ByteWriter out;
    // The real format is wrapped: a major type, a subtype, 12 bytes of flags and sizes, the
    // format's type and its length, then the wave header, whose tag 0 says nothing of the codec.
    out.Guid(kRecordedAudio).Guid("E06D802C-DB46-11CF-B4D1-00805F6CBBEA"_guid).Zeros(12).Guid(kRecordedWaveFormat);
    return StreamObject(kBinaryMedia, number, out.U32Le(18).Put(Wave(0)).View());
}

/// With a data bit rate of 111,000, an alternate one of 222,000, objects of up to 3,333 bytes and one stream name.
inline ByteVector Extended(uint16_t number, uint64_t timePerFrame, const std::vector<PayloadExtension>& extensions = {},
                           Bytes embedded = {}) {
    ByteWriter out;
    out.Zeros(16).U32Le(111'000).Zeros(8).U32Le(222'000).Zeros(8).U32Le(3333).U32Le(0).U16Le(number).U16Le(0);
    // The counts of names and extensions come first, then the single name with its language and
    // length, then the extensions.
    out.U64Le(timePerFrame).U16Le(1).U16Le(extensions.size()).U16Le(0).U16Le(4).Text("name");
    // Each extension carries one byte of further information, so a reader that ignores the length
    // before it loses its place.
    for (const PayloadExtension& extension : extensions) out.Guid(extension.id).U16Le(extension.size).U32Le(1).U8(0);
    // A whole stream properties object may follow the fixed part and the lists; it is found only
    // by stepping over all of them correctly.
    return MakeObject(ObjectId::ExtendedStreamProperties, out.Put(embedded).View());
}

inline ByteVector Extension(const std::vector<ByteVector>& objects) {
    const ByteVector data = Concat(objects);
    return MakeObject(ObjectId::HeaderExtension, ByteWriter().Zeros(18).U32Le(data.size()).Put(data).View());
}

inline ByteVector Wide(std::u16string text) {
    // The terminator is part of the stored value and of its length, so "x" takes 4 bytes.
    return ToUtf16(text + u'\0', std::endian::little);
}

// The stream and language are written by Records alone. Descriptors has no fields for them and
// drops them.
struct Tag {
    std::u16string name;
    AttributeType type;
    ByteVector value;
    uint16_t stream = 0;
    uint16_t language = 0;
};

inline Tag TextTag(std::u16string name, std::u16string text, uint16_t language = 0) {
    return {std::move(name), AttributeType::String, Wide(std::move(text)), 0, language};
}

inline Tag DwordTag(std::u16string name, uint32_t value, uint16_t stream = 0) {
    return {std::move(name), AttributeType::Dword, ByteWriter().U32Le(value).Take(), stream};
}

inline Tag PictureTag(uint8_t type, std::u16string mimeType, Bytes data, std::u16string description = {}) {
    ByteWriter out;
    // The length of the picture comes before the two strings, while its bytes come after them. A
    // reader has to find both terminators to reach the data.
    out.U8(type).U32Le(data.size()).Put(Wide(std::move(mimeType))).Put(Wide(std::move(description))).Put(data);
    return {u"WM/Picture", AttributeType::Binary, out.Take()};
}

inline ByteVector Descriptors(const std::vector<Tag>& tags) {
    ByteWriter out;
    out.U16Le(tags.size());
    for (const Tag& tag : tags) {
        const ByteVector name = Wide(tag.name);
        // Lengths are 16 bits wide here, so a value may have at most 65,535 bytes. Larger ones
        // need Records, which stores 32 bits.
        out.U16Le(name.size()).Put(name).U16Le(uint16_t(tag.type)).U16Le(tag.value.size()).Put(tag.value);
    }
    return MakeObject(ObjectId::ExtendedContentDescription, out.View());
}

// Metadata and Metadata Library objects share this layout, so the caller picks one by its GUID.
// All fixed fields of a record come before its name.
inline ByteVector Records(const GUID& object, const std::vector<Tag>& tags) {
    ByteWriter out;
    out.U16Le(tags.size());
    for (const Tag& tag : tags) {
        const ByteVector name = Wide(tag.name);
        out.U16Le(tag.language).U16Le(tag.stream).U16Le(name.size()).U16Le(uint16_t(tag.type)).U32Le(tag.value.size());
        out.Put(name).Put(tag.value);
    }
    return MakeObject(object, out.View());
}

/// The header of a payload, for a packet that has one-byte object numbers and four-byte offsets.
inline ByteVector Payload(uint8_t stream, uint32_t objectSize, uint32_t time, uint32_t offset = 0,
                          Bytes extensions = {}) {
    ByteWriter out;
    // The length byte counts 8 bytes for object size and time plus the extensions, which may
    // therefore have at most 247 bytes. The top bit of the stream byte marks a key frame, as in
    // 0x81.
    out.U8(stream).U8(0).U32Le(offset).U8(8 + extensions.size()).U32Le(objectSize).U32Le(time);
    return out.Put(extensions).Take();
}

/// 100 bytes, with error-correction data and padding.
inline ByteVector Packet(Bytes payloads, bool multiple = false) {
    // The 12 bytes are 3 of error correction, 3 of flags and padding length, and 6 of times. The
    // payloads may have at most 88 bytes, since the subtraction is unsigned.
    const size_t padding = 100 - 12 - payloads.size();
    return ByteWriter()
        .Put(Hex("82 00 00"))
        .U8(8 | multiple)
        .U8(0x5D)
        .U8(padding)
        .Zeros(6)
        .Put(payloads)
        .Fill(padding, 1)
        .Take();
}

inline ByteVector File(const std::vector<ByteVector>& objects, const std::vector<ByteVector>& packets = {}) {
    // The declared count is the number of vector entries, not of objects in them: pieces joined
    // into one entry count once, which lets a test put undeclared bytes at the header's end.
    const ByteVector header = ByteWriter().U32Le(objects.size()).U8(1).U8(2).Put(Concat(objects)).Take();
    const ByteVector data = ByteWriter().Zeros(16).U64Le(packets.size()).U16Le(0x101).Put(Concat(packets)).Take();
    return Join({MakeObject(ObjectId::Header, header), MakeObject(ObjectId::Data, data)});
}

/// All that follows the header.
inline ByteVector BehindHeader(Bytes file) {
    return ToVector(Slice(file, ParseObjectHeader(file).size));
}

}  // namespace KvMetaData::Testing::AsfBytes
