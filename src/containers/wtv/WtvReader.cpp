/*
 * Walks a chain of chunks, each a 32-byte header followed by a payload, that begins at an offset
 * named in the file header. WtvOpen fills a context in steps: file header, optional directory,
 * then a scan that collects the stream descriptors. Afterwards WtvReadNextDataChunk moves the
 * position kept in the context from chunk to chunk and passes on the payloads of selected streams.
 * The scan keeps a position of its own, so opening ends with a rewind. Attribute and time queries
 * need the directory; stream queries and chunk reading work without it.
 */
#include "containers/wtv/WtvReader.h"

#include "base/ByteReader.h"
#include "base/Guid.h"
#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr GUID kFileGuid = "2000D8B7-4937-11DA-A64E-0007E95EAD8D"_guid;
constexpr GUID kSecondFileGuid = "C2D2C38C-9A7E-11DA-8BF7-0007E95EAD8D"_guid;
constexpr GUID kDataChunk = "C2D2C395-9A7E-11DA-8BF7-0007E95EAD8D"_guid;
constexpr GUID kDescriptorChunk = "2313A4ED-BF2D-454F-AD8A-D95BA7F91FEE"_guid;
constexpr GUID kWrappedFormat = "6739B36F-1D5F-4AC2-8192-28BB0E73D16A"_guid;
constexpr GUID kNoFormat = "0F6417D6-C318-11D0-A43F-00A0C9223196"_guid;

// Ends with the directory sector: 32 bytes of GUIDs, 8 skipped, 4 + 4 read, 8 skipped, 4 read.
constexpr size_t kFileHeaderSize = 60;
// 28 skipped, a 16-byte GUID, 28 skipped, another GUID and a 4-byte size.
constexpr size_t kDescriptorFixedSize = 92;
constexpr size_t kWrappedGuidsSize = 32;
constexpr uint64_t kChunkAlignment = 8;
constexpr uint32_t kStreamNumberMask = 0x0FFFFFFF;
constexpr uint32_t kDescriptorBit = 0x80000000;
/// Far more than a broadcast carries. Each stream costs its user a probe, so further descriptors are passed over.
constexpr size_t kMaxStreams = 64;

struct Chunk {
    static constexpr uint32_t kHeaderSize = 32;

    uint64_t position = 0;
    GUID type;
    uint32_t length = 0;
    uint32_t streamWord = 0;
    uint64_t value = 0;

    uint32_t StreamNumber() const { return streamWord & kStreamNumberMask; }
    uint64_t PayloadPosition() const { return position + kHeaderSize; }
    // Would wrap for a length below 32, which ReadChunkHeader rejects.
    uint32_t PayloadSize() const { return length - kHeaderSize; }
    // Rounds the length up to a multiple of 8: 45 gives 48. The sum is 64-bit, so a length near 4
    // GiB does not wrap, and the minimum length of 32 means that a walk always advances.
    uint64_t Next() const { return position + (length + kChunkAlignment - 1) / kChunkAlignment * kChunkAlignment; }
};

WtvStatus ReadChunkHeader(WtvContext& context, uint64_t position, Chunk& chunk) {
    std::array<uint8_t, Chunk::kHeaderSize> bytes;
    if (!context.callbacks.source.ReadAt(position, bytes)) return WtvStatus::ReadFailed;
    ByteReader in(bytes);
    chunk = {
        .position = position, .type = in.Guid(), .length = in.U32Le(), .streamWord = in.U32Le(), .value = in.U64Le()};
    return chunk.length < Chunk::kHeaderSize ? WtvStatus::Malformed : WtvStatus::Ok;
}

// The range is checked before the block grows, so a damaged length that reaches past the end of
// the file fails without an allocation.
bool ReadBlock(WtvContext& context, uint64_t position, uint32_t size, ByteVector& block) {
    if (!Fits(position, size, context.fileSize)) return false;
    block.resize(size);
    return context.callbacks.source.ReadAt(position, block);
}

WtvStatus ReadFileHeader(WtvContext& context) {
    std::array<uint8_t, kFileHeaderSize> bytes;
    if (!context.callbacks.source.ReadAt(0, bytes)) return WtvStatus::ReadFailed;
    ByteReader in(bytes);
    if (in.Guid() != kFileGuid || in.Guid() != kSecondFileGuid) return WtvStatus::Malformed;
    in.Skip(8);
    const uint32_t sectorSize = in.U32Le();
    context.chunkStart = in.U32Le();
    in.Skip(8);
    const uint32_t directorySector = in.U32Le();

    // The streams can be described without the directory.
    WtvDirectory directory;
    if (sectorSize == kWtvSectorSize && directorySector == kWtvDirectorySector &&
        WtvReadDirectory(context.callbacks.source, context.fileSize, directory) == WtvStatus::Ok) {
        // Moved in only after complete success. Otherwise the file still opens, and the attribute
        // and time queries answer DirectoryNotLoaded.
        context.directory = std::move(directory);
    }
    return WtvStatus::Ok;
}

// The first field of the GUID decides alone; the other twelve bytes are not compared.
WtvStreamKind KindOf(const GUID& majorType) {
    switch (SwapFourCc(majorType.Data1)) {
        case "auds"_4cc: return WtvStreamKind::Audio;
        case "vids"_4cc: return WtvStreamKind::Video;
        default: return WtvStreamKind::Other;
    }
}

WtvStatus ReadDescriptor(WtvContext& context, const Chunk& chunk) {
    if (chunk.PayloadSize() < kDescriptorFixedSize) return WtvStatus::Malformed;
    std::array<uint8_t, kDescriptorFixedSize> fixed;
    if (!context.callbacks.source.ReadAt(chunk.PayloadPosition(), fixed)) return WtvStatus::ReadFailed;
    ByteReader in(fixed);
    in.Skip(28);
    // Flipping the top bit turns the word of a descriptor into that of its data chunks: 0x80000002
    // becomes 2.
    WtvStreamRecord stream{.kind = KindOf(in.Guid()), .id = chunk.streamWord ^ kDescriptorBit};
    in.Skip(28);
    const GUID format = in.Guid();
    const uint32_t formatSize = in.U32Le();

    if (format == kWrappedFormat) {
        // The block must hold the two trailing GUIDs and stay within the payload. A payload of 200
        // bytes leaves 200 - 92 = 108, so sizes from 32 to 108 pass. The subtraction cannot wrap
        // after the check at the top.
        if (formatSize < kWrappedGuidsSize || formatSize > chunk.PayloadSize() - fixed.size()) {
            return WtvStatus::Malformed;
        }
        ByteVector block;
        if (!ReadBlock(context, chunk.PayloadPosition() + fixed.size(), formatSize, block))
            return WtvStatus::ReadFailed;
        ByteReader wrapped(block);
        // The format data comes first and the GUIDs last: a block of 120 bytes is 88 of data, then
        // 16 for the subtype and 16 for the format type.
        stream.formatData = ToVector(wrapped.Take(formatSize - kWrappedGuidsSize));
        stream.subtype = wrapped.Guid();
        stream.formatType = wrapped.Guid();
    } else if (format != kNoFormat) {
        // A stream marked kNoFormat is still listed, with empty format fields. Any other GUID
        // makes the whole opening fail.
        return WtvStatus::Malformed;
    }
    context.streams.push_back(std::move(stream));
    return WtvStatus::Ok;
}

/// The descriptors end where an unflagged chunk belongs to another stream than the chunk before it. A recording of
/// one stream never gets there.
WtvStatus ScanDescriptors(WtvContext& context) {
    uint32_t lastStreamNumber = 0;
    bool sawData = false;
    Chunk chunk;
    for (uint64_t position = context.chunkStart;; position = chunk.Next()) {
        if (const WtvStatus status = ReadChunkHeader(context, position, chunk); status != WtvStatus::Ok) {
            // A malformed header, or a position with no room for one, counts as the end of the
            // chain. That is a success only if a data chunk and a stream were found before it; a
            // failed read inside the file stays an error.
            const bool ended = status == WtvStatus::Malformed || !Fits(position, Chunk::kHeaderSize, context.fileSize);
            return ended && sawData && !context.streams.empty() ? WtvStatus::Ok : status;
        }
        const uint32_t number = chunk.StreamNumber();
        // After descriptors with the words 0x80000001 and 0x80000002, a chunk with the word 1 ends
        // the scan, because 1 differs from 2. With one stream the numbers stay equal and the scan
        // runs to the end of the chain.
        if (chunk.streamWord == number && number != 0 && number != lastStreamNumber) return WtvStatus::Ok;
        if (chunk.type == kDescriptorChunk && context.streams.size() < kMaxStreams) {
            if (const WtvStatus status = ReadDescriptor(context, chunk); status != WtvStatus::Ok) return status;
        }
        if (chunk.type == kDataChunk) sawData = true;
        // Chunks numbered 0 belong to no stream here: they neither end the scan nor hide the
        // number seen before them.
        if (number != 0) lastStreamNumber = number;
    }
}

}  // namespace

WtvStatus WtvOpen(std::optional<WtvContext>& context, WtvCallbacks callbacks) {
    // The previous recording is closed first and stays closed even if this opening fails.
    context.reset();
    const auto size = callbacks.source.Size();
    if (!size) return WtvStatus::ReadFailed;
    WtvContext opened{.callbacks = std::move(callbacks), .fileSize = *size};
    if (const WtvStatus status = ReadFileHeader(opened); status != WtvStatus::Ok) return status;
    if (const WtvStatus status = ScanDescriptors(opened); status != WtvStatus::Ok) return status;
    WtvRewind(context.emplace(std::move(opened)));
    return WtvStatus::Ok;
}

void WtvClose(std::optional<WtvContext>& context) {
    context.reset();
}

// An unknown name sets the pointer to null; without a directory it is left untouched.
WtvStatus WtvGetAttribute(const WtvContext& context, std::u16string_view name, const WtvAttribute*& attribute) {
    if (!context.directory) return WtvStatus::DirectoryNotLoaded;
    attribute = FindRow(context.directory->attributes, &WtvAttribute::name, name);
    return attribute ? WtvStatus::Ok : WtvStatus::AttributeNotFound;
}

WtvStatus WtvGetLastTime(const WtvContext& context, uint64_t& time) {
    if (!context.directory) return WtvStatus::DirectoryNotLoaded;
    time = context.directory->times.empty() ? 0 : context.directory->times.back().first;
    return WtvStatus::Ok;
}

size_t WtvGetStreamCount(const WtvContext& context) {
    return context.streams.size();
}

WtvStatus WtvGetStreamInfo(const WtvContext& context, size_t index, const WtvStreamInfo*& info) {
    if (index >= context.streams.size()) return WtvStatus::NoSuchStream;
    info = &context.streams[index];
    return WtvStatus::Ok;
}

void WtvSelectStream(WtvContext& context, uint32_t streamWord) {
    WtvSelectStreams(context, {streamWord});
}

// Entries are compared with the whole stream word, so pass the ids from the stream descriptions.
// An empty list selects nothing.
void WtvSelectStreams(WtvContext& context, std::vector<uint32_t> streamWords) {
    context.selectedStreams = std::move(streamWords);
}

void WtvRewind(WtvContext& context) {
    context.position = context.chunkStart;
}

WtvStatus WtvReadNextDataChunk(WtvContext& context) {
    Chunk chunk;
    do {
        const WtvStatus status = ReadChunkHeader(context, context.position, chunk);
        // The position has not moved, so another call tries the same header again. The end of the
        // file has no status of its own and also arrives here as a failure.
        if (status != WtvStatus::Ok) return status;
        // Moved before the payload is read: after a failed payload the next call goes on with the
        // following chunk, and a rewind made inside the callback is kept.
        context.position = chunk.Next();
    } while (chunk.type != kDataChunk);

    // Unselected and empty chunks are passed over without reading a payload, yet the call still
    // succeeds, so Ok does not mean that the callback ran.
    if (context.callbacks.onChunk && chunk.PayloadSize() != 0 && Contains(context.selectedStreams, chunk.streamWord)) {
        if (!ReadBlock(context, chunk.PayloadPosition(), chunk.PayloadSize(), context.payload)) {
            return WtvStatus::ReadFailed;
        }
        context.callbacks.onChunk(chunk.streamWord, chunk.value, context.payload);
    }
    return WtvStatus::Ok;
}

}  // namespace KvMetaData
