// The Ogg demultiplexer: finds pages, joins their packets and hands them to the handlers of their streams.
#pragma once

#include <functional>

#include "streams/ogg/Input.h"
#include "streams/ogg/Page.h"
#include "streams/ogg/StreamInfo.h"

namespace KvMetaData {

inline constexpr int kOggOk = 0;
inline constexpr int kOggFailed = -1;
/// Of streams, of handlers and of unfinished packets alike.
inline constexpr size_t kOggMaxStreams = 16;
/// A page must begin within this many bytes to be found.
inline constexpr uint64_t kOggResyncLimit = 66048;
/// So many bytes always hold the start of a page.
inline constexpr uint64_t kOggWindowSize = 64 * KiB;

/// In the first byte of an OGM data packet.
inline constexpr uint8_t kOgmSyncPointFlag = 0x08;
inline constexpr uint8_t kOggHeaderPacketType = 0x01;
inline constexpr uint8_t kOggCommentPacketType = 0x03;

enum class OggPacketType { Header = 1, Data = 2, Comment = 3, SyncPoint = 4 };

struct OggPacket {
    OggPacketType type = OggPacketType::Data;
    Bytes data;  // good only during the callback
    uint32_t ogmLength = 0;
    uint32_t serial = 0;
    int64_t granule = 0;
    bool granuleValid = false;  // otherwise it is that of a later packet
    bool lastPage = false;
};

using OggPacketCallback = std::function<void(const OggPacket& packet)>;

struct OggStreamHandler {
    uint32_t serial;
    bool parseOgmPackets;
    OggPacketCallback callback;
};

/// The start of a packet that goes on on a later page.
struct OggPacketBuffer {
    uint32_t serial;
    uint32_t sequence;  // of the page that last added to it
    ByteVector data;
};

struct OggDemuxContext {
    OggInput& input;
    uint64_t position = 0;  // where reading goes on; the user may move it
    std::vector<OggPacketBuffer> unfinished;
    std::vector<OggStreamHandler> handlers;

    std::vector<OggStreamInfo> streams;  // from the scan, in the order of their first packets
    uint64_t endPosition = 0;

    size_t streamCount = 0;  // this and the next two are recorded by the duration query only
    int64_t duration = 0;
    bool hasVideo = false;

    /// Among the streams that the duration query has recorded.
    const OggStreamInfo* FindTimedStream(uint32_t serial) const;
};

/// `input` must outlive the context.
inline OggDemuxContext OggCreate(OggInput& input) {
    return {.input = input};
}

/// Ignored when the table is full. Several handlers may name one stream.
void OggAddStreamHandler(OggDemuxContext& context, OggPacketCallback callback, uint32_t serial, bool parseOgmPackets);
/// Gives the packets of the next page to their handlers. Fails at the end of the input.
int OggProcessNextPage(OggDemuxContext& context);

/// Finds the next page and reads its header. Returns the number of its pieces, or fails.
int OggReadPage(OggDemuxContext& context, OggPageInfo& page, uint64_t searchLimit = kOggResyncLimit);
/// Either of these goes on behind the page.
void OggReadPageBody(OggDemuxContext& context, OggPageInfo& page);
void OggSkipPageBody(OggDemuxContext& context, const OggPageInfo& page);

/// `index` counts the packets that end on the page.
using OggPacketFunction = void (*)(OggDemuxContext& context, Bytes packet, const OggPageInfo& page, size_t index);

/// Reads the page's body and calls `deliver` for each packet that ends there and has lost nothing.
int OggDeliverPagePackets(OggDemuxContext& context, OggPageInfo& page, OggPacketFunction deliver);
void OggDispatchPacket(OggDemuxContext& context, Bytes packet, const OggPageInfo& page, size_t index);
/// Fills in the type, the data and the OGM length.
OggPacket OggParsePacket(Bytes packet, bool parseOgmPackets);

}  // namespace KvMetaData
