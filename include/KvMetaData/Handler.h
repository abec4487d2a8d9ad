// The handler, which reads and writes files, and the contract of the format factories that it runs.
#pragma once

#include "KvMetaData/Containers.h"
#include "KvMetaData/IdContainers.h"
#include "KvMetaData/Stream.h"

namespace KvMetaData {

/// The bits of `IMetaDataFactory::GetCapabilities`.
inline constexpr uint32_t kCanExtract = 0x1;
inline constexpr uint32_t kCanWriteToStream = 0x100;
inline constexpr uint32_t kCanWriteToUri = 0x200;

/// Serves one format. A host may register factories of its own. Several threads may run one factory at once.
class IMetaDataFactory {
public:
    /// Both return the new count; the factory destroys itself at 0.
    virtual uint32_t AddRef() = 0;
    virtual int32_t Release() = 0;

    virtual uint32_t GetCapabilities() = 0;
    /// Stores a new list, which passes to the caller, of the properties that must be extracted before this factory
    /// can work; or leaves `*required` alone when it needs none.
    virtual HRESULT GetRequiredProperties(IKvUniqueStringContainer* requested, IKvUniqueStringContainer** required) = 0;

    /// Adds what it knows of the stream to `result`; fails for content of another format. `requested` is null when
    /// everything is wanted. The stream may be left at any position.
    virtual HRESULT Extract(IKvUniqueStringContainer* requested, IStream* stream, IMetaDataContainer* result) = 0;
    /// Store the values of `source`; E_NOTIMPL without the matching capability.
    virtual HRESULT WriteToStream(IStream* stream, IMetaDataContainer* source) = 0;
    virtual HRESULT WriteToUri(const char16_t* uri, IMetaDataContainer* source) = 0;

    virtual ~IMetaDataFactory() = default;
};

/// Runs its factories in ascending order of priority. Any number of threads may use one handler at once.
/// A null argument gives E_POINTER, a lock that stays taken for a minute E_UNEXPECTED. No operation throws.
class IMetaDataHandler {
public:
    /// Describes the stream into `result`, which should be empty but for presets such as the MIME type. `requested`
    /// names what is wanted (null: everything); more may be stored. The stream's position is kept.
    /// Returns S_OK when a factory succeeded and S_FALSE when none did; where the stream refused a read, its answer,
    /// and `result` holds what was found all the same.
    virtual HRESULT Extract(IKvStringContainer* requested, IStream* stream, IMetaDataContainer* result) = 0;
    /// Makes the file's tags those of `source`: a value that is absent there is removed from the file, so extract
    /// first and edit the result. Returns S_OK when a writer succeeded and S_FALSE, a success code, when none did.
    /// The access marks of `source` then tell which values were stored.
    virtual HRESULT WriteToStream(IStream* stream, IMetaDataContainer* source) = 0;
    /// The same for the formats that are written by path or file URL. Close the stream first.
    virtual HRESULT WriteToUri(const char16_t* uri, IMetaDataContainer* source) = 0;

    /// Adds the factory, with a reference, at priority 0.5. ZEL_E_ALREADY_EXISTS when it is registered already.
    virtual HRESULT RegisterFactory(IMetaDataFactory* factory) = 0;
    /// These three give ZEL_E_NOT_FOUND for a factory that is not registered.
    virtual HRESULT UnregisterFactory(IMetaDataFactory* factory) = 0;
    virtual HRESULT GetFactoryPriority(IMetaDataFactory* factory, double* priority) = 0;
    virtual HRESULT SetFactoryPriority(IMetaDataFactory* factory, double priority) = 0;
    virtual HRESULT GetFactoryCount(int* count) = 0;
    /// Hands out a factory, in run order, with a reference for the caller. E_INVALIDARG at or beyond the count.
    virtual HRESULT GetFactory(int index, IMetaDataFactory** factory) = 0;

    /// Keeps a reference to the container, whose string values (see Options.h) are read at each use.
    virtual HRESULT SetOptions(IPropertyContainer* options) = 0;
    /// Hands out the options with a reference for the caller. E_FAIL when none were set.
    virtual HRESULT GetOptions(IPropertyContainer** options) = 0;

    virtual ~IMetaDataHandler() = default;
};

}  // namespace KvMetaData

namespace KvMetaData2 {

/// The same three roads for hosts that keep properties by id. An id or name outside the table gives E_FAIL.
class IMetaDataHandler2 : public KvMetaData::IMetaDataHandler {
public:
    /// Empties `result` first. Requested ids after an unknown one are dropped.
    virtual HRESULT ExtractById(IKvIdContainer* requested, IStream* stream, IMetaDataContainer2* result) = 0;
    virtual HRESULT WriteToStreamById(IStream* stream, IMetaDataContainer2* source) = 0;
    virtual HRESULT WriteToUriById(const char16_t* uri, IMetaDataContainer2* source) = 0;
};

}  // namespace KvMetaData2
