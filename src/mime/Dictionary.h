// The one MIME-type dictionary, which also owns the chain of content detectors.
#pragma once

#include <map>
#include <memory>

#include "KvMetaData/MimeTypeDictionary.h"
#include "mime/detectors/Detector.h"

namespace KvMimeType {

/// Both ignore one leading dot and the case of ASCII letters. The order is for searching, not for listing: shorter
/// keys come first.
struct MimeKeyLess {
    bool operator()(std::u16string_view a, std::u16string_view b) const;
};
bool MimeKeyEqual(std::u16string_view a, std::u16string_view b);

class CMimeTypeDictionary final : public IMimeTypeDictionary {
public:
    /// Views of the constant tables, in ordinal order and without duplicates.
    using TextList = std::vector<std::u16string_view>;

    CMimeTypeDictionary();
    static CMimeTypeDictionary& Instance();

    IKvUniqueStringContainer* DetectMimeTypes(IStream* stream) override;
    IKvUniqueStringContainer* GetExtensionsForMimeType(const char16_t* mimeType) override;
    IKvUniqueStringContainer* GetExtensionsForUPnPClass(const char16_t* upnpClass) override;
    IKvUniqueStringContainer* GetMimeTypesForExtension(const char16_t* extension) override;
    IKvUniqueStringContainer* GetMimeTypesForUPnPClass(const char16_t* upnpClass) override;
    IKvUniqueStringContainer* GetUPnPClassesForMimeType(const char16_t* mimeType) override;
    IKvUniqueStringContainer* GetUPnPClassesForExtension(const char16_t* extension) override;
    BOOL IsEquivalentMimeType(const char16_t* a, const char16_t* b) override;
    IKvUniqueStringContainer* GetMimeTypeAliases(const char16_t* mimeType) override;
    BOOL IsVideoMimeType(const char16_t* mimeType) override;
    BOOL IsImageMimeType(const char16_t* mimeType) override;
    BOOL IsAudioMimeType(const char16_t* mimeType) override;
    BOOL IsPlaylistMimeType(const char16_t* mimeType) override;
    BOOL CanDetectMimeType(const char16_t* mimeType) override;

    /// What the operations above answer, without a list to own.
    MimeTypeList Detect(Probe& probe) const;
    const TextList& MimeTypesOfExtension(std::u16string_view extension) const;
    const TextList& ClassesOfMimeType(std::u16string_view mimeType) const;
    bool CanDetect(std::u16string_view mimeType) const;

    /// The canonical member of the type's alias group; empty when it is in none.
    static std::u16string_view ResolveMimeAlias(std::u16string_view mimeType);
    bool IsMimeTypeOfUPnPClass(const char16_t* mimeType, std::u16string_view upnpClass) const;
    /// Appends a detector to the chain. Not while other threads use the dictionary.
    void AddDetector(std::unique_ptr<IMimeTypeDetector> detector);

private:
    using TextMap = std::map<std::u16string_view, TextList, MimeKeyLess>;

    static const TextList& Lookup(const TextMap& map, std::u16string_view key);
    static const TextList& LookupWithAlias(const TextMap& map, std::u16string_view mimeType);
    void IndexTypeTable();
    void AddBuiltInDetectors();

    std::vector<std::unique_ptr<IMimeTypeDetector>> m_detectors;
    TextMap m_mimeToExtensions;
    TextMap m_mimeToClasses;
    TextMap m_extensionToMimes;
    TextMap m_extensionToClasses;
    TextMap m_classToMimes;
    TextMap m_classToExtensions;
};

}  // namespace KvMimeType
