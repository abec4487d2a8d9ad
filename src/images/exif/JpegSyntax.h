// The markers and signatures of the JPEG segments that carry metadata.
#pragma once

#include "base/ByteWriter.h"

namespace KvMetaData {

namespace JpegMarker {

inline constexpr uint8_t Prefix = 0xFF;
inline constexpr uint8_t StartOfImage = 0xD8;
inline constexpr uint8_t EndOfImage = 0xD9;
inline constexpr uint8_t StartOfScan = 0xDA;
inline constexpr uint8_t App1 = 0xE1;   // Exif, XMP
inline constexpr uint8_t App2 = 0xE2;   // multi-picture index
inline constexpr uint8_t App3 = 0xE3;   // stereoscopic descriptor
inline constexpr uint8_t App13 = 0xED;  // IPTC

}  // namespace JpegMarker

inline constexpr size_t kJpegMarkerSize = 2;
inline constexpr size_t kJpegLengthSize = 2;  // the length counts itself
inline constexpr size_t kJpegSegmentHeaderSize = kJpegMarkerSize + kJpegLengthSize;
inline constexpr size_t kMaxJpegPayloadSize = 0xFFFF - kJpegLengthSize;

inline constexpr std::string_view kXmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};
inline constexpr std::string_view kMpfSignature{"MPF\0", 4};

inline bool IsJpegSegment(Bytes segment, uint8_t marker, std::string_view signature) {
    return HasAt(segment, kJpegSegmentHeaderSize, signature) && segment[1] == marker;
}

/// Signature and data together must not be larger than `kMaxJpegPayloadSize`.
inline ByteVector MakeJpegSegment(uint8_t marker, std::string_view signature, Bytes data) {
    const size_t length = kJpegLengthSize + signature.size() + data.size();
    ByteWriter out;
    out.Reserve(kJpegMarkerSize + length);
    return out.U8(JpegMarker::Prefix).U8(marker).U16Be(length).Text(signature).Put(data).Take();
}

}  // namespace KvMetaData
