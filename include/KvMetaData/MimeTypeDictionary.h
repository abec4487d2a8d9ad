// The library's vocabulary of file extensions, MIME types and UPnP classes, and its recognition of content.
#pragma once

#include "KvMetaData/Containers.h"
#include "KvMetaData/Stream.h"

namespace KvMimeType {

/// Never changes, so any number of threads may use it at once. Lookups ignore the case of ASCII letters and one
/// leading dot. Every list is new and belongs to the caller, who ends it with `delete`; a null text gives a null
/// list or false.
class IMimeTypeDictionary {
public:
    /// The types that the content may have: empty when it is not recognised or `stream` is null. The stream keeps its
    /// position unless it opens with ID3v2 tags; then it is left behind them.
    virtual IKvUniqueStringContainer* DetectMimeTypes(IStream* stream) = 0;

    /// Extensions come with their dots.
    virtual IKvUniqueStringContainer* GetExtensionsForMimeType(const char16_t* mimeType) = 0;
    virtual IKvUniqueStringContainer* GetExtensionsForUPnPClass(const char16_t* upnpClass) = 0;
    virtual IKvUniqueStringContainer* GetMimeTypesForExtension(const char16_t* extension) = 0;
    virtual IKvUniqueStringContainer* GetMimeTypesForUPnPClass(const char16_t* upnpClass) = 0;
    virtual IKvUniqueStringContainer* GetUPnPClassesForMimeType(const char16_t* mimeType) = 0;
    virtual IKvUniqueStringContainer* GetUPnPClassesForExtension(const char16_t* extension) = 0;

    /// Whether both name one format: they are equal but for case, or aliases of each other.
    virtual BOOL IsEquivalentMimeType(const char16_t* a, const char16_t* b) = 0;
    /// All names of the format, the given one included; empty when it has no aliases.
    virtual IKvUniqueStringContainer* GetMimeTypeAliases(const char16_t* mimeType) = 0;

    /// By UPnP class: movie, photo, music track (which an audio book is not) and playlist.
    virtual BOOL IsVideoMimeType(const char16_t* mimeType) = 0;
    virtual BOOL IsImageMimeType(const char16_t* mimeType) = 0;
    virtual BOOL IsAudioMimeType(const char16_t* mimeType) = 0;
    virtual BOOL IsPlaylistMimeType(const char16_t* mimeType) = 0;

    /// Whether a detector answers for exactly this text, so that content it does not recognise is hardly of the type.
    virtual BOOL CanDetectMimeType(const char16_t* mimeType) = 0;

    virtual ~IMimeTypeDictionary() = default;
};

}  // namespace KvMimeType

/// The one dictionary. It lives as long as the library; do not delete it.
KV_EXPORT KvMimeType::IMimeTypeDictionary* GetMimeTypeDictionary();
