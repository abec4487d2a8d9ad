/*
 * Converts between an EsDescriptor and nested descriptors, each made of a tag byte, a length and
 * its contents. The reader goes from front to back and uses the decoder configuration's length to
 * leave it, whatever else it holds. The writer works from the inside out, because a length stands
 * before the contents it measures. Reading a four-byte length sets a flag on the file that
 * WriteDescriptorLength later obeys, so lengths written after that keep the four-byte form.
 */
#include "mp4container/boxes/EsDescriptor.h"

#include "base/Table.h"
#include "mp4container/ContainerFile.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr uint8_t kEsTag = 3;
constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificTag = 5;
constexpr uint8_t kSyncLayerTag = 6;

// One byte of object type, one of stream bits, 3 of buffer size and two 4-byte rates.
constexpr size_t kDecoderConfigFieldsSize = 13;
constexpr size_t kMaxLengthSize = 4;

void LayoutStreamFields(auto& io, auto& es) {
    io(es.esId).Bits(1, es.dependsOnStream).Bits(1, es.hasUrl).Bits(1, es.hasOcrStream).Bits(5, es.streamPriority);
    if (es.dependsOnStream) io(es.dependsOnEsId);
    if (es.hasUrl) io.Sized(8, es.url);
    if (es.hasOcrStream) io(es.ocrEsId);
}

void LayoutDecoderFields(auto& io, auto& es) {
    io(es.objectType).Bits(6, es.streamType).Bits(1, es.upStream).Reserved(1, kOnes).Bits(24, es.bufferSize);
    io(es.maxBitRate, es.avgBitRate);
}

void ReadSyncLayerConfig(BoxReader& in, SyncLayerConfig& sl) {
    in(sl.predefined);
    if (sl.predefined == SyncLayerConfig::kNullHeader) {
        sl.timeStampResolution = 1000;
        sl.timeStampLength = 32;
    } else if (sl.predefined == SyncLayerConfig::kForMp4Files) {
        sl.useTimeStamps = true;
    } else if (sl.predefined == SyncLayerConfig::kCustom) {
        in.Bits(1, sl.useAccessUnitStart).Bits(1, sl.useAccessUnitEnd).Bits(1, sl.useRandomAccessPoint);
        in.Bits(1, sl.hasRandomAccessUnitsOnly).Bits(1, sl.usePadding).Bits(1, sl.useTimeStamps);
        in.Bits(1, sl.useIdle).Bits(1, sl.hasDuration);
        in(sl.timeStampResolution, sl.ocrResolution);
        in(sl.timeStampLength, sl.ocrLength, sl.accessUnitLength, sl.instantBitRateLength);
        in.Bits(4, sl.degradationPriorityLength).Bits(5, sl.accessUnitSequenceLength);
        in.Bits(5, sl.packetSequenceLength).Reserved(2);
    }
    if (sl.hasDuration) in(sl.timeScale, sl.accessUnitDuration, sl.compositionUnitDuration);
    // With kNullHeader this reads two 32-bit stamps, 8 bytes in all. A length that is not listed
    // leaves both stamps as they were.
    if (!sl.useTimeStamps && IsOneOf(sl.timeStampLength, 8, 16, 32, 64)) {
        in.Bits(sl.timeStampLength, sl.startDecodingTimeStamp).Bits(sl.timeStampLength, sl.startCompositionTimeStamp);
    }
}

void WriteDescriptor(BoxWriter& out, uint8_t tag, Bytes contents) {
    out.U8(tag);
    WriteDescriptorLength(out, uint32_t(contents.size()));
    out.Put(contents);
}

}  // namespace

Status ReadEsDescriptor(BoxReader& in, EsDescriptor& descriptor) {
    if (in(descriptor.full).U8() != kEsTag) return Status::Malformed;
    const uint32_t length = ReadDescriptorLength(in);
    const size_t end = in.Position() + length;
    LayoutStreamFields(in, descriptor);

    if (in.U8() != kDecoderConfigTag) return Status::Malformed;
    const uint32_t configLength = ReadDescriptorLength(in);
    const size_t configEnd = in.Position() + configLength;
    LayoutDecoderFields(in, descriptor);
    // More than 13 bytes means that something follows the fields. A configLength of 20 is those
    // 13, a tag, a one-byte length and 5 bytes of information.
    if (configLength > kDecoderConfigFieldsSize && in.U8() == kDecoderSpecificTag) {
        descriptor.decoderSpecificInfo = ToVector(in.TakeUpTo(ReadDescriptorLength(in)));
    }
    in.SeekTo(configEnd);

    if (configEnd != end && in.U8() == kSyncLayerTag) {
        ReadDescriptorLength(in);
        ReadSyncLayerConfig(in, descriptor.syncLayer);
    }
    return Status::Ok;
}

Status WriteEsDescriptor(BoxWriter& out, const EsDescriptor& descriptor) {
    // Refused before anything is written, since the predefined byte is all that is written of this
    // configuration below.
    if (descriptor.syncLayer.predefined != SyncLayerConfig::kForMp4Files) return Status::NotFound;

    BoxWriter config(out.file);
    LayoutDecoderFields(config, descriptor);
    if (!descriptor.decoderSpecificInfo.empty()) {
        WriteDescriptor(config, kDecoderSpecificTag, descriptor.decoderSpecificInfo);
    }

    BoxWriter stream(out.file);
    LayoutStreamFields(stream, descriptor);
    WriteDescriptor(stream, kDecoderConfigTag, config.View());
    WriteDescriptor(stream, kSyncLayerTag, Bytes(&descriptor.syncLayer.predefined, 1));

    WriteDescriptor(out(descriptor.full), kEsTag, stream.View());
    return Status::Ok;
}

// Each byte gives 7 bits, highest first, and its top bit says that another follows: 81 00 is 128.
// 80 80 80 05 is 5 and sets the flag. Reading stops after four bytes even if the last one has its
// top bit set.
uint32_t ReadDescriptorLength(BoxReader& in) {
    uint32_t length = 0;
    for (size_t size = 1; size <= kMaxLengthSize; ++size) {
        const uint8_t byte = in.U8();
        length = length << 7 | (byte & 0x7F);
        if (size == kMaxLengthSize) in.file.flags |= ContainerFlag::kFourByteLengths;
        if (!(byte & 0x80)) break;
    }
    return length;
}

void WriteDescriptorLength(BoxWriter& out, uint32_t length) {
    // 300 is written as 82 2C, or as 80 80 82 2C with the flag.
    for (size_t left = DescriptorLengthSize(length, out.file.Has(ContainerFlag::kFourByteLengths)); left-- > 0;) {
        out.Bits(1, left > 0).Bits(7, length >> 7 * left);
    }
}

// 0 and 127 take one byte, 128 takes two. Four bytes hold 28 bits, so length must be below
// 268435456.
size_t DescriptorLengthSize(uint32_t length, bool fourBytes) {
    size_t size = 1;
    while (size < kMaxLengthSize && (fourBytes || length >> 7 * size != 0)) ++size;
    return size;
}

}  // namespace KvMetaData::Mp4
