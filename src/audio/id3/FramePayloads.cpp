// The reader and the builder of each kind of frame, side by side.
#include "audio/id3/BasicString.h"
#include "audio/id3/CommentLanguage.h"
#include "audio/id3/Frame.h"
#include "audio/id3/FrameText.h"
#include "audio/id3/Rating.h"
#include "base/Table.h"
#include "base/Text.h"

namespace KvMetaData::Id3 {
namespace {

constexpr size_t kLanguageSize = 3;
constexpr size_t kMinCounterSize = 4;
constexpr std::string_view kPlaceholderEmail = "nobody@example.invalid";

// Version 2.2 names the format of a picture with three characters.
struct ImageFormat {
    std::string_view code;
    std::u16string_view mimeType;
};

constexpr ImageFormat kImageFormats[] = {{"-->", u"-->"}, {"PNG", u"image/png"}, {"JPG", u"image/jpeg"}};
// Stands in for a format that the table lacks. When writing version 2.2, "image/gif" has no row,
// so three blanks fill the fixed-width field, and a later read finds no row for them and gives
// "image/".
constexpr ImageFormat kUnknownImageFormat{"   ", u"image/"};

// UTF-16 decoding keeps all units, so terminators and whatever follows the first one have to be
// cut here.
std::u16string CutAtNul(std::u16string text) {
    text.resize(UntilNul(text).size());
    return text;
}

// A terminated text and what follows it. Both are empty unless something does follow.
struct LabelledBytes {
    // Kept even when the split fails, so that the two text methods can be called on an empty
    // result.
    Encoding encoding;
    Bytes label;
    Bytes value;

    std::u16string LabelText() const { return CutAtNul(DecodeId3Text(label, encoding)); }
    std::u16string ValueText() const { return CutAtNul(DecodeId3Text(value, encoding)); }
};

// The label keeps its terminator, which lets the value start right behind it. Latin-1 "ab", NUL,
// "xyz" has length 3 and splits into "ab" with its NUL and "xyz"; "ab" and NUL alone give two
// empty parts.
LabelledBytes SplitLabel(Bytes bytes, Encoding encoding) {
    const auto length = GetEncodedTextLength(bytes, encoding);
    if (!length || *length == bytes.size()) return {encoding};
    return {encoding, bytes.first(*length), bytes.subspan(*length)};
}

// For a payload that begins with its encoding and has its description at `offset`.
LabelledBytes SplitDescription(Bytes data, size_t offset) {
    return SplitLabel(Slice(data, offset), Encoding(LoadBe<uint8_t>(data)));
}

LabelledBytes SplitOwner(Bytes data) {
    return SplitLabel(data, Encoding::Latin1);
}

// What tells apart the frames of one id that a tag may hold several of. Frames of other ids are told apart by
// their ids alone.
enum class KindBy {
    Description,
    LanguageAndDescription,
    Owner,
    Address,
    PictureDescription,
    ObjectDescription,
    Content,
    Date
};

// Ties an id to the part of the payload that GetKind compares.
struct KindRow {
    FrameId id;
    KindBy by;
};

constexpr KindRow kKindRows[] = {
    {Frames::kUserText, KindBy::Description},
    {Frames::kUserLink, KindBy::Description},
    {Frames::kComment, KindBy::LanguageAndDescription},
    {Frames::kLyrics, KindBy::LanguageAndDescription},
    {Frames::kPopularimeter, KindBy::Owner},
    {Frames::kUniqueFileId, KindBy::Owner},
    {{"AENC", "CRA"}, KindBy::Owner},
    {{"ENCR", ""}, KindBy::Owner},
    {{"GRID", ""}, KindBy::Owner},
    {{"RVA2", ""}, KindBy::Owner},
    {{"WCOM", "WCM"}, KindBy::Address},
    {{"WOAR", "WAR"}, KindBy::Address},
    {Frames::kPicture, KindBy::PictureDescription},
    {Frames::kObject, KindBy::ObjectDescription},
    {Frames::kPrivate, KindBy::Content},
    {{"LINK", "LNK"}, KindBy::Content},
    {{"COMR", ""}, KindBy::Content},
    {{"SIGN", ""}, KindBy::Content},
    {{"TYER", "TYE"}, KindBy::Date},
    {{"TDAT", "TDA"}, KindBy::Date},
    {{"TIME", "TIM"}, KindBy::Date},
    {{"TDRC", ""}, KindBy::Date},
};

// All date rows report this one id, so a year, a day, a time and a recording time count as the
// same kind, and writing one of them lets the updater drop the rest.
constexpr std::string_view kDateKind = "TDRC";

// Null means that the id alone is the kind.
const KindRow* FindKindRow(const ID3v2Frame& frame) {
    const auto row = std::ranges::find_if(kKindRows, [&](const KindRow& candidate) { return frame.Is(candidate.id); });
    return row == std::end(kKindRows) ? nullptr : &*row;
}

}  // namespace

// Gives only the first of several texts: "A", NUL, "B" reads as "A". GetTexts returns them all.
std::u16string ID3v2Frame::GetText() const {
    return CutAtNul(DecodeId3EncodedText(GetData()));
}

bool ID3v2Frame::SetText(std::u16string_view text) {
    if (!IsTextFrame()) return false;
    // An opaque frame could not be read, so an empty text says nothing about it: the payload stays
    // and the call succeeds. A text that is not empty does replace the payload. The other setters
    // that test for an empty value here follow the same rule.
    if (IsOpaque() && text.empty()) return true;
    const EncodedText encoded = EncodeTextAuto(text, Version());
    return Store(ByteWriter().U8(uint8_t(encoded.encoding)).Put(encoded.bytes).Take());
}

std::vector<std::u16string> ID3v2Frame::GetTexts() const {
    const Bytes data = GetData();
    const auto encoding = Encoding(LoadBe<uint8_t>(data));
    if (data.empty() || !IsDefined(encoding)) return {};
    std::vector<std::u16string> texts;
    for (Bytes rest = data.subspan(1); !rest.empty();) {
        // A last text without a terminator takes all the remaining bytes. A found length covers at
        // least the terminator, so each round moves on and the loop ends. "A", NUL, NUL, "B" gives
        // "A", an empty text and "B".
        const Bytes text = rest.first(GetEncodedTextLength(rest, encoding).value_or(rest.size()));
        texts.push_back(CutAtNul(DecodeId3Text(text, encoding)));
        rest = rest.subspan(text.size());
    }
    return texts;
}

bool ID3v2Frame::SetTexts(const std::vector<std::u16string>& texts) {
    if ((!IsTextFrame() && !Is(Frames::kUserText)) || IsOpaque()) return false;
    // All share one encoding; the letters stand for the terminators.
    std::u16string all;
    for (const std::u16string& text : texts) all += text + u'A';
    const Encoding encoding = EncodeTextAuto(all, Version()).encoding;
    ByteWriter out;
    out.U8(uint8_t(encoding));
    // EncodeTextAuto never picks an encoding that EncodeText refuses, so value() always has
    // something to give. In UTF-16 each text gets its own byte-order mark.
    for (const std::u16string& text : texts) out.Put(EncodeText(text, encoding).value());
    return Store(out.Take());
}

std::u16string ID3v2Frame::GetUserText(std::u16string_view description) const {
    const LabelledBytes text = SplitDescription(GetData(), 1);
    // Another description gives an empty text, which a caller cannot tell from a frame whose value
    // is empty.
    return CompareWideText(text.LabelText(), description) == 0 ? text.ValueText() : std::u16string();
}

bool ID3v2Frame::SetUserText(std::u16string_view description, std::u16string_view value) {
    if (!Is(Frames::kUserText)) return false;
    if (IsOpaque() && value.empty()) return true;
    const EncodedText encoded = EncodeTextAuto(value, Version());
    const ByteVector label = EncodeText(description, encoded.encoding).value();
    return Store(ByteWriter().U8(uint8_t(encoded.encoding)).Put(label).Put(encoded.bytes).Take());
}

Bytes ID3v2Frame::GetOwnerData(std::u16string_view owner) const {
    const LabelledBytes owned = SplitOwner(GetData());
    return CompareWideText(owned.LabelText(), owner) == 0 ? owned.value : Bytes();
}

bool ID3v2Frame::SetUniqueFileId(std::u16string_view owner, std::u16string_view identifier) {
    if (!Is(Frames::kUniqueFileId)) return false;
    if (IsOpaque() && identifier.empty()) return true;
    // The format has no terminator behind the identifier, but the files that this library has written do.
    return Store(ByteWriter().Text(ToLatin1(owner)).U8(0).Text(ToLatin1(identifier)).U8(0).Take());
}

// Compares the owner as raw bytes up to its NUL, whereas GetOwnerData decodes it to UTF-16 first.
Bytes ID3v2Frame::GetOwnerBytes(std::string_view owner) const {
    const LabelledBytes owned = SplitOwner(GetData());
    return CompareText(AsText(UntilNul(owned.label)), owner) == 0 ? owned.value : Bytes();
}

bool ID3v2Frame::SetPrivate(std::string_view owner, Bytes data) {
    if (!IsId(Frames::kPrivate.id4)) return false;
    if (IsOpaque() && data.empty()) return true;
    // Comes after the opaque case, where empty data counts as success. For a readable frame it is
    // refused, since SplitLabel would not find an owner with nothing behind it.
    if (owner.empty() || data.empty()) return false;
    return Store(ByteWriter().Text(owner).U8(0).Put(data).Take());
}

std::string_view ID3v2Frame::GetCommentLanguage() const {
    ByteReader in(GetData());
    in.Skip(1);  // encoding
    return in.Text(kLanguageSize);
}

std::u16string ID3v2Frame::GetCommentDescription() const {
    // The description starts at offset 4, behind one byte of encoding and three of language.
    return SplitDescription(GetData(), 1 + kLanguageSize).LabelText();
}

std::u16string ID3v2Frame::GetCommentText() const {
    return SplitDescription(GetData(), 1 + kLanguageSize).ValueText();
}

// The order of choice is the given language, the one already in the frame, the application's, then
// the default. A new text without a language therefore leaves the frame's language alone.
std::string ID3v2Frame::ChooseCommentLanguage(std::u16string_view language) const {
    std::string code = ToAnsi(language);
    if (code.empty()) code = GetDataSize() > 0 ? GetCommentLanguage() : GetApplicationLanguage().bibliographic;
    if (code.empty()) code = kDefaultCommentLanguage;
    // The field has a fixed width, and the description follows without a separator. "en" is padded
    // with a NUL, and a longer name is cut to three characters.
    code.resize(kLanguageSize);
    return code;
}

bool ID3v2Frame::SetComment(std::u16string_view text, std::u16string_view language) {
    if (!Is(Frames::kComment)) return false;
    if (IsOpaque() && text.empty()) return true;
    // The old description goes into the new payload, so a change of text does not turn the comment
    // into another kind. This and the old language have to be read before Store.
    const std::u16string description = GetCommentDescription();
    // Both texts share one encoding; the letter stands for the terminator between them.
    const Encoding encoding = EncodeTextAuto(description + u'A' + std::u16string(text), Version()).encoding;
    ByteWriter out;
    out.U8(uint8_t(encoding)).Text(ChooseCommentLanguage(language));
    out.Put(EncodeText(description, encoding).value()).Put(EncodeText(text, encoding).value());
    return Store(out.Take());
}

std::u16string ID3v2Frame::GetObjectDescription() const {
    ByteReader in(GetData());
    const auto encoding = Encoding(in.U8());
    in.TakeUntilNul();  // MIME type
    // The inner split drops the file name and the outer one takes the description from what is
    // left. "f", NUL, "d", NUL, "X" becomes "d", NUL, "X" and then "d". Without object bytes
    // behind it the description comes out empty.
    return SplitLabel(SplitLabel(in.Rest(), encoding).value, encoding).LabelText();
}

FrameKind ID3v2Frame::GetKind() const {
    using enum KindBy;
    const KindRow* row = FindKindRow(*this);
    FrameKind kind{.id = std::string(row && row->by == Date ? kDateKind : KinId(GetId()))};
    // Dates leave before the opaque test, so even an unreadable date frame is of the common date
    // kind.
    if (!row || row->by == Date) return kind;
    // What a frame holds cannot be told apart from what it is when it cannot be read.
    if (IsOpaque() || row->by == Content) {
        // With the whole payload in the kind, two such frames match only when their bytes are
        // equal.
        kind.content = ToVector(m_payload);
        return kind;
    }
    switch (row->by) {
        case Description: kind.name = SplitDescription(GetData(), 1).LabelText(); break;
        case LanguageAndDescription:
            // The NUL keeps the two parts apart: language "en" with description "gx" must not
            // equal "eng" with "x".
            kind.name =
                DecodeId3Text(AsBytes(GetCommentLanguage()), Encoding::Latin1) + u'\0' + GetCommentDescription();
            break;
        case Owner: kind.name = SplitOwner(GetData()).LabelText(); break;
        case Address: kind.name = DecodeId3Text(UntilNul(GetData()), Encoding::Latin1); break;
        case PictureDescription: kind.name = GetPicture().description; break;
        case ObjectDescription: kind.name = GetObjectDescription(); break;
        default: break;
    }
    return kind;
}

std::string_view ID3v2Frame::GetPopularimeterEmail() const {
    return AsText(UntilNul(SplitOwner(GetData()).label));
}

double ID3v2Frame::GetPopularimeterRating() const {
    return PopmByteToRating(LoadBe<uint8_t>(SplitOwner(GetData()).value));
}

Bytes ID3v2Frame::GetPopularimeterCounter() const {
    const Bytes counter = Slice(SplitOwner(GetData()).value, 1);
    // A shorter counter counts as missing, and SetPopularimeter then writes a zero counter
    // instead.
    return counter.size() >= kMinCounterSize ? counter : Bytes();
}

bool ID3v2Frame::SetPopularimeter(double rating) {
    if (!Is(Frames::kPopularimeter)) return false;
    // Succeeds for any rating and leaves the frame as it is, unlike the setters that do replace an
    // opaque payload.
    if (IsOpaque()) return true;
    // The address and the counter are views of the present payload, so the new one is built
    // completely in the writer before Store.
    const std::string_view email = GetPopularimeterEmail();
    const Bytes counter = GetPopularimeterCounter();
    ByteWriter out;
    out.Text(email.empty() ? kPlaceholderEmail : email).U8(0).U8(RatingToPopmByte(rating));
    // A counter of four or more bytes is carried over at its full length; otherwise four zero
    // bytes take its place.
    out.Put(counter).Zeros(counter.empty() ? kMinCounterSize : 0);
    return Store(out.Take());
}

uint8_t ID3v2Frame::GetPictureType() const {
    constexpr size_t kMinSize = 5;
    ByteReader in(GetData());
    if (in.Remaining() < kMinSize) return kNoPictureType;
    in.Skip(1);  // encoding
    // The four-character id has a MIME type that ends with a NUL, the version 2.2 id a format of
    // exactly three characters.
    if (IsId(Frames::kPicture.id4)) {
        in.TakeUntilNul();
    } else {
        in.Skip(kUnknownImageFormat.code.size());
    }
    // A format that uses up the payload leaves no byte for the type.
    return in.AtEnd() ? kNoPictureType : in.U8();
}

FramePicture ID3v2Frame::GetPicture() const {
    constexpr size_t kMinSize = 6;
    ByteReader in(GetData());
    if (in.Remaining() < kMinSize) return {};

    FramePicture picture;
    const auto encoding = Encoding(in.U8());
    if (IsId(Frames::kPicture.id4)) {
        const Bytes mimeType = in.TakeUntilNul();
        picture.mimeType = DecodeId3Text(mimeType, Encoding::Latin1);
    } else if (const auto* format =
                   FindRow(kImageFormats, &ImageFormat::code, in.Text(kUnknownImageFormat.code.size()))) {
        picture.mimeType = format->mimeType;
    }
    if (picture.mimeType.empty()) picture.mimeType = kUnknownImageFormat.mimeType;
    in.Skip(1);  // picture type

    const LabelledBytes image = SplitLabel(in.Rest(), encoding);
    picture.description = image.LabelText();
    // With an undefined encoding the end of the description cannot be found, so everything behind
    // the picture type is taken as image data.
    picture.data = IsDefined(encoding) ? image.value : in.Rest();
    return picture;
}

bool ID3v2Frame::SetPicture(uint8_t pictureType, const FramePicture& picture) {
    if (!Is(Frames::kPicture)) return false;
    // Nothing to write is fine for an opaque frame, which stays as it is, and a failure for a
    // readable one. A MIME type without data, or data without one, fails for both.
    if (picture.mimeType.empty() && picture.data.empty()) return IsOpaque();
    if (picture.mimeType.empty() || picture.data.empty()) return false;

    const EncodedText description = EncodeTextAuto(picture.description, Version());
    ByteWriter out;
    out.U8(uint8_t(description.encoding));
    if (IsId(Frames::kPicture.id4)) {
        out.Text(ToLatin1(picture.mimeType)).U8(0);
    } else {
        const auto* format = FindRow(kImageFormats, &ImageFormat::mimeType, picture.mimeType);
        out.Text((format ? *format : kUnknownImageFormat).code);
    }
    // The description brings its own terminator, which is what separates it from the image; the
    // image runs to the end of the payload.
    return Store(out.U8(pictureType).Put(description.bytes).Put(picture.data).Take());
}

}  // namespace KvMetaData::Id3
