// The metadata blocks between the "fLaC" marker and the audio frames.
#pragma once

#include "base/ByteWriter.h"
#include "lib/Stream.h"

namespace KvMetaData {

inline constexpr size_t kFlacBlockHeaderSize = 4;

/// Holds whatever type a block has, so also values without a name.
enum class FlacBlockType : uint8_t { StreamInfo = 0, Padding = 1, VorbisComment = 4, Picture = 6, Invalid = 127 };

struct FlacBlockHeader {
    bool last;
    FlacBlockType type;
    uint32_t length;
};

struct FlacStreamInfo {
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitsPerSample;
    uint64_t totalSamples;  // 0 when unknown

    double Seconds() const { return double(totalSamples) / sampleRate; }
};

std::optional<FlacBlockHeader> ParseFlacBlockHeader(Bytes bytes);
std::optional<FlacStreamInfo> ParseFlacStreamInfo(Bytes body);

/// Walks the blocks of a stream, reading only the bodies that are asked for.
class FlacBlockReader {
public:
    explicit FlacBlockReader(CStream& stream) : m_stream(stream) {}

    /// Passes over ID3v2 tags and the marker, and stands on the STREAMINFO block, which must come first.
    std::optional<FlacStreamInfo> Open();
    /// False behind the last block, and for a block that is invalid or does not end within the stream.
    bool Next();
    /// Whether the walk has come to the last block.
    bool IsComplete() const { return m_header.last; }

    FlacBlockType Type() const { return m_header.type; }
    std::optional<ReadBuffer> ReadFlacBlockData();

    /// Of the first block and of the current one.
    uint64_t Start() const { return m_start; }
    uint64_t End() const { return m_end; }
    uint64_t BytesBehind() const { return m_size - m_end; }

private:
    bool Enter(Bytes header);

    CStream& m_stream;
    FlacBlockHeader m_header{};
    uint64_t m_size = 0;
    uint64_t m_start = 0;
    uint64_t m_end = 0;
};

/// Collects blocks and flags the last one.
class FlacBlockWriter {
public:
    /// False for a body that is too long for its length field.
    bool AppendFlacBlock(FlacBlockType type, Bytes body);
    /// Adds a padding block that makes the area `size` bytes long, if there is room for one with a body.
    bool PadTo(uint64_t size);
    /// There must be a block.
    ByteVector Finish();

private:
    bool WriteFlacBlockHeader(FlacBlockType type, uint64_t length);

    ByteWriter m_out;
    size_t m_lastHeader = 0;
};

}  // namespace KvMetaData
