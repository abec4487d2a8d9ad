// Which frames carry which properties, for both reading and writing.
#pragma once

#include "audio/id3/Frame.h"
#include "lib/TextProperty.h"

namespace KvMetaData::Id3 {

namespace Frames {
inline constexpr FrameId kDate{"TDAT", "TDA"};
inline constexpr FrameId kDiscNumber{"TPOS", "TPA"};
inline constexpr FrameId kGenre{"TCON", "TCO"};
inline constexpr FrameId kLength{"TLEN", "TLE"};
inline constexpr FrameId kRecordingTime{"TDRC", ""};
inline constexpr FrameId kTime{"TIME", "TIM"};
inline constexpr FrameId kTrackNumber{"TRCK", "TRK"};
inline constexpr FrameId kYear{"TYER", "TYE"};
}  // namespace Frames

/// The frames that hold a date: the year, day and time of the older versions, or the recording time of 2.4.
inline constexpr FrameId kDateParts[] = {Frames::kYear, Frames::kDate, Frames::kTime, Frames::kRecordingTime};

/// Numbers that may come with a total: "3/12".
inline constexpr FrameId kNumbersOfTotals[] = {Frames::kTrackNumber, Frames::kDiscNumber};

struct TextFrameRow {
    FrameId id;
    StringProperty property;
};

inline constexpr TextFrameRow kTextFrames[] = {
    {{"TALB", "TAL"}, Property::Album},          {{"TIT2", "TT2"}, Property::Title},
    {{"TIT3", "TT3"}, Property::SubTitle},       {{"TPE1", "TP1"}, Property::Creator},
    {Frames::kGenre, Property::Genre},           {{"TCOM", "TCM"}, Property::Composer},
    {Frames::kDiscNumber, Property::DiscNumber}, {{"TDRL", "TDR"}, Property::ReleaseDate},
    {{"TPE2", "TP2"}, Property::AlbumArtist},
};

struct UserTextRow {
    std::u16string_view description;
    TextProperty property;
};

inline constexpr UserTextRow kUserTexts[] = {
    {u"GN_ExtData", Property::GracenoteExtData},
    {u"replaygain_track_gain", {Property::ReplayGainTrackGain, GetDoublePropertyDecibelText}},
    {u"replaygain_track_peak", {Property::ReplayGainTrackPeak, GetDoublePropertyFixedText}},
    {u"replaygain_album_gain", {Property::ReplayGainAlbumGain, GetDoublePropertyDecibelText}},
    {u"replaygain_album_peak", {Property::ReplayGainAlbumPeak, GetDoublePropertyFixedText}},
};

/// The twin of TPE2, which it overrides.
inline constexpr UserTextRow kAlbumArtistUserText{u"ALBUM ARTIST", Property::AlbumArtist};

inline constexpr double kMillisecondsPerSecond = 1000;

inline constexpr std::u16string_view kCdDatabaseOwner = u"http://www.cddb.com/id3/taginfo1.html";
inline constexpr std::string_view kCollectionIdOwner = "WM/WMCollectionID";
inline constexpr std::string_view kXmpOwner = "XMP";

}  // namespace KvMetaData::Id3
