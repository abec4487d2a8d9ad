/*
 * Walks the RIFF chunks of an AVI file, turns each understood stream into a track, and fills the
 * sample tables from the file's indexes or from a scan of its data. The stream's header chunks
 * fill an AviStreamRecord, AviCreateTrack builds the track from it, and the index readers or the
 * scan then append samples through the record's table pointer. The header list has to come before
 * the index and the data, because entries of a stream without a track are dropped. Finish runs
 * last, since durations and rates depend on all samples.
 */
#include "mp4container/avi/AviReader.h"

#include "base/Numbers.h"
#include "mp4container/BorrowedFormats.h"
#include "mp4container/avi/AviStream.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr uint32_t kStreamDisabled = 1;

HandlerType HandlerTypeOf(FourCC streamType) {
    switch (streamType) {
        case "vids"_4cc: return HandlerType::Video;
        case "iavs"_4cc: return HandlerType::Interleaved;
        case "auds"_4cc: return HandlerType::Sound;
        default: return HandlerType::Unknown;
    }
}

void ParseStreamHeader(ByteReader in, AviStreamRecord& stream) {
    stream.type = in.FourCc();
    stream.handler = in.FourCc();
    stream.flags = in.U32Le();
    in.Skip(8);  // priority, language, initial frames
    stream.scale = in.U32Le();
    stream.rate = in.U32Le();
    stream.start = in.U32Le();
    stream.length = in.U32Le();
    in.Skip(8);  // suggested buffer size, quality
    stream.sampleSize = in.I32Le();
}

// One unit of the stream lasts scale / rate seconds, and the track's time scale is the rate. With
// scale 1001, rate 30000 and length 300, the media duration is 300300, or 10.01 seconds; the edits
// hold the same span in kDefaultTimeScale.
void SetTiming(Track& track, const AviStreamRecord& stream) {
    const auto inMovieTime = [&](uint64_t units) {
        return MulDiv(units * stream.scale, kDefaultTimeScale, stream.rate);
    };
    track.mdia->mdhd->SetDuration(uint64_t(stream.length) * stream.scale);
    EditList& edits = Ensure(Ensure(track.edts).elst);
    // A late start becomes an empty edit in front. The stream then has two edits, so
    // AviExtendAudioEdits leaves it alone.
    if (stream.start != 0) edits.AddEntry({.segmentDuration = inMovieTime(stream.start), .mediaTime = Edit::kEmpty});
    edits.AddEntry({.segmentDuration = inMovieTime(stream.length)});
}

class AviReader {
public:
    // The budget for OpenDML indexes starts at the file size: distinct indexes cannot take more
    // than that, so only repeated visits use it up.
    AviReader(ContainerFile& file, const ContainerFileParams& params)
        : m_file(file), m_io(file.io), m_params(params), m_indexBytesLeft(file.io.FileSize()) {}

    Status Read() {
        BoxHeader riff;
        if (!ReadRiffForm(m_io, "AVI "_4cc, riff)) return Status::UnknownFormat;
        Ensure(m_file.root.moov);
        Status status = ForEachRiffChunk(m_io, riff.End(), [this](const BoxHeader& chunk) { return ReadChunk(chunk); });
        // The scan starts over from the beginning of the file, but only after the walk above,
        // which has to supply the streams and their key frame tests.
        if (!Failed(status) && WantsSamples() && m_params.scanAvi) status = AviScanMovi(m_io, m_streams, m_params);
        return Failed(status) ? status : Finish();
    }

private:
    bool WantsSamples() const { return m_file.mode != ContainerMode::ReadHeaders; }
    bool UsesIndexes() const { return WantsSamples() && !m_params.scanAvi; }

    // Empty when the file ends inside the chunk.
    Bytes BodyOf(const BoxHeader& chunk) { return m_io.View(m_io.LeftBefore(chunk.End())).value_or(Bytes()); }

    Status ReadChunk(const BoxHeader& chunk) {
        // Once a header list has given streams, a later one is ignored; its streams would be
        // appended and shift the numbering.
        if (chunk.type == "hdrl"_4cc && m_streams.empty()) return ReadAviHeaderList(chunk);
        if (chunk.type == "movi"_4cc) m_moviStart = chunk.start;
        // The exchange stands last, so the flag is set only by an index that is really read. A
        // second 'idx1' would add every sample twice.
        if (chunk.type == "idx1"_4cc && UsesIndexes() && !std::exchange(m_hasIndex, true)) {
            return ReadAviIndex(m_io, chunk, m_moviStart, m_streams);
        }
        return Status::Ok;
    }

    Status ReadAviHeaderList(const BoxHeader& list) {
        return ForEachRiffChunk(m_io, list.End(), [this](const BoxHeader& chunk) {
            if (chunk.type == "avih"_4cc) {
                const Bytes header = BodyOf(chunk);
                // This size is used only for interleaved streams, whose own format is not read for
                // one.
                m_width = LoadLe<uint32_t>(header, 32);
                m_height = LoadLe<uint32_t>(header, 36);
                Ensure(m_file.root.moov->mvhd);
            }
            // A record's position is its stream number, which chunk ids refer to, so a stream that
            // gets no track still takes a place. Lists after the 64th are ignored.
            if (chunk.type != "strl"_4cc || m_streams.size() == kMaxAviStreams) return Status::Ok;
            return ReadAviStreamList(chunk, m_streams.emplace_back());
        });
    }

    Status ReadAviStreamList(const BoxHeader& list, AviStreamRecord& stream) {
        const Status status = ForEachRiffChunk(m_io, list.End(), [&](const BoxHeader& chunk) {
            // A track is built once. What follows the 'indx' chunk that caused it to be built is
            // no longer read.
            if (stream.track) return Status::Ok;
            if (chunk.type == "strh"_4cc) ParseStreamHeader(ByteReader(BodyOf(chunk)), stream);
            if (chunk.type == "strf"_4cc) stream.format = ToVector(BodyOf(chunk));
            if (chunk.type == "strn"_4cc) {
                const Bytes name = BodyOf(chunk);
                stream.name = AsText(UntilNul(Slice(name, 0, name.size() - 1)));
            }
            return chunk.type == "indx"_4cc ? ReadStreamIndex(chunk, stream) : Status::Ok;
        });
        // Without an 'indx' chunk the track waits for the end of the list, so the header, format
        // and name may come in any order.
        return Failed(status) || stream.track ? status : AviCreateTrack(stream);
    }

    // Samples need a table to go into, so the track is created here, ahead of the list's end.
    Status ReadStreamIndex(const BoxHeader& chunk, AviStreamRecord& stream) {
        if (const Status status = AviCreateTrack(stream); Failed(status) || !stream.track || !UsesIndexes())
            return status;
        const Status status = ReadOpenDmlIndex(m_io, chunk, stream, m_indexBytesLeft);
        // Set even after a failure, so that 'idx1' does not add again the samples already read. A
        // broken index fails the file only if it gave none.
        stream.hasOwnIndex = true;
        return Failed(status) && TrackGetSampleCount(*stream.track) == 0 ? Status::NoSamples : Status::Ok;
    }

    // For the newest stream. One of a type that is not understood gets no track, which is no failure.
    Status AviCreateTrack(AviStreamRecord& stream) {
        const HandlerType type = HandlerTypeOf(stream.type);
        if (type == HandlerType::Unknown) return Status::Ok;
        // The record was just appended, so the size is the stream number plus one: stream 0 gets
        // track id 1.
        stream.track = ContainerCreateTrack(
            m_file.root, type,
            {.timeScale = stream.rate, .handlerName = stream.name, .trackId = uint32_t(m_streams.size())});
        if (!stream.track) return Status::NotFound;

        DescribeFormat(stream, type);
        if (stream.flags & kStreamDisabled) stream.track->tkhd->full.flags &= ~TrackHeader::kEnabled;
        SetTiming(*stream.track, stream);
        stream.table = TrackGetBox<BoxId::Stbl>(*stream.track);
        // From chunk 1 on, each chunk holds one sample with description 1. AddSample relies on
        // this by storing one offset for each sample.
        stream.table->stsc->entries.push_back({1, 1, 1});
        return Status::Ok;
    }

    void DescribeFormat(AviStreamRecord& stream, HandlerType type) const {
        SampleEntry& entry = *TrackGetSampleEntry(*stream.track);
        if (type == HandlerType::Video) {
            const BitmapInfo bitmap = ParseBitmapInfo(stream.format);
            DescribePicture(*stream.track, bitmap.compression, bitmap.width, bitmap.height, bitmap.bitCount);
            stream.bitCount = bitmap.bitCount;
            // Null for a codec without a test; the scan then takes each chunk that is not empty
            // for a key frame.
            stream.keyFrameTest = FindKeyFrameTest(bitmap.compression);
        } else if (type == HandlerType::Interleaved) {
            DescribePicture(*stream.track, stream.handler, m_width, m_height, 24);
            // A negative size would turn into a huge block, so it becomes 0, which AddSample takes
            // as one block per chunk.
            stream.blockSize = uint32_t(std::max(stream.sampleSize, 0));
        } else {
            const WaveFormat wave = ParseWaveFormat(stream.format);
            DescribeSound(entry, wave);
            stream.blockSize = wave.blockAlign;
        }
        Ensure(entry.esds).decoderSpecificInfo = stream.format;
    }

    Status Finish() {
        const auto tracks = ContainerTracks(m_file.root);
        const auto hasSamples = [](const auto& track) { return TrackGetSampleCount(*track) > 0; };
        // One track with samples is enough; the others may stay empty.
        if (WantsSamples() && std::ranges::none_of(tracks, hasSamples)) return Status::NoSamples;
        if (const Status status = ContainerUpdateDurations(m_file); Failed(status)) return status;
        for (const auto& track : tracks) {
            if (WantsSamples()) TrackStoreRates(*track);
            // Has to wait until all samples are in: AddSample records no key frames once the table
            // is gone, and without the table every sample counts as one.
            StssDropIfAllSync(*track);
        }
        return Status::Ok;
    }

    ContainerFile& m_file;
    Io& m_io;
    const ContainerFileParams& m_params;
    AviStreams m_streams;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint64_t m_moviStart = 0;
    uint64_t m_indexBytesLeft;
    bool m_hasIndex = false;
};

}  // namespace

Status ReadAviFile(ContainerFile& file, const ContainerFileParams& params) {
    return AviReader(file, params).Read();
}

}  // namespace KvMetaData::Mp4
