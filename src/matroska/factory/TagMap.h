// Ties the library's properties to Matroska's SimpleTags, for reading and for writing.
#pragma once

#include <string>
#include <string_view>

#include "lib/Properties.h"
#include "matroska/TagEditor.h"

namespace KvMetaData::Matroska {

enum class TagValueKind { String, BinaryFloat };
enum class RateTags { BitRate, BitRateAndFrameRate };

/// The value of the last global SimpleTag of that name and level; empty when there is none.
std::string FindMatroskaGlobalTagValue(const std::vector<MkvTags>& list, std::string_view name,
                                       uint32_t targetTypeValue, TagValueKind kind = TagValueKind::String);
/// The text of the first SimpleTag of that name for the track; empty when there is none.
std::string FindMatroskaTrackTagValue(const std::vector<MkvTags>& list, std::string_view name, uint32_t trackUid);
/// A little-endian single in decimal; empty for fewer than four bytes.
std::string MatroskaBinaryFloatText(Bytes bytes);

/// Publishes the statistics that muxers leave in a track's "BPS" and "FPS" tags.
void ApplyMatroskaTrackRateTags(const Properties& stream, const std::vector<MkvTags>& list, uint32_t trackUid,
                                RateTags wanted);

/// Publishes the global tags and the XMP packet, and gives the result of reading that.
HRESULT ReadMatroskaTags(const Properties& file, const std::vector<MkvTags>& list);
/// Whether a write would take a tag for removed that an extraction of the file has never shown to the host. With
/// `unreadable`, whether that is because no extraction can read the file.
bool WouldLoseUnreadTags(const CMatroskaTagEditor& editor, iFile& file, const Properties& source,
                         bool* unreadable = nullptr);
/// Makes the editor's tags say what `source` does. S_FALSE when the XMP packet stays as it is.
HRESULT UpdateMatroskaTags(CMatroskaTagEditor& editor, const Properties& source);

}  // namespace KvMetaData::Matroska
