/*
 * Walks the data packets of a file and lists the samples of one stream by length, time and payload
 * extensions, without gathering their contents. GetNextSample hands out samples already found and
 * otherwise parses the next packet, reading a new block of packets when the last is used up. A
 * packet that cannot be parsed ends the reading for good. The packets are views of the block, so a
 * new block may be read only when none are left.
 */
#include "platform/asf/SampleReader.h"

#include "base/ByteReader.h"
#include "base/Numbers.h"
#include "platform/StreamBase.h"

namespace KvMetaData::Asf {
namespace {

constexpr uint64_t kBlockSize = 64 * KiB;

constexpr uint8_t kErrorCorrectionPresent = 0x80;
constexpr uint8_t kErrorCorrectionLengthType = 0x60;
constexpr uint8_t kErrorCorrectionLength = 0x0F;
constexpr uint8_t kMultiplePayloads = 0x01;
constexpr uint8_t kPayloadCount = 0x3F;
constexpr size_t kCompressedReplicatedSize = 1;
constexpr size_t kSizeAndTimeSize = 8;

// Where the two bits stand that give a field's width: in the packet's flags, its property flags and its payload flags.
constexpr int kSequenceShift = 1;
constexpr int kPaddingShift = 3;
constexpr int kPacketLengthShift = 5;
constexpr int kReplicatedSizeShift = 0;
constexpr int kOffsetShift = 2;
constexpr int kObjectNumberShift = 4;
constexpr int kPayloadLengthShift = 6;

/// A field whose width two bits of `flags` give.
uint32_t ReadField(ByteReader& in, uint8_t flags, int shift) {
    // The codes 1, 2 and 3 stand for 1, 2 and 4 bytes; with 0 the field is absent, takes no bytes
    // and reads as 0. Property flags of 0x5D thus give one byte for the replicated size, four for
    // the offset and one for the object number.
    switch (flags >> shift & 3) {
        case 1: return in.U8();
        case 2: return in.U16Le();
        case 3: return in.U32Le();
        default: return 0;
    }
}

struct Packet {
    bool hasMultiplePayloads = false;
    uint8_t propertyFlags = 0;
    Bytes payloads;  // without the padding
};

std::optional<Packet> ParsePacketHeader(Bytes bytes) {
    ByteReader in(bytes);
    uint8_t flags = in.U8();
    if (flags & kErrorCorrectionPresent) {
        // The low four bits are a byte count only when the length type is 0: 0x82 skips two bytes,
        // and the packet's flags come after them.
        if (flags & kErrorCorrectionLengthType) return std::nullopt;
        in.Skip(flags & kErrorCorrectionLength);
        flags = in.U8();
    }
    Packet packet{.hasMultiplePayloads = (flags & kMultiplePayloads) != 0, .propertyFlags = in.U8()};
    const uint32_t statedLength = ReadField(in, flags, kPacketLengthShift);
    // Not needed, but it must be read to reach the padding length behind it.
    ReadField(in, flags, kSequenceShift);
    const uint32_t padding = ReadField(in, flags, kPaddingShift);
    in.Skip(6);  // send time and duration

    // Without a stated length the packet fills its whole slot. In one of 3200 bytes, with 12 read
    // and 100 of padding, 3088 are left for payloads; the check below keeps that subtraction from
    // going under zero.
    const size_t length = statedLength != 0 ? statedLength : bytes.size();
    if (!in.Ok() || length > bytes.size() || !Fits(in.Position(), padding, length)) return std::nullopt;
    packet.payloads = in.Take(length - in.Position() - padding);
    return packet;
}

}  // namespace

SampleReader::SampleReader(IStream& stream, const Header& header, const StreamConfig& config)
    : m_stream(stream), m_file(header.file), m_config(config) {
    const uint64_t start = header.bytes.size();
    std::array<uint8_t, kDataPrefixSize> prefix;
    // Blocks are cut into packets of one size, and ReadBlock divides by it, so it must be fixed
    // and not 0.
    if (m_file.minPacketSize == 0 || m_file.minPacketSize != m_file.maxPacketSize) return;
    if (!ReadExactAt(stream, start, prefix)) return;
    const ObjectHeader data = ParseObjectHeader(prefix);
    if (data.id != ObjectId::Data) return;

    const bool knowsSize = !m_file.IsBroadcast() && data.size > kDataPrefixSize;
    m_position = start + kDataPrefixSize;
    // A size that is unknown or runs past the end of the file is replaced by the file's end.
    m_end = knowsSize && Fits(start, data.size, header.fileSize) ? start + data.size : header.fileSize;
}

std::optional<Sample> SampleReader::GetNextSample(Clock::time_point deadline) {
    // A loop, because a packet may hold nothing of this stream, or only later pieces of a sample
    // that has already been listed.
    while (m_nextSample == m_samples.size()) {
        m_samples.clear();
        m_nextSample = 0;
        // The deadline is checked only before a read; packets already in memory are still worked
        // through.
        if (m_packets.empty() && (Clock::now() >= deadline || !ReadBlock())) return std::nullopt;
        const Bytes packet = m_packets.first(m_file.minPacketSize);
        m_packets = m_packets.subspan(packet.size());
        if (!ParsePacket(packet)) {
            // Samples from the broken packet are dropped too. With the end moved to the current
            // position, later calls find nothing more to read.
            m_samples.clear();
            m_packets = {};
            m_end = m_position;
        }
    }
    return m_samples[m_nextSample++];
}

bool SampleReader::ReadBlock() {
    if (m_position >= m_end) return false;
    const uint64_t packetSize = m_file.minPacketSize;
    // Whole packets only: with 3200 bytes each, 20 of them make a block of 64,000. A packet above
    // 64 KiB is read by itself, and a last piece shorter than a packet counts as none.
    const uint64_t packets = std::min(m_end - m_position, std::max(kBlockSize, packetSize)) / packetSize;
    m_block.resize(packets * packetSize);
    if (packets == 0 || !ReadExactAt(m_stream, m_position, m_block)) return false;
    m_position += m_block.size();
    m_packets = m_block;
    return true;
}

bool SampleReader::ParsePacket(Bytes bytes) {
    const auto packet = ParsePacketHeader(bytes);
    if (!packet) return false;
    ByteReader in(packet->payloads);
    // A single payload has no flags byte and no length, so it counts as one and takes the rest.
    // Otherwise the low six bits are the count and the top two give the width of each length.
    const uint8_t payloadFlags = packet->hasMultiplePayloads ? in.U8() : 1;
    for (int left = payloadFlags & kPayloadCount; left > 0 && in.Ok(); --left) {
        const uint8_t number = in.U8() & kStreamNumberMask;
        ReadField(in, packet->propertyFlags, kObjectNumberShift);
        const uint32_t offsetOrTime = ReadField(in, packet->propertyFlags, kOffsetShift);
        const Bytes replicated = in.Take(ReadField(in, packet->propertyFlags, kReplicatedSizeShift));
        const Bytes data =
            packet->hasMultiplePayloads ? in.Take(ReadField(in, payloadFlags, kPayloadLengthShift)) : in.TakeRest();
        // Payloads of other streams are still read field by field, since the next one begins where
        // they end.
        if (number == m_config.number) AddPayload(offsetOrTime, replicated, data);
    }
    return in.Ok();
}

void SampleReader::AddPayload(uint32_t offsetOrTime, Bytes replicated, Bytes data) {
    // Only the piece at offset 0 adds a sample, with the length of the whole object. A frame of
    // 40,000 bytes spread over many payloads is listed once.
    if (replicated.size() >= kSizeAndTimeSize && offsetOrTime == 0) {
        m_samples.push_back({.length = LoadLe<uint32_t>(replicated),
                             .time = TimeOf(LoadLe<uint32_t>(replicated, 4)),
                             .extensions = replicated.subspan(kSizeAndTimeSize)});
    } else if (replicated.size() == kCompressedReplicatedSize) {
        // Whole small objects in a row; the one replicated byte is the time from each to the next.
        ByteReader in(data);
        // Here the offset field holds the first time: with 1000 and a step of 20, three objects
        // get 1000, 1020 and 1040.
        for (int64_t time = offsetOrTime; !in.AtEnd(); time += replicated[0]) {
            const Bytes object = in.Take(in.U8());
            if (in.Ok()) m_samples.push_back({.length = uint32_t(object.size()), .time = TimeOf(time)});
        }
    }
}

int64_t SampleReader::TimeOf(int64_t presentationTime) const {
    // A time of 5000 ms with a preroll of 3000 gives 20,000,000 ticks, and a time before the
    // preroll gives a negative result. Capping the preroll at 32 bits keeps the product within 64.
    return (presentationTime - Saturate<uint32_t>(m_file.preroll)) * int64_t(kTicksPerMillisecond);
}

Bytes SampleReader::GetProperty(const Sample& sample, const GUID& id) const {
    ByteReader in(sample.extensions);
    for (const PayloadExtension& extension : m_config.payloadExtensions) {
        // The values carry no id and follow the order of the stream's extensions, so each one
        // before the wanted one has to be taken. One of variable size has a 16-bit length in
        // front.
        const Bytes value = in.Take(extension.size == PayloadExtension::kVariableSize ? in.U16Le() : extension.size);
        if (extension.id == id) return value;
    }
    return {};
}

}  // namespace KvMetaData::Asf
