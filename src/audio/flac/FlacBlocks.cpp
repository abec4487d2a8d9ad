/*
 * Parses the metadata blocks of a FLAC stream one at a time and builds a new run of them. The
 * reader keeps the end of the current block, which is also where the next header starts, so `Open`
 * must succeed before `Next`, and bodies are found by counting back from that end. The writer
 * remembers where its latest header begins, because only `Finish` knows which block is last.
 */
#include "audio/flac/FlacBlocks.h"

#include "base/BitReader.h"
#include "base/ByteReader.h"
#include "streams/audio/TagBounds.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kMarker = "fLaC";
constexpr uint8_t kLastBlockFlag = 0x80;
constexpr uint32_t kMaxBlockLength = 0xFFFFFF;
constexpr size_t kStreamInfoSize = 34;
constexpr uint32_t kLeastAudioBlockSize = 16;
constexpr uint32_t kMaxSampleRate = 655350;

}  // namespace

std::optional<FlacBlockHeader> ParseFlacBlockHeader(Bytes bytes) {
    BitReader in(bytes);
    // Initialisers run in order, so the fields must stay in the order of the bits. The bytes 84 00
    // 00 28 in hex are the header of a last block, a comment block of 40 bytes.
    const FlacBlockHeader header{.last = in.Flag(), .type = FlacBlockType(in.Read(7)), .length = in.Read(24)};
    if (!in.Ok() || header.type == FlacBlockType::Invalid) return std::nullopt;
    return header;
}

std::optional<FlacStreamInfo> ParseFlacStreamInfo(Bytes body) {
    BitReader in(body);
    const uint32_t minBlockSize = in.Read(16);
    const uint32_t maxBlockSize = in.Read(16);
    const uint32_t minFrameSize = in.Read(24);
    const uint32_t maxFrameSize = in.Read(24);
    // Channels and bits are stored less one: 1 means stereo, 15 means 16 bits.
    const FlacStreamInfo info{.sampleRate = in.Read(20),
                              .channels = in.Read(3) + 1,
                              .bitsPerSample = in.Read(5) + 1,
                              .totalSamples = in.Read64(36)};
    if (body.size() != kStreamInfoSize || minBlockSize < kLeastAudioBlockSize || maxBlockSize < minBlockSize ||
        maxFrameSize < minFrameSize || info.sampleRate == 0 || info.sampleRate > kMaxSampleRate) {
        return std::nullopt;
    }
    return info;
}

std::optional<FlacStreamInfo> FlacBlockReader::Open() {
    constexpr size_t kHeadSize = kMarker.size() + kFlacBlockHeaderSize + kStreamInfoSize;
    m_size = uint64_t(std::max<int64_t>(m_stream.GetSize(), 0));
    uint64_t position = 0;
    auto head = m_stream.ReadAt<kHeadSize>(position);
    while (const auto tagSize = Id3v2BytesBehindHeader(head)) {
        // Several tags may follow one another. A first one with 200 bytes behind its 10-byte
        // header moves the next read to 210.
        position += kId3v2HeaderSize + *tagSize;
        head = m_stream.ReadAt<kHeadSize>(position);
    }

    ByteReader in(head);
    // Set before `Enter` runs, which moves `m_end` on.
    m_start = m_end = position + kMarker.size();
    if (!in.Accept(kMarker) || !Enter(in.Take(kFlacBlockHeaderSize)) || Type() != FlacBlockType::StreamInfo) {
        return std::nullopt;
    }
    return ParseFlacStreamInfo(in.Take(m_header.length));
}

bool FlacBlockReader::Next() {
    return !m_header.last && Enter(m_stream.ReadAt<kFlacBlockHeaderSize>(m_end));
}

bool FlacBlockReader::Enter(Bytes headerBytes) {
    const auto header = ParseFlacBlockHeader(headerBytes);
    // A refused block leaves `m_header` and `m_end` as they were, so after `Next` fails
    // `IsComplete` still tells a finished walk from a broken one.
    if (!header || !Fits(m_end, kFlacBlockHeaderSize + header->length, m_size)) return false;
    m_header = *header;
    m_end += kFlacBlockHeaderSize + header->length;
    return true;
}

std::optional<ReadBuffer> FlacBlockReader::ReadFlacBlockData() {
    ReadBuffer body(m_header.length);
    if (!m_stream.ReadExactAt(m_end - body.size(), body)) return std::nullopt;
    return body;
}

bool FlacBlockWriter::AppendFlacBlock(FlacBlockType type, Bytes body) {
    if (!WriteFlacBlockHeader(type, body.size())) return false;
    m_out.Put(body);
    return true;
}

bool FlacBlockWriter::PadTo(uint64_t size) {
    // Adding on the left avoids wrapping below zero. With 100 of 150 bytes used, 46 zeros follow
    // the header; with 146 used nothing is added and the area stays 4 bytes short.
    if (m_out.Size() + kFlacBlockHeaderSize >= size) return true;
    const uint64_t length = size - m_out.Size() - kFlacBlockHeaderSize;
    if (!WriteFlacBlockHeader(FlacBlockType::Padding, length)) return false;
    m_out.Zeros(length);
    return true;
}

ByteVector FlacBlockWriter::Finish() {
    ByteVector area = m_out.Take();
    area[m_lastHeader] |= kLastBlockFlag;
    return area;
}

bool FlacBlockWriter::WriteFlacBlockHeader(FlacBlockType type, uint64_t length) {
    if (length > kMaxBlockLength) return false;
    m_lastHeader = m_out.Size();
    m_out.U8(uint8_t(type)).U24Be(length);
    return true;
}

}  // namespace KvMetaData
