// Between Vorbis comments and properties: the mapped keys and the XMP packet. Pictures are PictureBlock.h's.
#pragma once

#include "audio/vorbis/CommentList.h"
#include "lib/Properties.h"

namespace KvMetaData {

/// The two differ in the order in which the album artist's keys are added, and in that FLAC takes a comment without
/// "=" as its own value.
enum class VorbisDialect { Flac, Ogg };

using VorbisComments = std::span<const std::string_view>;

/// Stores the values of the mapped keys. Of several comments for one property the last one wins.
void ReadVorbisTags(VorbisComments comments, VorbisDialect dialect, const Properties& target);

/// The value of the last "XMP" comment; empty without one.
Bytes FindVorbisXmpPacket(VorbisComments comments, VorbisDialect dialect);

/// The comments that say what `source` says, without any "XMP" comment. Those with other keys, and those of a
/// property whose value has not changed, stay byte for byte.
std::vector<std::string> UpdateVorbisTags(VorbisComments old, VorbisDialect dialect, const Properties& source);

/// Brings the packet of the `old` comments up to date with what no comment has handled, and with what the comments held
/// before and hold now; so call it last. Appends it unless it is empty.
bool AppendVorbisXmpComment(std::vector<std::string>& comments, VorbisComments old, VorbisDialect dialect,
                            const Properties& source);

}  // namespace KvMetaData
