// Collects the first bytes of every video and audio stream of a multiplex, and counts all that go by.
#pragma once

#include <deque>
#include <optional>

#include "streams/mpeg/Parser.h"

namespace KvMetaData::Mpeg {

struct MpegStreamSlot {
    StreamKey key = 0;
    size_t limit = 0;       // so many bytes describe the stream
    size_t headerSize = 0;  // of the LPCM header, which stays in front of each unit
    ByteVector collected;
    uint64_t bytesFed = 0;
    uint64_t payloadBytes = 0;
    // On the program's time line, which may lie before its start: the earliest and the latest time stamp, and the
    // bytes fed before the first and before the last unit that carried one.
    std::optional<int64_t> earliestTime;
    int64_t latestTime = 0;
    uint64_t bytesBeforeFirstTime = 0;
    uint64_t bytesBeforeLastTime = 0;

    /// From the stream's own first time stamp to its last; not from the program's clock, which the multiplexer starts
    /// ahead of the media.
    uint64_t TimeSpan() const { return earliestTime ? uint64_t(latestTime - *earliestTime) : 0; }
    /// The bytes that took that time.
    uint64_t TimedBytes() const { return bytesBeforeLastTime - bytesBeforeFirstTime; }
};

/// The streams of all programs, in order.
std::vector<MpegStreamInfo> ListMpegStreams(const MpegParserContext& parser);

/// Its handlers are in the parser for as long as it lives.
class MpegStreamSlots {
public:
    explicit MpegStreamSlots(MpegParserContext& parser) : m_parser(parser) {}
    MpegStreamSlots(const MpegStreamSlots&) = delete;
    MpegStreamSlots& operator=(const MpegStreamSlots&) = delete;
    ~MpegStreamSlots();

    MpegResult RegisterMpegStreamSlots(std::span<const MpegStreamInfo> streams);
    /// With `thorough` it reads on to the end, for the counts. A read error ends it like the end of the data.
    void ReadMpegUntilSlotsFilled(bool thorough);

    /// Null for a stream without a slot.
    const MpegStreamSlot* Find(StreamKey key) const;

private:
    MpegResult OnMpegSlotPayload(Bytes data, const MpegPayloadUnit& unit, MpegStreamSlot& slot);
    void MakeRoom(MpegStreamSlot& slot, size_t more) const;
    bool AreMpegSlotsFilled() const;

    MpegParserContext& m_parser;
    std::deque<MpegStreamSlot> m_slots;
    std::vector<MpegHandlerId> m_handlers;
    uint64_t m_totalBytes = 0;
};

}  // namespace KvMetaData::Mpeg
