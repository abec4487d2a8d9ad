// Reads a WTV recording: its attributes, its last time, the descriptions of its streams and their data chunks.
#pragma once

#include <functional>
#include <string_view>

#include "KvMetaData/Types.h"
#include "containers/wtv/WtvDirectory.h"

namespace KvMetaData {

enum class WtvStreamKind { Other, Audio, Video };

struct WtvStreamRecord {
    WtvStreamKind kind = WtvStreamKind::Other;
    /// The stream word of its data chunks.
    uint32_t id = 0;
    /// All three are empty for a stream without a format.
    ByteVector formatData;
    GUID formatType;
    GUID subtype;
};

using WtvStreamInfo = WtvStreamRecord;

struct WtvCallbacks {
    /// Must outlive the context.
    ByteSource& source;
    /// Gets the payloads of the selected streams, which are valid only during the call. May be empty.
    std::function<void(uint32_t streamWord, uint64_t chunkValue, Bytes payload)> onChunk;
};

/// One open recording; it belongs to one thread at a time.
struct WtvContext {
    WtvCallbacks callbacks;
    uint64_t fileSize = 0;
    uint32_t chunkStart = 0;
    /// Absent when it is damaged or not in the usual place.
    std::optional<WtvDirectory> directory;
    std::vector<WtvStreamRecord> streams;

    uint64_t position = 0;
    std::vector<uint32_t> selectedStreams;
    ByteVector payload;
};

/// Leaves the context at the first chunk, or empty on failure.
WtvStatus WtvOpen(std::optional<WtvContext>& context, WtvCallbacks callbacks);
void WtvClose(std::optional<WtvContext>& context);

/// The first attribute of exactly that name. Like a stream's description, it lives as long as the context.
WtvStatus WtvGetAttribute(const WtvContext& context, std::u16string_view name, const WtvAttribute*& attribute);
/// In 100-nanosecond units; 0 for an empty time index.
WtvStatus WtvGetLastTime(const WtvContext& context, uint64_t& time);
size_t WtvGetStreamCount(const WtvContext& context);
WtvStatus WtvGetStreamInfo(const WtvContext& context, size_t index, const WtvStreamInfo*& info);

/// Both replace the selection.
void WtvSelectStream(WtvContext& context, uint32_t streamWord);
void WtvSelectStreams(WtvContext& context, std::vector<uint32_t> streamWords);
void WtvRewind(WtvContext& context);
/// Moves past the next data chunk, and hands over its payload when its stream is selected.
WtvStatus WtvReadNextDataChunk(WtvContext& context);

}  // namespace KvMetaData
