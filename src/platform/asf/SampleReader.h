// Finds the sizes and times of a stream's samples in the headers of the data packets; nothing is put together.
#pragma once

#include <chrono>

#include "platform/asf/Header.h"

namespace KvMetaData::Asf {

inline constexpr GUID WM_SampleExtensionGUID_PixelAspectRatio = "1B1EE554-F9EA-4BC8-821A-376B74E4C4B8"_guid;

/// One media object, however many payloads carry it.
struct Sample {
    uint32_t length = 0;
    int64_t time = 0;  // in ticks, without the preroll
    Bytes extensions;  // valid until the next sample is asked for
};

class SampleReader {
public:
    using Clock = std::chrono::steady_clock;

    /// From the first packet on. The three arguments must outlive the reader.
    SampleReader(IStream& stream, const Header& header, const StreamConfig& config);

    /// Nothing at the end of the data, at a short or malformed packet, or when more must be read after the deadline.
    std::optional<Sample> GetNextSample(Clock::time_point deadline = Clock::time_point::max());
    /// One of the payload extensions that the stream declares; empty when the sample lacks it.
    Bytes GetProperty(const Sample& sample, const GUID& id) const;

private:
    bool ReadBlock();
    bool ParsePacket(Bytes packet);
    void AddPayload(uint32_t offsetOrTime, Bytes replicated, Bytes data);
    int64_t TimeOf(int64_t presentationTime) const;

    IStream& m_stream;
    const FileProperties& m_file;
    const StreamConfig& m_config;
    uint64_t m_position = 0;
    uint64_t m_end = 0;

    ByteVector m_block;
    Bytes m_packets;                // those of the block that are not parsed yet
    std::vector<Sample> m_samples;  // of the packet parsed last
    size_t m_nextSample = 0;
};

}  // namespace KvMetaData::Asf
