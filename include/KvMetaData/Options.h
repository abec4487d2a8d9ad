// The names of the handler's options. An option is on when its string value is exactly "on".
#pragma once

namespace KvMetaData::Option {

inline constexpr char16_t On[] = u"on";
inline constexpr char16_t Off[] = u"off";

/// Reads less, at the price of rougher or missing durations and bit rates. Beats `ThoroughExtraction`.
inline constexpr char16_t FastExtraction[] = u"MDExtOpt.FastExtraction";
/// Scans whole files for exact durations and bit rates.
inline constexpr char16_t ThoroughExtraction[] = u"MDExtOpt.ThoroughExtraction";
/// Switches the options to fast extraction, for good, once a request names no duration, bit rate or frame rate.
inline constexpr char16_t OptimalExtraction[] = u"MDExtOpt.OptimalExtraction";
/// Trusts the file's extension before its content. Implies `FastExtraction`.
inline constexpr char16_t FromExtension[] = u"MDExtOpt.FromExtension";
/// Lets a write create an ".xmp" file beside the media file.
inline constexpr char16_t CreateXMPSideCar[] = u"MDExtOpt.CreateXMPSideCar";
/// Ignores the unsynchronisation flag of ID3v2 tags when reading them.
inline constexpr char16_t DisableID3v2UnsyncOnExtract[] = u"MDExtOpt.DisableID3v2Unsync";
/// Writes ID3v2 tags without unsynchronisation.
inline constexpr char16_t DisableID3v2UnsyncOnWrite[] = u"MDWrtOpt.DisableID3v2Unsync";
/// Neither read nor change cover art, Exif thumbnails or chapter images.
inline constexpr char16_t IgnoreCoverArt[] = u"MDExtWrtOpt.IgnoreCoverArt";
inline constexpr char16_t IgnoreThumbnails[] = u"MDExtWrtOpt.IgnoreThumbnails";
inline constexpr char16_t IgnoreChapterImages[] = u"MDExtWrtOpt.IgnoreChapterImages";
/// Stores MP4 cover art in the maker tag box as well.
inline constexpr char16_t WriteVXCoverArt[] = u"MDWrtOpt.WriteVXCoverArt";

}  // namespace KvMetaData::Option
