/*
 * Answers which MIME types, file extensions and UPnP classes belong together, and which type the
 * content of a stream has. The constructor spreads the rows of MimeTypeTable over six maps, one
 * for each direction between the three vocabularies, and then builds the chain of detectors; the
 * lookups and detection only read these. Lookups by MIME type also try the canonical name of the
 * alias group. The interface methods copy what they find into a new list for the caller, while
 * code inside the library gets references to the stored lists. Two free functions at the end open
 * the single instance to callers outside.
 */
#include "mime/Dictionary.h"

#include "KvMetaData/Host.h"
#include "KvMetaData/KvMetaData.h"
#include "base/Ascii.h"
#include "base/Text.h"
#include "foundation/ComException.h"
#include "mime/MimeAliases.h"
#include "mime/detectors/Detectors.h"
#include "platform/MemoryStream.h"

namespace KvMimeType {
namespace {

// Takes off one dot only: ".mp3" becomes "mp3", but "..mp3" becomes ".mp3" and so is a different
// key.
std::u16string_view WithoutDot(std::u16string_view key) {
    return key.starts_with(u'.') ? key.substr(1) : key;
}

// The binary search finds either the text itself or the place where it belongs, so the list stays
// sorted and free of duplicates whatever the order of the table rows. Unlike the map keys, the
// texts are compared exactly, with dot and letter case.
void Insert(CMimeTypeDictionary::TextList& list, std::u16string_view text) {
    const auto place = std::ranges::lower_bound(list, text);
    if (place == list.end() || *place != text) list.insert(place, text);
}

// Copies the texts into a list that passes to the caller. Nothing found gives an empty list, not
// null.
template <class Texts>
IKvUniqueStringContainer* NewList(const Texts& texts) {
    // Held by a smart pointer until the end, so that an exception while adding does not leak the
    // list.
    auto list = std::make_unique<CUniqueStringContainer>();
    for (const std::u16string_view text : texts) {
        // A view need not end with a NUL, so each text goes through a string that does.
        if (!text.empty()) list->Add(std::u16string(text).c_str());
    }
    return list.release();
}

}  // namespace

// The dots go before the lengths are compared, or "mp3" and ".mp3" would be two keys. "mp3" sorts
// before "flac", since 3 is less than 4. Keys that are equal here must also be equal for
// MimeKeyEqual.
bool MimeKeyLess::operator()(std::u16string_view a, std::u16string_view b) const {
    a = WithoutDot(a);
    b = WithoutDot(b);
    // Keys of one length are few, so the length settles most comparisons without a letter read.
    if (a.size() != b.size()) return a.size() < b.size();
    const auto lower = [](char16_t c) { return ToLowerAscii(c); };
    return std::ranges::lexicographical_compare(a, b, {}, lower, lower);
}

bool MimeKeyEqual(std::u16string_view a, std::u16string_view b) {
    return EqualsNoCase(WithoutDot(a), WithoutDot(b));
}

CMimeTypeDictionary::CMimeTypeDictionary() {
    IndexTypeTable();
    AddBuiltInDetectors();
}

// The row of audio/mpeg with ".mp3 .mpa" adds both extensions to the lists of its class and its
// type, and class and type to the lists of each extension. The maps keep views as keys and values,
// which works because the table's literals live as long as the program.
void CMimeTypeDictionary::IndexTypeTable() {
    for (const MimeTypeRow& row : MimeTypeTable) {
        for (const std::u16string_view extension : Split(row.extensions, u' ')) {
            Insert(m_extensionToClasses[extension], row.upnpClass);
            Insert(m_classToExtensions[row.upnpClass], extension);
            // A row without a type still links its extensions with the class; going on would put
            // an empty key into the type maps.
            if (row.mimeType.empty()) continue;
            Insert(m_mimeToExtensions[row.mimeType], extension);
            Insert(m_extensionToMimes[extension], row.mimeType);
        }
        // The pair of type and class does not depend on the extensions, so it is added once for
        // each row.
        if (row.mimeType.empty()) continue;
        Insert(m_mimeToClasses[row.mimeType], row.upnpClass);
        Insert(m_classToMimes[row.upnpClass], row.mimeType);
    }
}

void CMimeTypeDictionary::AddBuiltInDetectors() {
    // The first to recognise the content wins, so the weak signatures come last.
    AddDetector(std::make_unique<CMimeTypeDetectorID3v2>());
    AddDetector(std::make_unique<CMimeTypeDetectorPattern>());
    AddDetector(std::make_unique<CMimeTypeDetectorWave>());
    AddDetector(std::make_unique<CMimeTypeDetectorMp4>());
    AddDetector(std::make_unique<CMimeTypeDetectorMpegVideo>());
    AddDetector(std::make_unique<CMimeTypeDetectorAAC>());
    AddDetector(std::make_unique<CMimeTypeDetectorAc3>());
    AddDetector(std::make_unique<CMimeTypeDetectorWM>());
    AddDetector(std::make_unique<CMimeTypeDetectorOGG>());
    AddDetector(std::make_unique<CMimeTypeDetectorDV>());
    AddDetector(std::make_unique<CMimeTypeDetectorH263>());
    AddDetector(std::make_unique<CMimeTypeDetectorH264>());
    AddDetector(std::make_unique<CMimeTypeDetectorMpegAudio>());
    AddDetector(std::make_unique<CMimeTypeDetectorM4ES>());
    AddDetector(std::make_unique<CMimeTypeDetectorLATM>());
    AddDetector(std::make_unique<CMimeTypeDetectorSeamlessAudio>());
    AddDetector(std::make_unique<CMimeTypeDetectorPCX>());
    AddDetector(std::make_unique<CMimeTypeDetectorWMF>());
    AddDetector(std::make_unique<CMimeTypeDetectorTGA>());
    AddDetector(std::make_unique<CMimeTypeDetectorPNM>());
    AddDetector(std::make_unique<CMimeTypeDetectorICO>());
    AddDetector(std::make_unique<CMimeTypeDetectorBMP>());
    AddDetector(std::make_unique<CMimeTypeDetectorHEIC>());
    AddDetector(std::make_unique<CMimeTypeDetectorRAW>());
}

// Built on the first call; the language makes that first call safe when several threads arrive
// together.
CMimeTypeDictionary& CMimeTypeDictionary::Instance() {
    static CMimeTypeDictionary dictionary;
    return dictionary;
}

// The new detector is asked last, so it sees only content that the earlier ones did not recognise.
void CMimeTypeDictionary::AddDetector(std::unique_ptr<IMimeTypeDetector> detector) {
    m_detectors.push_back(std::move(detector));
}

// Stops at the first detector with an answer and does not merge the answers of several.
MimeTypeList CMimeTypeDictionary::Detect(Probe& probe) const {
    for (const auto& detector : m_detectors) {
        MimeTypeList types = detector->Detect(probe);
        if (types.empty()) continue;
        // Callers that need one type take the first, so the sorting decides which one they get,
        // not the order the detector gave.
        std::ranges::sort(types, {}, ViewOf);
        return types;
    }
    return {};
}

// A null stream, or one that cannot tell its position, gives an empty list. Detection starts at
// the current position, not at the start of the stream.
IKvUniqueStringContainer* CMimeTypeDictionary::DetectMimeTypes(IStream* stream) {
    uint64_t position = 0;
    if (!stream || FAILED(stream->Seek(0, STREAM_SEEK_CUR, &position))) return NewList(MimeTypeList());
    const auto probe = MakeRef<Probe>(*stream, position);
    const MimeTypeList types = Detect(*probe);
    // The detectors have moved the stream, so it is put at the start of the content as the probe
    // reports it.
    stream->Seek(int64_t(probe->ContentStart()), STREAM_SEEK_SET, nullptr);
    return NewList(types);
}

bool CMimeTypeDictionary::CanDetect(std::u16string_view mimeType) const {
    return std::ranges::any_of(m_detectors, [mimeType](const auto& detector) { return detector->Supports(mimeType); });
}

BOOL CMimeTypeDictionary::CanDetectMimeType(const char16_t* mimeType) {
    // Null is ruled out first, because a view cannot be made from a null pointer.
    return mimeType && CanDetect(mimeType);
}

// An unknown key gives a shared empty list, static so that the reference stays valid. Using find
// instead of the index operator leaves the map unchanged by a lookup.
const CMimeTypeDictionary::TextList& CMimeTypeDictionary::Lookup(const TextMap& map, std::u16string_view key) {
    static const TextList kNone;
    const auto found = map.find(key);
    return found == map.end() ? kNone : found->second;
}

// The type's own row goes before that of its group. Thus video/x-divx gives .divx, while
// video/xvid has no row and gives the .avi of video/avi. A type in no group resolves to an empty
// text, which is no key in the map.
const CMimeTypeDictionary::TextList& CMimeTypeDictionary::LookupWithAlias(const TextMap& map,
                                                                          std::u16string_view mimeType) {
    const TextList& direct = Lookup(map, mimeType);
    return direct.empty() ? Lookup(map, ResolveMimeAlias(mimeType)) : direct;
}

const CMimeTypeDictionary::TextList& CMimeTypeDictionary::MimeTypesOfExtension(std::u16string_view extension) const {
    return Lookup(m_extensionToMimes, extension);
}

const CMimeTypeDictionary::TextList& CMimeTypeDictionary::ClassesOfMimeType(std::u16string_view mimeType) const {
    return LookupWithAlias(m_mimeToClasses, mimeType);
}

// As in the other list queries below, a null argument gives null and an unknown one an empty list.
IKvUniqueStringContainer* CMimeTypeDictionary::GetExtensionsForMimeType(const char16_t* mimeType) {
    return mimeType ? NewList(LookupWithAlias(m_mimeToExtensions, mimeType)) : nullptr;
}

// Finds only the rows of exactly this class, not those of classes below it.
IKvUniqueStringContainer* CMimeTypeDictionary::GetExtensionsForUPnPClass(const char16_t* upnpClass) {
    return upnpClass ? NewList(Lookup(m_classToExtensions, upnpClass)) : nullptr;
}

IKvUniqueStringContainer* CMimeTypeDictionary::GetMimeTypesForExtension(const char16_t* extension) {
    return extension ? NewList(MimeTypesOfExtension(extension)) : nullptr;
}

IKvUniqueStringContainer* CMimeTypeDictionary::GetMimeTypesForUPnPClass(const char16_t* upnpClass) {
    return upnpClass ? NewList(Lookup(m_classToMimes, upnpClass)) : nullptr;
}

IKvUniqueStringContainer* CMimeTypeDictionary::GetUPnPClassesForMimeType(const char16_t* mimeType) {
    return mimeType ? NewList(ClassesOfMimeType(mimeType)) : nullptr;
}

// An extension can have several classes: .mp4 gives both the music track and the movie class.
IKvUniqueStringContainer* CMimeTypeDictionary::GetUPnPClassesForExtension(const char16_t* extension) {
    return extension ? NewList(Lookup(m_extensionToClasses, extension)) : nullptr;
}

std::u16string_view CMimeTypeDictionary::ResolveMimeAlias(std::u16string_view mimeType) {
    const MimeAliasGroup* group = FindAliasGroup(mimeType);
    return group ? group->front() : std::u16string_view();
}

// AreEquivalent must not get null, so a null on either side, or on both, gives FALSE here.
BOOL CMimeTypeDictionary::IsEquivalentMimeType(const char16_t* a, const char16_t* b) {
    return a && b && AreEquivalent(a, b);
}

// The list covers the whole group, the given type included. A type in no group gives an empty
// list, not one with itself.
IKvUniqueStringContainer* CMimeTypeDictionary::GetMimeTypeAliases(const char16_t* mimeType) {
    if (!mimeType) return nullptr;
    const MimeAliasGroup* group = FindAliasGroup(mimeType);
    if (!group) return NewList(MimeAliasGroup());
    // Every factory asks for the aliases of its types when it is made. The table's texts are literals, which end with
    // a NUL, so they need no copy to be added.
    std::array<const char16_t*, std::tuple_size_v<MimeAliasGroup>> members{};
    // Members fill a group from the front, so the first empty place ends them: audio/wav has two.
    // In a full group nothing is found, and the end of the array gives all eight.
    const auto end = std::ranges::find(*group, std::u16string_view());
    std::ranges::transform(group->begin(), end, members.begin(),
                           [](std::u16string_view member) { return member.data(); });
    return std::make_unique<CUniqueStringContainer>(members.data(), uint32_t(end - group->begin())).release();
}

// Here the canonical name goes first, even when the type has a row of its own: video/mp4v-es is
// looked up as video/mp4. One matching class among several is enough.
bool CMimeTypeDictionary::IsMimeTypeOfUPnPClass(const char16_t* mimeType, std::u16string_view upnpClass) const {
    if (!mimeType) return false;
    const std::u16string_view canonical = ResolveMimeAlias(mimeType);
    return std::ranges::any_of(Lookup(m_mimeToClasses, canonical.empty() ? mimeType : canonical),
                               [upnpClass](auto candidate) { return MimeKeyEqual(candidate, upnpClass); });
}

BOOL CMimeTypeDictionary::IsVideoMimeType(const char16_t* mimeType) {
    return IsMimeTypeOfUPnPClass(mimeType, UPnPClass::kMovie);
}

BOOL CMimeTypeDictionary::IsImageMimeType(const char16_t* mimeType) {
    return IsMimeTypeOfUPnPClass(mimeType, UPnPClass::kPhoto);
}

BOOL CMimeTypeDictionary::IsAudioMimeType(const char16_t* mimeType) {
    return IsMimeTypeOfUPnPClass(mimeType, UPnPClass::kMusicTrack);
}

BOOL CMimeTypeDictionary::IsPlaylistMimeType(const char16_t* mimeType) {
    return IsMimeTypeOfUPnPClass(mimeType, UPnPClass::kPlaylist);
}

}  // namespace KvMimeType

// The dictionary stays the property of this library; the caller must not delete it.
KvMimeType::IMimeTypeDictionary* GetMimeTypeDictionary() {
    return &KvMimeType::CMimeTypeDictionary::Instance();
}

// Content that no detector recognises still counts as success: the receiver then gets null. The
// size is checked while it is signed, since a negative one would turn into a huge length in the
// cast below.
HRESULT GetMimeTypeFromMemoryStream(const void* data, int size, KvMetaData::IStringReceiver* receiver) {
    using namespace KvMimeType;
    if (!data || size <= 0 || !receiver) return E_INVALIDARG;
    return CatchAsResult([&] {
        const auto stream = MakeRef<CBytesStream>(Bytes(static_cast<const uint8_t*>(data), size_t(size)));
        const MimeTypeList types = CMimeTypeDictionary::Instance().Detect(*MakeRef<Probe>(*stream, 0));
        receiver->Receive(types.empty() ? nullptr : types.front());
        return S_OK;
    });
}
