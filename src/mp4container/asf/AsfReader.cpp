/*
 * Turns the header of an ASF file into the same movie tree that a box file gives, with one track
 * for each usable sound or video stream and the stream number as track id. The file properties
 * come first, because each new track copies its times and bit rate from file.asf. The header
 * extension comes last, as it refines tracks that exist by then. No samples are listed here; the
 * walk only notes the packet count and the position of the first packet in file.asf.
 */
#include "mp4container/asf/AsfReader.h"

#include "mp4container/BorrowedFormats.h"
#include "platform/Time.h"

namespace KvMetaData::Mp4 {
namespace {

namespace ObjectId = Asf::ObjectId;

constexpr uint32_t kMillisecondScale = 1000;
constexpr uint64_t kLargestUnsizedHeader = 16 * MiB;
constexpr GUID kAc3Subtype = "E06D802C-DB46-11CF-B4D1-00805F6CBBEA"_guid;
constexpr uint16_t kAc3FormatTag = 577;

// One form for both kinds of stream: bitmap is filled for video, wave for sound. A default record,
// with type Unknown and number 0, means that no track is wanted. The extra bytes are a view of the
// header, valid only while that is held.
struct AsfStreamRecord {
    HandlerType type = HandlerType::Unknown;
    uint16_t number = 0;
    BitmapInfo bitmap;
    WaveFormat wave;
    Bytes extra;
};

AsfStreamRecord SoundRecord(uint16_t number, const WaveFormat& wave) {
    return {.type = HandlerType::Sound, .number = number, .wave = wave, .extra = wave.extension};
}

AsfStreamRecord RecordOf(const Asf::StreamProperties& stream) {
    if (stream.type == Asf::kAudioMedia) return SoundRecord(stream.number, ParseWaveFormat(stream.typeSpecificData));
    if (stream.type != Asf::kVideoMedia) return {};
    const BitmapInfo bitmap = ParseBitmapInfo(stream.BitmapFormat());
    // The size in the bitmap header counts the header itself and the codec data after it. If kSize
    // is 40, a size of 52 leaves bytes 40 to 51.
    const Bytes extra = Slice(Slice(stream.BitmapFormat(), 0, bitmap.size), BitmapInfo::kSize);
    return {.type = HandlerType::Video, .number = stream.number, .bitmap = bitmap, .extra = extra};
}

// Of the streams inside extended stream properties, only the sound of a DVR-MS recording becomes a track.
AsfStreamRecord RecordOfEmbedded(const Asf::StreamProperties& stream) {
    const auto media = Asf::ParseBinaryMedia(stream.typeSpecificData);
    if (stream.type != Asf::kBinaryMedia || !media || media->majorType != Asf::kRecordedAudio) return {};
    WaveFormat wave = ParseWaveFormat(media->format);
    if (wave.formatTag == 0 && media->subtype == kAc3Subtype) wave.formatTag = kAc3FormatTag;
    return SoundRecord(stream.number, wave);
}

void SetTimes(TimedHeader& header, const Asf::FileProperties& file, uint32_t timeScale) {
    const uint64_t seconds = file.creationDate / kTicksPerSecond;
    // The minimum makes a date before 1904, or a missing one, come out as 0 where the unsigned
    // subtraction would wrap.
    header.creationTime = header.modificationTime = seconds - std::min(seconds, kSecondsFrom1601To1904);
    // A broadcast gets no duration. Otherwise 2,500 ms at a time scale of 600 become 1,500.
    if (!file.IsBroadcast()) header.SetDuration(RescaleTime(file.NetMilliseconds(), kMillisecondScale, timeScale));
}

// A stream that gets no track does not keep the others from theirs, so the status is the caller's to ignore.
Status AsfCreateTrack(ContainerFile& file, const AsfStreamRecord& stream) {
    // Number 0 must not get through, because ContainerCreateTrack takes id 0 as a request for the
    // next free one.
    if (stream.number == 0 || stream.type == HandlerType::Unknown) return Status::BadArgument;
    const bool isVideo = stream.type == HandlerType::Video;
    Track* track = ContainerCreateTrack(
        file.root, stream.type,
        {.timeScale = kMillisecondScale, .handlerName = isVideo ? "Video" : "Audio", .trackId = stream.number});
    // Null also when the id is taken, so the first stream of a number keeps its track.
    if (!track) return Status::NotFound;

    SampleEntry& entry = *TrackGetSampleEntry(*track);
    if (const BitmapInfo& bitmap = stream.bitmap; isVideo) {
        DescribePicture(*track, bitmap.compression, bitmap.width, bitmap.height, bitmap.bitCount);
    } else {
        DescribeSound(entry, stream.wave);
    }
    EsDescriptor& decoder = Ensure(entry.esds);
    decoder.decoderSpecificInfo = ToVector(stream.extra);
    // The rate of the whole file stands in until ReadHeaderExtension finds one for the stream.
    decoder.avgBitRate = decoder.maxBitRate = file.asf.properties.maxBitRate;
    SetTimes(*track->mdia->mdhd, file.asf.properties, kMillisecondScale);
    SetTimes(*track->tkhd, file.asf.properties, file.root.moov->mvhd->timeScale);
    return Status::Ok;
}

// As opposed to one that is only cut short.
bool StartsWithMalformedObject(Bytes bytes) {
    return bytes.size() >= Asf::kObjectHeaderSize && Asf::ParseObjectHeader(bytes).size < Asf::kObjectHeaderSize;
}

Status ReadFileProperties(ContainerFile& file, const Asf::Object& object) {
    const auto properties = Asf::ParseFileProperties(object);
    if (!properties) return Status::Malformed;
    // With a single packet size, packet n starts at the first packet's position plus n times that
    // size.
    if (properties->minPacketSize != properties->maxPacketSize) return Status::UnknownFormat;
    file.asf.properties = *properties;
    MovieHeader& movie = *file.root.moov->mvhd;
    SetTimes(movie, *properties, movie.timeScale);
    return Status::Ok;
}

Status ReadHeaderExtension(ContainerFile& file, const Asf::Object& extension) {
    const Asf::ObjectList list = Asf::ListExtensionObjects(extension);
    for (const Asf::Object& object : list.objects) {
        if (object.id != ObjectId::ExtendedStreamProperties) continue;
        const auto stream = Asf::ParseExtendedStreamProperties(object);
        if (!stream) continue;
        // Runs before the search below, so that a track made from the embedded stream also gets
        // its rates and buffer size.
        if (stream->embedded) AsfCreateTrack(file, RecordOfEmbedded(*stream->embedded));
        if (const Track* track = ContainerFindTrack(file.root, stream->number)) {
            EsDescriptor& decoder = *TrackGetSampleEntry(*track)->esds;
            decoder.avgBitRate = stream->dataBitRate;
            decoder.maxBitRate = stream->alternateDataBitRate;
            decoder.bufferSize = stream->maxObjectSize;
        }
    }
    return StartsWithMalformedObject(list.tail) ? Status::Malformed : Status::Ok;
}

Status ReadAsfHeaderObject(ContainerFile& file, uint64_t statedSize) {
    const uint64_t size = statedSize != 0 ? statedSize : kLargestUnsizedHeader;
    file.io.Seek(0);
    const auto header = file.io.View(std::min(size, file.io.FileSize()));
    if (!header) return Status::IoFailure;
    // Must exist before any track is created and before the file properties set the movie's times.
    Ensure(file.root.moov->mvhd);

    const uint32_t count = Asf::DeclaredObjectCount(*header);
    const Asf::ObjectList list = Asf::ListObjects(Slice(*header, Asf::kHeaderPrefixSize), count);
    if (const Asf::Object* object = list.Find(ObjectId::FileProperties)) {
        if (const Status status = ReadFileProperties(file, *object); Failed(status)) return status;
    }
    // Fewer objects than declared are accepted when the header is merely cut short.
    if (list.objects.size() < count && StartsWithMalformedObject(list.tail)) return Status::Malformed;
    for (const Asf::Object& object : list.objects) {
        if (object.id != ObjectId::StreamProperties) continue;
        if (const auto stream = Asf::ParseStreamProperties(object)) AsfCreateTrack(file, RecordOf(*stream));
    }
    const Asf::Object* extension = list.Find(ObjectId::HeaderExtension);
    return extension ? ReadHeaderExtension(file, *extension) : Status::Ok;
}

void ReadDataObject(ContainerFile& file, uint64_t start) {
    // Expects the position just past the object's header.
    file.io.Skip(sizeof(GUID));  // file id
    file.asf.dataPackets = file.io.ReadU64LE();
    file.asf.firstPacketPosition = start + Asf::kDataPrefixSize;
}

}  // namespace

bool IsAsfFile(Io& io) {
    io.Seek(0);
    const bool isAsf = Asf::ParseObjectHeader(io.View(sizeof(GUID)).value_or(Bytes())).id == ObjectId::Header;
    io.Seek(0);
    return isAsf;
}

Status ReadAsfFile(ContainerFile& file) {
    Ensure(file.root.moov);
    for (uint64_t start = 0;;) {
        file.io.Seek(start);
        const auto bytes = file.io.View(Asf::kObjectHeaderSize);
        if (!bytes) return Status::Ok;
        // An object of size 0 was written before its length was known, and is the last.
        const Asf::ObjectHeader object = Asf::ParseObjectHeader(*bytes);
        // This also keeps the loop moving, since each step advances by at least one object header.
        if (object.size != 0 && object.size < Asf::kObjectHeaderSize) return Status::Ok;

        if (start == 0) {
            if (const Status status = ReadAsfHeaderObject(file, object.size); Failed(status)) return status;
        } else if (object.id == ObjectId::Data) {
            ReadDataObject(file, start);
        }
        // Tested after the object was handled, so a data object cut short by the end of the file
        // still gives its packet count and position.
        if (object.size == 0 || !Fits(start, object.size, file.io.FileSize())) return Status::Ok;
        start += object.size;
    }
}

}  // namespace KvMetaData::Mp4
