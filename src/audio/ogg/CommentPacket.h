// Between the comment packet of a Vorbis or Theora stream and properties: tags, pictures and XMP.
#pragma once

#include "KvMetaData/Handler.h"
#include "audio/vorbis/CommentList.h"
#include "lib/Properties.h"

namespace KvMetaData {

/// Packets begin with "vorbis" or "theora" here; the type byte and the framing byte are the container's.
/// Without either signature the list is empty and incomplete.
VorbisCommentList ParseCommentPacket(Bytes packet);

/// Fails for a damaged packet or bad XMP, and what was stored until then stays. A bad picture is skipped.
/// `handler` tells the type of bare images.
HRESULT ReadCommentPacket(const VorbisCommentList& list, const Properties& target, IMetaDataHandler* handler,
                          bool ignoreCoverArt);

/// The Vorbis packet that says what `source` says and keeps all of the old one that reading does not report.
/// Nothing when the old one is damaged or its XMP cannot be updated.
std::optional<ByteVector> RebuildCommentPacket(const VorbisCommentList& old, const Properties& source,
                                               IMetaDataHandler* handler, bool ignoreCoverArt);

}  // namespace KvMetaData
