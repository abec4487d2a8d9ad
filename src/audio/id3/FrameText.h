// Text inside ID3v2 frames, in the four encodings that a frame's first byte can name.
#pragma once

#include <optional>
#include <string>

#include "base/Bytes.h"

namespace KvMetaData::Id3 {

/// Holds whatever byte a frame has there, so also values without a name.
enum class Encoding : uint8_t { Latin1, Utf16WithBom, Utf16Be, Utf8 };

constexpr bool IsDefined(Encoding encoding) {
    return encoding <= Encoding::Utf8;
}

/// An 8-bit text ends at its first NUL; a UTF-16 text keeps all its units. Empty for an undefined encoding.
std::u16string DecodeId3Text(Bytes bytes, Encoding encoding);
/// The same for an encoding byte and the text behind it.
std::u16string DecodeId3EncodedText(Bytes bytes);
std::u16string Utf16BeToString(Bytes bytes);

/// The length of the text at the start of `bytes` with its terminator; nothing when it has none.
std::optional<size_t> GetEncodedTextLength(Bytes bytes, Encoding encoding);

/// Byte-order mark, little-endian units and terminator.
ByteVector EncodeId3Utf16(std::u16string_view text);
/// With the terminator. Nothing for big-endian UTF-16, which is never written, and for an undefined encoding.
std::optional<ByteVector> EncodeText(std::u16string_view text, Encoding encoding);

struct EncodedText {
    Encoding encoding;
    ByteVector bytes;
};

/// In the shortest encoding for a version 2.4 tag, and in UTF-8 for older ones.
EncodedText EncodeTextAuto(std::u16string_view text, uint8_t tagVersion);

}  // namespace KvMetaData::Id3
