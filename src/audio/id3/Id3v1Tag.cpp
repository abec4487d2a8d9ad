/*
 * Parses and builds the ID3v1 tag by walking its fields in stored order, so each read or write
 * depends on the ones before it. Parsing expects a block that IsId3v1Tag has accepted, and
 * building yields either a whole tag or no bytes.
 */
#include "audio/id3/Id3v1Tag.h"

#include "audio/ape/ApeFooter.h"
#include "audio/id3/BasicString.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/Numbers.h"

namespace KvMetaData::Id3 {
namespace {

constexpr size_t kTextSize = 30;
constexpr size_t kYearSize = 4;
constexpr size_t kShortCommentSize = 28;  // version 1.1 takes the rest for a zero and the track number
constexpr int32_t kFirstYear = 1000;
constexpr int32_t kLastYear = 9998;

std::u16string ReadText(ByteReader& in) {
    return TrimBlanks(ConvertToWide(CodePage::Ansi, in.Text(kTextSize)));
}

// Resizing does both jobs: a longer text is cut to the field, and a shorter one is filled up with
// zero bytes.
void PutField(ByteWriter& out, std::string text, size_t size) {
    text.resize(size);
    out.Text(text);
}

void PutText(ByteWriter& out, std::u16string_view text, size_t size) {
    PutField(out, ConvertWideToAnsi(TrimBlanks(text)), size);
}

}  // namespace

bool IsId3v1Tag(Bytes block) {
    // An APE tag of 131 bytes has the "TAG" of its "APETAGEX" in just that place.
    return block.size() == kId3v1Size && StartsWith(block, kId3v1Signature) &&
           !ParseApeFooter(block.last(kApeFooterSize));
}

Id3v1Tag ParseId3v1Tag(Bytes block) {
    ByteReader in(block);
    in.Skip(kId3v1Signature.size());
    Id3v1Tag tag{.title = ReadText(in), .artist = ReadText(in), .album = ReadText(in)};
    tag.year = std::max(ParseInt32(in.Text(kYearSize)), 0);
    const Bytes comment = in.Take(kTextSize);
    tag.comment = CBasicString<char16_t>(CodePage::Ansi, AsText(comment)).TrimRight().Text();
    // A zero at byte 28 marks version 1.1, and byte 29 is then the track. A comment that fills all
    // 30 bytes has a character there, so the track stays 0, meaning absent.
    if (LoadBe<uint8_t>(comment, kShortCommentSize) == 0) tag.track = LoadBe<uint8_t>(comment, kShortCommentSize + 1);
    tag.genre = in.U8();
    return tag;
}

ByteVector BuildId3v1Tag(const Id3v1Tag& tag) {
    ByteWriter out;
    out.Text(kId3v1Signature);
    PutText(out, tag.title, kTextSize);
    PutText(out, tag.artist, kTextSize);
    PutText(out, tag.album, kTextSize);
    // Years outside the range leave four zero bytes.
    PutField(out, tag.year >= kFirstYear && tag.year <= kLastYear ? FormatShortText(tag.year) : "", kYearSize);
    PutText(out, tag.comment, kShortCommentSize);
    out.U8(0).U8(std::in_range<uint8_t>(tag.track) ? tag.track : 0);

    // The genre is still unwritten here and is tested apart, because its absent value is 255 and 0
    // is "Blues".
    const bool blank = std::ranges::all_of(out.View().subspan(kId3v1Signature.size()), std::logical_not());
    if (blank && tag.genre == kNoGenre) return {};
    return out.U8(tag.genre).Take();
}

}  // namespace KvMetaData::Id3
