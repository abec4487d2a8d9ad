/*
 * Moves tags between header attributes and properties by walking one table, whose rows pair an
 * attribute name with a property, a reader and two writers. Reading runs each row's reader and
 * then handles pictures, the collection ID, bit rate, flags and duration, which have no row.
 * Writing runs the same readers into a scratch property set, compares that with the source and
 * changes only the rows that differ. The readers share one signature and pass on any result of
 * ReadAsfAttribute other than S_OK, so S_FALSE still stands for an absent attribute.
 */
#include "containers/asf/AttributeTable.h"

#include "audio/TagNumbers.h"
#include "base/ByteReader.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "containers/asf/AttributeAccess.h"
#include "containers/asf/Pictures.h"
#include "containers/asf/PlayDuration.h"
#include "lib/TextProperty.h"
#include "platform/Time.h"

namespace KvMetaData::Asf {
namespace {

HRESULT ResultOfSetter(bool stored) {
    return stored ? S_OK : E_FAIL;
}

// Also true for an empty value, since all_of holds when there are no elements.
bool IsAllZero(Bytes value) {
    return std::ranges::all_of(value, [](uint8_t byte) { return byte == 0; });
}

// Cuts at the first NUL, so a stored terminator and whatever follows it stay out of the property.
std::u16string TextOf(Bytes value) {
    std::u16string text = FromUtf16(value, std::endian::little);
    text.resize(UntilNul(text).size());
    return text;
}

// A value made of zero bytes only, such as a lone terminator, gives S_OK but sets nothing, so the
// property looks the same as for an absent tag.
HRESULT ReadStringAttribute(const HeaderInfo& view, std::u16string_view name, const Properties& target,
                            const char16_t* property) {
    Bytes value;
    const HRESULT result = ReadAsfAttribute(view, kWholeFile, name, AttributeType::String, value);
    if (result != S_OK || IsAllZero(value)) return result;
    return ResultOfSetter(target.Set(StringProperty{property}, TextOf(value)));
}

// The attribute has the Binary type but holds ANSI text, which ends at the first NUL or at the end
// of the value. There is no test for all zeros here, so a value that starts with NUL passes an
// empty text to the setter.
HRESULT ReadBinaryTextAttribute(const HeaderInfo& view, std::u16string_view name, const Properties& target,
                                const char16_t* property) {
    Bytes value;
    const HRESULT result = ReadAsfAttribute(view, kWholeFile, name, AttributeType::Binary, value);
    if (result != S_OK) return result;
    return ResultOfSetter(target.Set(StringProperty{property}, FromAnsi(AsText(UntilNul(value)))));
}

// The attribute must be a String; a number stored as a DWORD fails the type check in
// ReadAsfAttribute and leaves the property alone.
HRESULT ReadIntegerAttribute(const HeaderInfo& view, std::u16string_view name, const Properties& target,
                             const char16_t* property) {
    Bytes value;
    const HRESULT result = ReadAsfAttribute(view, kWholeFile, name, AttributeType::String, value);
    if (result != S_OK || IsAllZero(value)) return result;
    return ResultOfSetter(SetLongPropertyText(target, property, TextOf(value)));
}

HRESULT ReadRealAttribute(const HeaderInfo& view, std::u16string_view name, const Properties& target,
                          const char16_t* property) {
    Bytes value;
    const HRESULT result = ReadAsfAttribute(view, kWholeFile, name, AttributeType::String, value);
    return result != S_OK ? result : ResultOfSetter(SetDoublePropertyText(target, property, TextOf(value)));
}

// The load needs four bytes, and a shorter value has already come back as S_FALSE.
HRESULT ReadDwordAttribute(const HeaderInfo& view, std::u16string_view name, const Properties& target,
                           const char16_t* property) {
    Bytes value;
    const HRESULT result = ReadAsfAttribute(view, kWholeFile, name, AttributeType::Dword, value);
    return result != S_OK ? result : ResultOfSetter(target.Set(LongProperty{property}, LoadLe<uint32_t>(value)));
}

// Tries the text form first and falls back to a DWORD if the property is still unset. The test
// looks at the property and not at the result, because text of zero bytes only gives S_OK without
// storing a number. The target should not hold the property beforehand, or the fallback is
// skipped.
HRESULT ReadTrackNumberAttribute(const HeaderInfo& view, std::u16string_view name, const Properties& target,
                                 const char16_t* property) {
    const HRESULT result = ReadIntegerAttribute(view, name, target, property);
    return target.Has(property) ? result : ReadDwordAttribute(view, name, target, property);
}

// The type is written along with the value, so a track number that was a DWORD turns into a String
// when it is changed.
HRESULT ModifyStringAttribute(HeaderInfo& view, size_t index, std::u16string_view text) {
    return view.ModifyAttribute(index, AttributeType::String, kDefaultLanguage, ToUtf16(text, std::endian::little));
}

HRESULT AddStringAttribute(HeaderInfo& view, std::u16string_view name, std::u16string_view text) {
    const ByteVector value = ToUtf16(text, std::endian::little);
    return view.AddAttribute(kWholeFile, name, AttributeType::String, kDefaultLanguage, value);
}

HRESULT ModifyBinaryTextAttribute(HeaderInfo& view, size_t index, std::u16string_view text) {
    return view.ModifyAttribute(index, AttributeType::Binary, kDefaultLanguage, AsBytes(ToAnsi(text)));
}

HRESULT AddBinaryTextAttribute(HeaderInfo& view, std::u16string_view name, std::u16string_view text) {
    return view.AddAttribute(kWholeFile, name, AttributeType::Binary, kDefaultLanguage, AsBytes(ToAnsi(text)));
}

// Both functions of a pair must produce the same type and encoding, which must also be what the
// row's reader accepts; otherwise a written tag could not be read back.
struct Writers {
    decltype(&ModifyStringAttribute) modify;
    decltype(&AddStringAttribute) add;
};

constexpr Writers kAsString{ModifyStringAttribute, AddStringAttribute};
constexpr Writers kAsBinaryText{ModifyBinaryTextAttribute, AddBinaryTextAttribute};

// The defaults describe a plain text tag, so a row needs a reader or writers only where it departs
// from that. The rows for year, track number and replay gain replace the reader alone and are
// still written as text.
struct AttributeRow {
    std::u16string_view attribute;
    TextProperty property;
    decltype(&ReadStringAttribute) read = ReadStringAttribute;
    Writers write = kAsString;
};

constexpr AttributeRow AsfAttributePropertyMap[] = {
    {u"Author", Property::Creator},
    {u"Title", Property::Title},
    {u"WM/AlbumTitle", Property::Album},
    {u"WM/AlbumArtist", Property::AlbumArtist},
    {u"WM/PartOfSet", Property::DiscNumber},
    {u"WM/Genre", Property::Genre},
    {u"Description", Property::SubTitle},
    {u"WM/Composer", Property::Composer},
    {u"WM/Director", Property::Director},
    {u"GN/UniqueFileIdentifier", Property::GracenoteFileID, ReadBinaryTextAttribute, kAsBinaryText},
    {u"GN/ExtData", Property::GracenoteExtData, ReadBinaryTextAttribute, kAsBinaryText},
    {u"WM/Year", Property::ProductionYear, ReadIntegerAttribute},
    {u"WM/TrackNumber", Property::TrackNumber, ReadTrackNumberAttribute},
    {u"replaygain_track_gain", {Property::ReplayGainTrackGain, GetDoublePropertyDecibelText}, ReadRealAttribute},
    {u"replaygain_track_peak", {Property::ReplayGainTrackPeak, GetDoublePropertyFixedText}, ReadRealAttribute},
    {u"replaygain_album_gain", {Property::ReplayGainAlbumGain, GetDoublePropertyDecibelText}, ReadRealAttribute},
    {u"replaygain_album_peak", {Property::ReplayGainAlbumPeak, GetDoublePropertyFixedText}, ReadRealAttribute},
};

// A GUID of zeros counts as no ID and sets nothing. Otherwise the text is stored in braces.
HRESULT ReadCollectionIdAttribute(const HeaderInfo& view, const Properties& target) {
    Bytes value;
    const HRESULT result = ReadAsfAttribute(view, kWholeFile, u"WM/WMCollectionID", AttributeType::Guid, value);
    if (result != S_OK || IsAllZero(value)) return result;
    return ResultOfSetter(target.Set(Property::WMCollectionID, u'{' + GuidText(ByteReader(value).Guid()) + u'}'));
}

void ReadFlags(const HeaderInfo& view, const Properties& target) {
    // The two properties are not opposites: 0 sets Unseekable and a false AsfIndexPresent, 1 sets
    // only a true AsfIndexPresent, and any other number gives a false AsfIndexPresent alone. An
    // absent attribute leaves both unset.
    if (const auto seekable = ReadAsfNumber(view, kWholeFile, u"Seekable", AttributeType::Bool)) {
        if (*seekable == 0) target.Set(Property::Unseekable, true);
        target.Set(Property::AsfIndexPresent, *seekable == 1);
    }
    if (const auto isProtected = ReadAsfNumber(view, kWholeFile, u"Is_Protected", AttributeType::Bool)) {
        target.Set(Property::ProtectedContent, *isProtected == 1);
    }
}

// An absent or malformed attribute counts as 0 ticks, which gives a PlayTime that is not known.
PlayTime ReadDurationAttribute(const HeaderInfo& view) {
    const uint64_t ticks = ReadAsfNumber(view, kWholeFile, u"Duration", AttributeType::Qword).value_or(0);
    return PlayTime::Of(double(ticks) / kTicksPerSecond);
}

/// The first copy of a name, and those that only repeat it; left behind, they would bring its value back.
std::vector<size_t> FirstWithRepeats(const HeaderInfo& view, std::u16string_view name) {
    std::vector<size_t> indices;
    if (GetAsfAttributeIndices(view, kWholeFile, name, indices) != S_OK) return {};
    const Attribute& first = *view.GetAttributeByIndex(indices.front());
    // The first copy equals itself and therefore stays in the list. Copies in another language or
    // of another type drop out and so remain untouched in the file. Strings are compared up to
    // their NUL, so "Rock" with a terminator and "Rock" without one count as repeats.
    std::erase_if(indices, [&](size_t index) {
        const Attribute& copy = *view.GetAttributeByIndex(index);
        if (copy.language != first.language || copy.type != first.type) return true;
        return first.type == AttributeType::String ? TextOf(copy.value) != TextOf(first.value)
                                                   : !Equal(copy.value, first.value);
    });
    return indices;
}

/// A new track or disc number keeps the total that the attribute's text gave.
std::u16string NewText(const HeaderInfo& view, size_t index, const AttributeRow& row, const std::u16string& text) {
    const Attribute& old = *view.GetAttributeByIndex(index);
    // Only text can hold a total next to the number, so an old value of another type is replaced
    // outright.
    if (!MayCarryTotal(row.property) || old.type != AttributeType::String) return text;
    return FromUtf8(KeepTotal(ToUtf8(TextOf(old.value)), ToUtf8(text)));
}

// Chooses between adding, modifying and deleting. A property without an attribute is added, one
// with attributes is written over the first copy and its repeats, and an attribute whose property
// is gone is deleted with its repeats. If neither exists, the loop has nothing to do and the
// result is S_OK.
HRESULT WriteRow(HeaderInfo& view, const AttributeRow& row, const Properties& source) {
    const bool isPresent = source.Has(row.property.name);
    const std::u16string text = row.property.Text(source);
    const std::vector<size_t> indices = FirstWithRepeats(view, row.attribute);
    if (indices.empty() && isPresent) return row.write.add(view, row.attribute, text);
    for (const size_t index : indices) {
        const HRESULT result =
            isPresent ? row.write.modify(view, index, NewText(view, index, row, text)) : view.DeleteAttribute(index);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

}  // namespace

// The results of the single reads are dropped on purpose of the contract that one unreadable tag
// must not stop the others.
void ReadAsfAttributes(const HeaderInfo& view, const Properties& target, bool ignoreCoverArt, CStream& stream) {
    for (const AttributeRow& row : AsfAttributePropertyMap) row.read(view, row.attribute, target, row.property.name);
    if (!ignoreCoverArt) ReadAsfPictures(view, target);
    ReadCollectionIdAttribute(view, target);
    ReadDwordAttribute(view, u"Bitrate", target, Property::MaxBitRate);
    ReadFlags(view, target);

    // The stream is read only if the attribute gives no known duration. That includes one below
    // half a second: 0.4 rounds to 0 whole seconds, which counts as unknown. The fallback is in
    // milliseconds, hence the division.
    const PlayTime stated = ReadDurationAttribute(view);
    (stated.IsKnown() ? stated : PlayTime::Of(ReadAsfPlayDuration(stream) / 1000.0)).StoreIfKnown(target);
}

HRESULT WriteAsfAttributes(HeaderInfo& view, const Properties& source) {
    // A scratch set that starts empty, so that a property present in it can only come from the
    // file's attributes.
    const Properties stored = Properties::Create();
    for (const AttributeRow& row : AsfAttributePropertyMap) {
        row.read(view, row.attribute, stored, row.property.name);
        // The comparison is between property values and not raw bytes, so an attribute that merely
        // is encoded differently is not rewritten. A later failure does not undo the rows already
        // written to the view.
        if (HaveSameValue(row.property, stored, source)) continue;
        if (const HRESULT result = WriteRow(view, row, source); FAILED(result)) return result;
    }
    return S_OK;
}

}  // namespace KvMetaData::Asf
