// The frames of one ID3v2 version in the form of another: their ids, dates and pictures.
#pragma once

#include <list>
#include <optional>

#include "audio/id3/FrameList.h"

namespace KvMetaData::Id3 {

/// Copies of the frames of another tag as frames of the tag `into`, in their order. A frame with a counterpart in
/// that version becomes it (a 2.4 recording time becomes the year, date and time of the older versions, and back),
/// and one without is kept as it is where the version has room for it. Nothing when a frame finds no place: version
/// 2.2 has ids of its own, and lacks many frames and all frame flags.
std::optional<std::list<ID3v2Frame>> ConvertFrames(const ID3v2FrameList& frames, ID3v2TagState& into);

}  // namespace KvMetaData::Id3
