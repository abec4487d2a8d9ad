/*
 * Converts between UTF-16 strings and the bytes of ID3v2 texts, keeping no state. Readers use
 * GetEncodedTextLength to cut a payload at its terminators and decode each piece by the encoding
 * byte. Writers let EncodeTextAuto choose an encoding and store its bytes, or pass its choice to
 * EncodeText when several texts must share one. Each encoder adds the terminator that the readers
 * look for.
 */
#include "audio/id3/FrameText.h"

#include "audio/id3/BasicString.h"
#include "base/ByteWriter.h"
#include "base/Text.h"

namespace KvMetaData::Id3 {
namespace {

constexpr size_t kUnitSize = 2;

std::u16string DecodeUtf16WithBom(Bytes bytes) {
    // A lone mark, or less than one unit, holds no text.
    if (bytes.size() <= kUnitSize) return {};
    if (LoadLe<uint16_t>(bytes) == kByteOrderMark) return FromUtf16(bytes.subspan(kUnitSize), std::endian::little);
    // Without a mark the units are read as big-endian, and none is skipped.
    return Utf16BeToString(LoadBe<uint16_t>(bytes) == kByteOrderMark ? bytes.subspan(kUnitSize) : bytes);
}

ByteVector EncodeNarrow(std::u16string_view text, CodePage codePage) {
    return ByteWriter().Text(ConvertFromWide(codePage, text)).U8(0).Take();
}

}  // namespace

std::u16string DecodeId3Text(Bytes bytes, Encoding encoding) {
    switch (encoding) {
        // Taggers fill "ISO-8859-1" frames with the Windows code page, which only adds to it.
        case Encoding::Latin1: return ConvertToWide(CodePage::Ansi, AsText(bytes));
        case Encoding::Utf16WithBom: return DecodeUtf16WithBom(bytes);
        case Encoding::Utf16Be: return Utf16BeToString(bytes);
        case Encoding::Utf8: return ConvertToWide(CodePage::Utf8, AsText(bytes));
    }
    // Reached for a byte that names no encoding, which the enum can hold.
    return {};
}

std::u16string DecodeId3EncodedText(Bytes bytes) {
    // The test comes first because front() needs at least one byte.
    return bytes.empty() ? std::u16string() : DecodeId3Text(bytes.subspan(1), Encoding(bytes.front()));
}

std::u16string Utf16BeToString(Bytes bytes) {
    return FromUtf16(bytes, std::endian::big);
}

// A byte-order mark is never a zero unit, so it needs no case of its own, and an empty text may do without one.
std::optional<size_t> GetEncodedTextLength(Bytes bytes, Encoding encoding) {
    if (!IsDefined(encoding)) return std::nullopt;
    const size_t unit = encoding == Encoding::Latin1 || encoding == Encoding::Utf8 ? 1 : kUnitSize;
    // Steps by whole units, so zero bytes of two neighbours do not count: 41 00 00 42 has no
    // terminator in UTF-16. An odd last byte is never looked at.
    for (size_t end = unit; end <= bytes.size(); end += unit) {
        if (bytes[end - unit] == 0 && bytes[end - 1] == 0) return end;
    }
    return std::nullopt;
}

ByteVector EncodeId3Utf16(std::u16string_view text) {
    return ByteWriter().U16Le(kByteOrderMark).Put(ToUtf16(text, std::endian::little)).U16Le(0).Take();
}

std::optional<ByteVector> EncodeText(std::u16string_view text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Latin1: return EncodeNarrow(text, CodePage::Latin1);
        case Encoding::Utf16WithBom: return EncodeId3Utf16(text);
        case Encoding::Utf8: return EncodeNarrow(text, CodePage::Utf8);
        default: return std::nullopt;
    }
}

EncodedText EncodeTextAuto(std::u16string_view text, uint8_t tagVersion) {
    if (tagVersion < 4) return {Encoding::Utf8, EncodeNarrow(text, CodePage::Utf8)};
    if (std::ranges::all_of(text, [](char16_t unit) { return unit <= 0xFF; })) {
        return {Encoding::Latin1, EncodeNarrow(text, CodePage::Latin1)};
    }
    ByteVector utf8 = EncodeNarrow(text, CodePage::Utf8);
    if (utf8.size() <= kUnitSize * (text.size() + 1)) return {Encoding::Utf8, std::move(utf8)};
    return {Encoding::Utf16WithBom, EncodeId3Utf16(text)};
}

}  // namespace KvMetaData::Id3
