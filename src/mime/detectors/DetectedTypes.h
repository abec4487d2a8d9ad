// The MIME types that the content detectors answer for.
#pragma once

namespace KvMimeType::Type {

// These are `inline` arrays rather than plain literals because `DetectorOf` takes their addresses
// as template arguments, which a literal cannot be. Result lists point straight at them, and
// `Supports` compares their text exactly, case included.
inline constexpr char16_t Aac[] = u"audio/x-aac";
inline constexpr char16_t Ac3[] = u"audio/x-ac3";
inline constexpr char16_t Latm[] = u"audio/mp4a-latm";
inline constexpr char16_t Mp1[] = u"audio/mp1";
inline constexpr char16_t Mp2[] = u"audio/mp2";
inline constexpr char16_t Mp3[] = u"audio/mpeg";
inline constexpr char16_t OggAudio[] = u"audio/ogg";
inline constexpr char16_t SeamlessAudio[] = u"audio/x-vsla";
inline constexpr char16_t Wav[] = u"audio/wav";
inline constexpr char16_t Wma[] = u"audio/x-ms-wma";
inline constexpr char16_t Asf[] = u"video/x-ms-asf";
inline constexpr char16_t Dv[] = u"video/x-dv";
inline constexpr char16_t Dvr[] = u"video/x-ms-dvr";
inline constexpr char16_t H263[] = u"video/h263";
inline constexpr char16_t H264[] = u"video/h264";
// Also the answer for a file-type box whose major brand is neither 3GPP, 3GPP2 nor QuickTime.
inline constexpr char16_t Mp4[] = u"video/mp4";
// Stands for pack headers of both the MPEG-1 and the MPEG-2 form, except those with the HD DVD mux
// rate.
inline constexpr char16_t Mpeg[] = u"video/mpeg";
// Reported for PVA packets, not for MPEG-2 pack headers.
inline constexpr char16_t Mpeg2[] = u"video/mpeg2";
inline constexpr char16_t Mpeg4Visual[] = u"video/mp4v-es";
// Reported only when a sequence header opens the stream.
inline constexpr char16_t MpegVideo[] = u"video/mpv";
inline constexpr char16_t OggVideo[] = u"video/ogg";
// Reported for a PES header at the very start, or for a pack header with the HD DVD mux rate.
inline constexpr char16_t ProgramStream[] = u"video/mp2p";
inline constexpr char16_t QuickTime[] = u"video/quicktime";
inline constexpr char16_t Smv[] = u"video/x-smv";
inline constexpr char16_t ThreeGpp[] = u"video/3gpp";
inline constexpr char16_t ThreeGpp2[] = u"video/3gpp2";
// Transport packets of 192 bytes; the scan tries the plain 188 first at each sync byte.
inline constexpr char16_t TimedTransportStream[] = u"video/vnd.dlna.mpeg-tts";
inline constexpr char16_t TransportStream[] = u"video/mp2t";
inline constexpr char16_t Wmv[] = u"video/x-ms-wmv";
inline constexpr char16_t Bmp[] = u"image/bmp";
inline constexpr char16_t CameraRaw[] = u"image/raw";
inline constexpr char16_t Cursor[] = u"image/x-cur";
inline constexpr char16_t Emf[] = u"image/x-emf";
inline constexpr char16_t Heic[] = u"image/heic";
inline constexpr char16_t Icon[] = u"image/x-icon";
inline constexpr char16_t Jpeg[] = u"image/jpeg";
inline constexpr char16_t Pbm[] = u"image/x-portable-bitmap";
inline constexpr char16_t Pcx[] = u"image/pcx";
inline constexpr char16_t Pgm[] = u"image/x-portable-graymap";
inline constexpr char16_t Ppm[] = u"image/x-portable-pixmap";
inline constexpr char16_t Tga[] = u"image/x-tga";
inline constexpr char16_t Tiff[] = u"image/tiff";
inline constexpr char16_t Wmf[] = u"image/x-wmf";

}  // namespace KvMimeType::Type
