/*
 * Parses the fixed layouts of the header objects that describe a file and its streams. Each parser
 * reads its fields in stored order and skips those that nobody here needs. Most leave the check
 * for a short object to the end, where one test of the reader decides between the record and
 * nothing.
 */
#include "platform/asf/Records.h"

#include "base/ByteReader.h"

namespace KvMetaData::Asf {
namespace {

constexpr uint16_t kEncryptedContent = 0x8000;

template <class Record>
std::optional<Record> IfWhole(const ByteReader& in, Record record) {
    // One check is enough only if the reader remembers a failed read, so a parser must use the
    // same reader for all its fields.
    return in.Ok() ? std::optional(std::move(record)) : std::nullopt;
}

}  // namespace

uint64_t FileProperties::NetTicks() const {
    // Dividing the duration, not multiplying the preroll, keeps a huge preroll from overflowing
    // the test. With 50,000,000 ticks, a preroll of 3000 ms leaves 20,000,000, and one of 6000 ms
    // gives 0.
    return preroll > playDuration / kTicksPerMillisecond ? 0 : playDuration - preroll * kTicksPerMillisecond;
}

Bytes StreamProperties::BitmapFormat() const {
    ByteReader in(typeSpecificData);
    in.Skip(9);  // encoded width and height, reserved
    const uint16_t size = in.U16Le();
    return Slice(in.Rest(), 0, size);
}

std::optional<FileProperties> ParseFileProperties(const Object& object) {
    ByteReader in(object.Body());
    FileProperties file;
    in.Skip(24);  // file id and size
    file.creationDate = in.U64Le();
    in.Skip(8);  // number of data packets
    file.playDuration = in.U64Le();
    in.Skip(8);  // send duration
    file.preroll = in.U64Le();
    file.flags = in.U32Le();
    file.minPacketSize = in.U32Le();
    file.maxPacketSize = in.U32Le();
    file.maxBitRate = in.U32Le();
    return IfWhole(in, file);
}

std::optional<StreamProperties> ParseStreamProperties(const Object& object) {
    ByteReader in(object.Body());
    StreamProperties stream{.type = in.Guid()};
    in.Skip(24);  // error-correction type, time offset
    const uint32_t typeSpecificSize = in.U32Le();
    in.Skip(4);  // size of the error-correction data
    const uint16_t flags = in.U16Le();
    in.Skip(4);  // reserved
    // The low seven bits are the number and the top bit marks encryption: 0x8002 is stream 2,
    // encrypted.
    stream.number = flags & kStreamNumberMask;
    stream.isEncrypted = (flags & kEncryptedContent) != 0;
    stream.typeSpecificData = in.Take(typeSpecificSize);
    return IfWhole(in, stream);
}

std::optional<ExtendedStreamProperties> ParseExtendedStreamProperties(const Object& object) {
    ByteReader in(object.Body());
    ExtendedStreamProperties stream;
    in.Skip(16);  // start and end time
    stream.dataBitRate = in.U32Le();
    in.Skip(8);  // buffer size and initial fullness
    stream.alternateDataBitRate = in.U32Le();
    in.Skip(8);  // the same for the alternate rate
    stream.maxObjectSize = in.U32Le();
    in.Skip(4);  // flags
    stream.number = in.U16Le();
    in.Skip(2);  // language
    stream.averageTimePerFrame = in.U64Le();
    const uint16_t nameCount = in.U16Le();
    const uint16_t extensionCount = in.U16Le();

    // The count comes from the file, so the loop also stops at the first failed read and does not
    // run through up to 65,535 empty rounds.
    for (uint16_t i = 0; i < nameCount && in.Ok(); ++i) {
        in.Skip(2);  // language
        in.Skip(in.U16Le());
    }
    for (uint16_t i = 0; i < extensionCount && in.Ok(); ++i) {
        // Braces evaluate from left to right, so the GUID is read before the size. Function
        // arguments would not promise that order.
        stream.payloadExtensions.push_back({.id = in.Guid(), .size = in.U16Le()});
        in.Skip(in.U32Le());  // information for the extension's own use
    }
    // The limit is 1, so embedded Stream Properties are found only as the first object behind the
    // extensions. If they are damaged, just this field stays empty.
    const ObjectList embedded = ListObjects(in.Rest(), 1);
    if (const Object* found = embedded.Find(ObjectId::StreamProperties)) {
        stream.embedded = ParseStreamProperties(*found);
    }
    return IfWhole(in, std::move(stream));
}

std::optional<BinaryMedia> ParseBinaryMedia(Bytes typeSpecificData) {
    ByteReader in(typeSpecificData);
    // The initialisers run in the order written, which has to be the order of the fields in the
    // data.
    BinaryMedia media{.majorType = in.Guid(), .subtype = in.Guid()};
    in.Skip(12);  // fixed-size and temporal-compression flags, sample size
    media.formatType = in.Guid();
    media.format = in.Take(in.U32Le());
    return IfWhole(in, media);
}

uint32_t FindStreamBitRate(const Object& object, uint16_t number) {
    ByteReader in(object.Body());
    for (uint16_t left = in.U16Le(); left > 0 && in.Ok(); --left) {
        const uint16_t flags = in.U16Le();
        const uint32_t bitRate = in.U32Le();
        // The number is only the low seven bits of the field, so the rest is masked off before
        // comparing. The first match wins.
        if ((flags & kStreamNumberMask) == number) return bitRate;
    }
    return 0;
}

}  // namespace KvMetaData::Asf
