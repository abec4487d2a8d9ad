// Which frames carry which properties, for both reading and writing.
#pragma once

#include "KvMetaData/Properties.h"
#include "audio/id3/Frame.h"

namespace KvMetaData::Id3 {

namespace Frames {
inline constexpr FrameId kGenre{"TCON", "TCO"};
inline constexpr FrameId kLength{"TLEN", "TLE"};
inline constexpr FrameId kRecordingTime{"TDRC", ""};
inline constexpr FrameId kTrackNumber{"TRCK", "TRK"};
inline constexpr FrameId kYear{"TYER", "TYE"};
}  // namespace Frames

struct TextFrameRow {
    FrameId id;
    StringProperty property;
};

inline constexpr TextFrameRow kTextFrames[] = {
    {{"TALB", "TAL"}, Property::Album},       {{"TIT2", "TT2"}, Property::Title},
    {{"TIT3", "TT3"}, Property::SubTitle},    {{"TPE1", "TP1"}, Property::Creator},
    {Frames::kGenre, Property::Genre},        {{"TCOM", "TCM"}, Property::Composer},
    {{"TPOS", "TPA"}, Property::DiscNumber},  {{"TDRL", "TDR"}, Property::ReleaseDate},
    {{"TPE2", "TP2"}, Property::AlbumArtist},
};

/// A ReplayGain value, held in a user text frame.
struct ReplayGainRow {
    std::u16string_view description;
    DoubleProperty property;
    bool decibels;
};

inline constexpr ReplayGainRow kReplayGainFrames[] = {
    {u"replaygain_track_gain", Property::ReplayGainTrackGain, true},
    {u"replaygain_track_peak", Property::ReplayGainTrackPeak, false},
    {u"replaygain_album_gain", Property::ReplayGainAlbumGain, true},
    {u"replaygain_album_peak", Property::ReplayGainAlbumPeak, false},
};

inline constexpr std::u16string_view kExtDataDescription = u"GN_ExtData";
inline constexpr std::u16string_view kAlbumArtistDescription = u"ALBUM ARTIST";

inline constexpr std::u16string_view kCdDatabaseOwner = u"http://www.cddb.com/id3/taginfo1.html";
inline constexpr std::string_view kCollectionIdOwner = "WM/WMCollectionID";
inline constexpr std::string_view kXmpOwner = "XMP";

}  // namespace KvMetaData::Id3
