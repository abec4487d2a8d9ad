/*
 * Recovers a metadata block that is spread over null packets near the end of a transport stream.
 * FindRecordingMetadata yields the location from the first such packet it meets,
 * CollectMetadataPackets uses that location to join the pieces, and Decode inflates the joined
 * bytes and splits them into two parts. Both walks share a cursor that finds packets by their sync
 * bytes and regains its place after foreign data.
 */
#include "containers/recording/MetadataBlock.h"

#include "base/ByteReader.h"
#include "containers/StreamSource.h"
#include "containers/recording/Buffer.h"
#include "foundation/Zlib.h"

namespace KvMetaData {
namespace {

constexpr std::string_view RecordingMetadataTag = "\x23\xB5\x93\x59\x63\xFB\x7D\x41\xAD\x96\xD5\x39\x08\x79\xD1\xA7";
constexpr size_t kPacketSize = 188;
constexpr uint8_t kSyncByte = 0x47;
constexpr uint64_t kSearchedTail = 512 * KiB;
constexpr uint64_t kLongestTail = 1024 * MiB;
constexpr uint32_t kBlockSize = 64 * KiB;
constexpr size_t kHighestCompression = 1032;  // that deflate can reach
constexpr size_t kLongestContents = 4 * MiB;

/// Walks the transport packets in the tail of a stream, stepping over whatever lies between them.
class TsPacketCursor {
public:
    TsPacketCursor(IStream* stream, uint64_t tail)
        : m_source(stream, kBlockSize), m_end(m_source.Size().value_or(0)), m_position(m_end - std::min(m_end, tail)) {}

    /// Empty at the end; valid until the next call.
    Bytes NextPacket() {
        while (m_end - m_position >= kPacketSize) {
            // A packet counts when the next one, or the end, follows it.
            const MutableBytes ahead(m_buffer.data(), std::min(m_buffer.size(), m_end - m_position));
            // A failed read ends the walk just as the end of the stream does.
            if (!m_source.ReadAt(m_position, ahead)) break;
            if (ahead.front() == kSyncByte && (ahead.size() == kPacketSize || ahead.back() == kSyncByte)) {
                m_position += kPacketSize;
                return ahead.first(kPacketSize);
            }
            Resync(ahead);
        }
        return {};
    }

private:
    // Moves past a leading run of sync bytes and on to the next one, or past the whole buffer when
    // there is none. It advances by at least one byte each time, so the walk cannot stall.
    void Resync(Bytes ahead) {
        const auto behindRun = std::ranges::find_if(ahead, [](uint8_t byte) { return byte != kSyncByte; });
        m_position += uint64_t(std::find(behindRun, ahead.end(), kSyncByte) - ahead.begin());
    }

    // The constructor computes each of the next three members from the one before, so their order
    // must stay.
    StreamSource m_source;
    uint64_t m_end;
    uint64_t m_position;
    // One byte more than a packet, to see the sync byte of the next one.
    std::array<uint8_t, kPacketSize + 1> m_buffer;
};

struct MetadataPacket {
    uint32_t sequenceNumber;
    RecordingMetadataLocation location;
    Bytes data;
};

std::optional<MetadataPacket> ParseMetadataPacket(Bytes packet) {
    // The error indicator, the PID and the adaptation-field control: none, the null packets', payload only.
    constexpr uint32_t kTestedBits = 0x009FFF30;
    constexpr uint32_t kWantedBits = 0x001FFF10;
    ByteReader in(packet);
    if ((in.U32Be() & kTestedBits) != kWantedBits || !in.Accept(RecordingMetadataTag)) return std::nullopt;
    // The fields are read in the order in which they are written here, so that order must match
    // the packet. The count is stored less one: 0 means a single packet, and widening first keeps
    // the highest value from wrapping.
    return MetadataPacket{
        .sequenceNumber = in.U32Be(),
        .location = {.packetCount = uint64_t(in.U32Be()) + 1, .blockSize = in.U32Be(), .spacing = in.U32Be()},
        .data = in.Rest(),
    };
}

/// Nearly all transport streams have no block, and are spared the walk.
bool TailHoldsTag(CStream& stream) {
    const int64_t size = stream.GetSize();
    if (size <= 0) return false;
    ByteVector buffer(kBlockSize + RecordingMetadataTag.size());  // blocks overlap by one tag
    for (uint64_t at = uint64_t(size) - std::min(uint64_t(size), kSearchedTail); at < uint64_t(size);
         at += kBlockSize) {
        if (!stream.SeekTo(at)) break;
        if (AsText(stream.ReadInto(buffer)).find(RecordingMetadataTag) != std::string_view::npos) return true;
    }
    return false;
}

// How far before the end the walk has to start. A single packet is expected to be the last of the
// file. Otherwise twice the stated spacing is allowed for: 11 packets with a spacing of 100 give
// 10 * 200 * 188 = 376000 bytes.
uint64_t TailOf(const RecordingMetadataLocation& location) {
    if (location.packetCount == 1) return kPacketSize;
    if (location.spacing == 0) return kLongestTail;
    return std::min(MulDiv(location.packetCount - 1, uint64_t(location.spacing) * 2 * kPacketSize, 1), kLongestTail);
}

}  // namespace

std::optional<RecordingMetadataLocation> FindRecordingMetadata(CStream& stream) {
    if (!TailHoldsTag(stream)) return std::nullopt;
    TsPacketCursor cursor(stream.Get(), kSearchedTail);
    for (Bytes bytes; !(bytes = cursor.NextPacket()).empty();) {
        const auto packet = ParseMetadataPacket(bytes);
        // The first metadata packet decides, whatever its sequence number; a block size of 0
        // counts as no block.
        if (packet) return packet->location.blockSize > 0 ? std::optional(packet->location) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<ByteVector> CollectMetadataPackets(CStream& stream, const RecordingMetadataLocation& location) {
    ByteVector block;
    uint64_t taken = 0;
    TsPacketCursor cursor(stream.Get(), TailOf(location));
    for (Bytes bytes; !(bytes = cursor.NextPacket()).empty();) {
        const auto packet = ParseMetadataPacket(bytes);
        if (!packet) continue;
        // The numbers must run 0, 1, 2 without a gap or a repeat, so a walk that starts in the
        // middle of a block yields nothing.
        if (packet->sequenceNumber != taken++) return std::nullopt;
        // Cuts off the filler in the last packet. Each packet has room for 152 bytes, so a block
        // of 200 takes 152 and then 48.
        Append(block, Slice(packet->data, 0, location.blockSize - block.size()));
    }
    if (taken != location.packetCount || block.size() < location.blockSize) return std::nullopt;
    return block;
}

std::optional<RecordingMetadataBlock> RecordingMetadataBlock::Decode(Bytes bytes) {
    ByteReader in(bytes);
    const uint32_t compressedSize = in.U32Le();
    const uint32_t size = in.U32Le();
    // Refuses a size that the input could not inflate to, before any memory is spent on it: 100
    // remaining bytes allow for at most 103200.
    if (compressedSize == 0 || size == 0 || size > in.Remaining() * kHighestCompression) return std::nullopt;
    const auto contents = Inflate(in.Rest(), std::min<size_t>(size, kLongestContents));
    if (!contents) return std::nullopt;

    CBufferT<64 * KiB> queue;
    queue.Append(*contents);
    // Each part is a little-endian length followed by that many bytes. A length beyond the end
    // takes what is left, as Consume stops there.
    const auto takePart = [&queue] { return queue.Consume(LoadLe<uint32_t>(queue.Consume(sizeof(uint32_t)))); };
    // The braces fix the order of the two calls, so the XML is taken from the queue first.
    return RecordingMetadataBlock{.xml = takePart(), .secondPart = takePart()};
}

}  // namespace KvMetaData
