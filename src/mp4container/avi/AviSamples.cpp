// The three sources of an AVI file's samples: the classic index, the OpenDML indexes and the data itself.
#include "base/Ascii.h"
#include "base/Numbers.h"
#include "base/Table.h"
#include "mp4container/avi/AviStream.h"

namespace KvMetaData::Mp4 {
namespace {

// Four 32-bit values: chunk id, flags, offset and size.
constexpr size_t kIndexEntrySize = 16;
constexpr uint32_t kKeyFrame = 0x10;
// Such an entry adds to indexedBytes but becomes no sample.
constexpr uint32_t kNoTime = 0x100;

// The fields parsed take 20 bytes; the last 4 are viewed with them so that the entries come next.
constexpr size_t kOpenDmlHeaderSize = 24;
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
// The top bit of an entry's size: 0x80000400 is a delta frame of 1024 bytes.
constexpr uint32_t kDeltaFrame = 0x80000000;
// The index in the stream's header list has depth 0, so two further levels are followed.
constexpr int kMaxIndexDepth = 2;

// A chunk's id begins with its stream's number in hexadecimal.
AviStreamRecord* StreamOfChunk(AviStreams& streams, FourCC id) {
    // The id's first character is in its top byte: "01wb" gives 0 * 16 + 1, stream 1. An id such
    // as "rec " has no hexadecimal digits and yields null, as does a stream without a track.
    const int high = HexDigitValue(id >> 24), low = HexDigitValue(id >> 16 & 0xFF);
    const auto number = size_t(high * 16 + low);
    return high >= 0 && low >= 0 && number < streams.size() && streams[number].track ? &streams[number] : nullptr;
}

// Audio whose header understates its length lasts as long as its bytes say, or as the longest stream.
void AviExtendAudioEdits(AviStreams& streams) {
    // Gives the edit only if it is the sole one, so a stream with a delayed start keeps its
    // length.
    const auto onlyEdit = [](const AviStreamRecord& stream) -> Edit* {
        if (!stream.track || stream.type == "iavs"_4cc) return nullptr;
        std::vector<Edit>& edits = TrackGetBox<BoxId::Elst>(*stream.track)->entries;
        return edits.size() == 1 ? &edits.front() : nullptr;
    };
    // Taken before any edit is changed, so one extended stream does not lengthen the next.
    uint64_t longest = 0;
    for (const AviStreamRecord& stream : streams) {
        if (const Edit* edit = onlyEdit(stream)) longest = std::max(longest, edit->segmentDuration);
    }
    for (const AviStreamRecord& stream : streams) {
        Edit* edit = onlyEdit(stream);
        if (!edit || longest == 0 || stream.indexedBytes == 0 || stream.type != "auds"_4cc) continue;
        const WaveFormat wave = ParseWaveFormat(stream.format);
        const bool hasFixedRate = IsOneOf(wave.formatTag, 1, 2, 6, 7);  // PCM, ADPCM, A-law, mu-law
        // For 16-bit stereo PCM at 44100 Hz this is 2 * 2 * 44100 = 176400, so 1764000 indexed
        // bytes last 10 seconds.
        const uint64_t bytesPerSecond = uint64_t(wave.bitsPerSample / 8) * wave.channels * wave.samplingRate;
        const uint64_t duration =
            hasFixedRate ? MulDiv(stream.indexedBytes, kDefaultTimeScale, bytesPerSecond) : longest;
        // The header's duration is only ever raised.
        edit->segmentDuration = std::max(edit->segmentDuration, duration);
    }
}

// Some writers count the offsets from the start of the file. The first chunk is then not where it should be.
void AviFixIndexBase(Io& io, AviStreams& streams, const AviStreamRecord& first, uint64_t firstOffset, uint64_t base) {
    // An offset from the start of the file cannot be smaller than the position of "movi", so this
    // one must be relative.
    if (firstOffset < base) return;
    io.Seek(base + firstOffset);
    const FourCC id = io.ReadU32BE();
    // If the first entry's id and size are found where the offset leads, the offsets are relative
    // and stay. Otherwise the base was added wrongly: with base 2000 and offset 2004 the sample
    // was stored at 4012, and taking 2000 off gives 2012, just after the chunk header at 2004.
    if (StreamOfChunk(streams, id) == &first && io.ReadU32LE() == first.table->stsz->GetSize(0)) return;
    for (AviStreamRecord& stream : streams) {
        if (!stream.track || stream.hasOwnIndex) continue;
        for (uint64_t& offset : stream.table->stco->Edit()) offset -= base;
    }
}

// Uses only the 64-bit position at the start of each entry. The depth grows by one per level while
// the byte budget is shared, which together end any cycle. Samples added before a failure stay.
Status ReadIndexOfIndexes(Io& io, Bytes entries, size_t entrySize, AviStreamRecord& stream, uint64_t& bytesLeft,
                          int depth) {
    std::vector<uint64_t> offsets;  // reading the first index would overwrite the entries
    for (size_t at = 0; at < entries.size(); at += entrySize) offsets.push_back(LoadLe<uint64_t>(entries, at));
    for (const uint64_t offset : offsets) {
        io.Seek(offset);
        BoxHeader index;
        Status status = ReadRiffChunkHeader(io, index);
        if (!Failed(status)) status = ReadOpenDmlIndex(io, index, stream, bytesLeft, depth + 1);
        if (Failed(status)) return status;
    }
    return Status::Ok;
}

Status AviAddChunkSample(Io& io, AviStreams& streams, const BoxHeader& chunk) {
    // A chunk that runs past the end of the file stops the scan; AviScanMovi keeps what was found
    // before it.
    if (chunk.End() > io.FileSize()) return Status::End;
    AviStreamRecord* stream = StreamOfChunk(streams, chunk.type);
    if (!stream) return Status::Ok;

    const auto size = uint32_t(chunk.size - kBoxHeaderSize);
    // An empty chunk is still a sample, for its time has to pass, but not a key frame.
    bool isKeyFrame = size > 0;
    if (const KeyFrameTest* test = stream->keyFrameTest; test && isKeyFrame) {
        const std::optional<Bytes> payload = io.View(std::min<size_t>(size, test->bytesNeeded));
        if (!payload) return Status::End;
        isKeyFrame = test->isKeyFrame(*payload, stream->bitCount);
    }
    stream->AddSample(chunk.start + kBoxHeaderSize, size, isKeyFrame);
    return Status::Ok;
}

Status ScanMoviList(Io& io, const BoxHeader& list, AviStreams& streams, const ContainerFileParams& params) {
    const auto addSample = [&](const BoxHeader& chunk) { return AviAddChunkSample(io, streams, chunk); };
    return ForEachRiffChunk(io, list.End(), [&](const BoxHeader& chunk) {
        // Measured against the whole file, so it keeps rising across several 'movi' lists: a chunk
        // a quarter of the way in reports 250. Zero is not reported.
        const auto perMille = uint32_t(MulDiv(chunk.start, 1000, io.FileSize()));
        if (params.progress && perMille != 0 && !params.progress(perMille)) return Status::Aborted;
        return chunk.type == "rec "_4cc ? ForEachRiffChunk(io, chunk.End(), addSample) : addSample(chunk);
    });
}

}  // namespace

// Adds one sample in a chunk of its own. The stream must have its track, as `table` is null until
// then.
void AviStreamRecord::AddSample(uint64_t offset, uint32_t size, bool isKeyFrame) {
    // Rounds up without overflow: 10000 bytes in blocks of 1152 are 9999 / 1152 + 1 = 9 blocks,
    // which last 9 * scale. An empty chunk or an unknown block size counts as one.
    const uint32_t blocks = size != 0 && blockSize != 0 ? (size - 1) / blockSize + 1 : 1;
    table->stco->Edit().push_back(offset);
    table->stsz->AddSamples(size, 1);
    table->stts->Append(1, Saturate<uint32_t>(uint64_t(scale) * blocks));
    // Sample numbers start at 1, so the count after the sample was added is its number; the size
    // has to be stored first.
    if (isKeyFrame && table->stss) table->stss->entries.push_back(table->stsz->sampleCount);
}

bool ReadRiffForm(Io& io, FourCC form, BoxHeader& riff) {
    if (Failed(ReadRiffChunkHeader(io, riff)) || riff.type != "RIFF"_4cc || io.ReadU32BE() != form) return false;
    // Holds only for a chunk at the very start of the file whose size field is 0.
    if (riff.End() == kBoxHeaderSize) riff.size = io.FileSize();
    return true;
}

Status ReadAviIndex(Io& io, const BoxHeader& index, uint64_t moviStart, AviStreams& streams) {
    if (index.End() > io.FileSize()) return Status::Ok;  // half an index would give half the duration
    const std::optional<Bytes> entries = io.View(io.LeftBefore(index.End()));
    if (!entries) return Status::IoFailure;

    const uint64_t base = moviStart + kBoxHeaderSize;  // the offsets count from the word "movi"
    const AviStreamRecord* first = nullptr;
    uint32_t firstOffset = 0;
    for (ByteReader in(*entries); in.Remaining() >= kIndexEntrySize;) {
        AviStreamRecord* stream = StreamOfChunk(streams, in.FourCc());
        const uint32_t flags = in.U32Le(), offset = in.U32Le(), size = in.U32Le();
        if (!stream || stream->hasOwnIndex) continue;
        // Counted before the no-time check, since the audio's length is worked out from all its
        // bytes.
        stream->indexedBytes += size;
        if (flags & kNoTime) continue;
        if (!first) first = stream, firstOffset = offset;
        stream->AddSample(base + offset + kBoxHeaderSize, size, flags & kKeyFrame);
    }
    AviExtendAudioEdits(streams);
    // Comes after the loop because it compares with the first stored size and moves all stored
    // offsets at once.
    if (first) AviFixIndexBase(io, streams, *first, firstOffset, base);
    return Status::Ok;
}

Status ReadOpenDmlIndex(Io& io, const BoxHeader& index, AviStreamRecord& stream, uint64_t& bytesLeft, int depth) {
    const std::optional<Bytes> header = io.View(kOpenDmlHeaderSize);
    if (!header) return Status::IoFailure;
    ByteReader in(*header);
    // The file gives the entry size in 32-bit words: 2 stands for 8 bytes.
    const size_t entrySize = in.U16Le() * sizeof(uint32_t);
    in.Skip(1);  // the sub-type
    const uint8_t type = in.U8();
    const uint64_t size = uint64_t(in.U32Le()) * entrySize;
    in.Skip(sizeof(FourCC));
    const uint64_t base = in.U64Le();

    if (!IsOneOf(type, kIndexOfIndexes, kIndexOfChunks)) return Status::Ok;
    // The minimum also rejects an entry size of 0, with which the loops over the entries would not
    // advance.
    if (entrySize < (type == kIndexOfIndexes ? 16 : 8) || depth > kMaxIndexDepth) return Status::Malformed;
    if (size > io.LeftBefore(index.End()) || size + kOpenDmlHeaderSize > bytesLeft) return Status::Malformed;
    // Charged on every visit, so indexes that point at each other run out of budget and end as
    // Malformed.
    bytesLeft -= size + kOpenDmlHeaderSize;
    const std::optional<Bytes> entries = io.View(size);
    if (!entries) return Status::IoFailure;

    if (type == kIndexOfIndexes) return ReadIndexOfIndexes(io, *entries, entrySize, stream, bytesLeft, depth);
    for (size_t at = 0; at < entries->size(); at += entrySize) {
        const auto sizeAndFlag = LoadLe<uint32_t>(*entries, at + 4);
        // These offsets lead to the data itself, so no chunk header is added as it is for 'idx1'.
        stream.AddSample(base + LoadLe<uint32_t>(*entries, at), sizeAndFlag & ~kDeltaFrame,
                         !(sizeAndFlag & kDeltaFrame));
    }
    return Status::Ok;
}

// Goes through the first RIFF chunk and the "AVIX" ones that follow it, until one has another
// form. A list that breaks off ends the scan with the samples so far; only an abort is passed on.
Status AviScanMovi(Io& io, AviStreams& streams, const ContainerFileParams& params) {
    io.Seek(0);
    BoxHeader riff;
    for (FourCC form = "AVI "_4cc; ReadRiffForm(io, form, riff); form = "AVIX"_4cc) {
        const Status status = ForEachRiffChunk(io, riff.End(), [&](const BoxHeader& chunk) {
            return chunk.type == "movi"_4cc ? ScanMoviList(io, chunk, streams, params) : Status::Ok;
        });
        if (Failed(status)) return status == Status::Aborted ? status : Status::Ok;
        SkipRiffChunk(io, riff);
    }
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
