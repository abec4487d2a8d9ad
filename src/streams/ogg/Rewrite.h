// Replaces the Vorbis comment packet of an Ogg file: in a copy, or as a plan of the fewest changes to the file itself.
#pragma once

#include "streams/ogg/Demux.h"

namespace KvMetaData {

/// Puts the type byte and the framing byte around `content`, which runs from "vorbis" to the last comment.
/// Empty for no content.
ByteVector OggBuildCommentPacket(Bytes content);
/// The first line is the vendor, and each one up to an empty line a comment; a line is cut at 1024 characters.
/// Empty without a vendor, and when the packet would exceed 15 KiB.
ByteVector OggBuildCommentPacket(std::string_view text);

/// Gets one page at a time, or bytes that stood between pages.
using OggPageSink = std::function<void(Bytes bytes)>;

/// Copies the input from the context's position on, with `packet` for the first Vorbis comment packet. What is no
/// whole page is copied as it is. Fails for an empty packet, a read error or an old packet that breaks off.
int OggRewriteComments(OggDemuxContext& context, Bytes packet, const OggPageSink& sink);

/// Bytes to put in place of others in the input.
struct OggReplacement {
    uint64_t offset = 0;
    uint64_t oldSize = 0;
    ByteVector bytes;
};

/// The new sequence number and CRC of a page.
struct OggStamp {
    uint64_t offset;  // once the replacement is made
    std::array<uint8_t, kOggStampSize> bytes;
};

struct OggCommentEdit {
    OggReplacement pages;
    std::vector<OggStamp> stamps;  // none when the number of pages stays the same
};

/// What `OggRewriteComments` would change for that stream. Nothing where it would fail or find no comment packet.
std::optional<OggCommentEdit> OggPlanCommentEdit(OggDemuxContext& context, uint32_t serial, Bytes packet);

/// One page to stand for the one that holds the comment packet; nothing unless both packets fit on one page.
std::optional<OggReplacement> OggBuildCommentPage(OggDemuxContext& context, Bytes packet);

}  // namespace KvMetaData
