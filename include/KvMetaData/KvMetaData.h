// The library's 21 functions. Including this header brings in everything else but Host.h.
#pragma once

#include "KvMetaData/Handler.h"
#include "KvMetaData/MimeTypeDictionary.h"  // GetMimeTypeDictionary
#include "KvMetaData/Options.h"
#include "KvMetaData/Properties.h"
#include "KvMetaData/Ref.h"

/// 12 and 1010.
KV_EXPORT int32_t GetMetaDataInterfaceVersion();
KV_EXPORT int32_t GetMetaDataGeneration();

/// A new handler with the library's factories, or null when memory runs out. The two differ only in the type of the
/// pointer. End it with either release function, never with `delete`.
KV_EXPORT KvMetaData::IMetaDataHandler* GetMetaDataHandler2();
KV_EXPORT KvMetaData2::IMetaDataHandler2* GetMetaData2Handler();
/// Destroy a handler that no thread is using. E_FAIL for null or an object that the library did not make.
KV_EXPORT HRESULT ReleaseMetaDataHandler2(KvMetaData::IMetaDataHandler* handler);
KV_EXPORT HRESULT ReleaseMetaData2Handler(KvMetaData2::IMetaDataHandler2* handler);

/// Hands the receiver the MIME type of the bytes, or null when none is recognised; S_OK either way.
/// E_INVALIDARG for a null pointer or a size below 1.
KV_EXPORT HRESULT GetMimeTypeFromMemoryStream(const void* data, int size, KvMetaData::IStringReceiver* receiver);
/// Runs `handler->Extract` over the bytes and returns its result. E_INVALIDARG as above.
KV_EXPORT HRESULT GetPropertiesFromMemoryStream(const void* data, int size, KvMetaData::IMetaDataContainer* result,
                                                KvMetaData::IMetaDataHandler* handler);

/// Translate between names and ids. A member of an indexed group has the group's id plus its index (0 to 999).
/// E_POINTER for a null pointer; E_FAIL, with nothing stored, for an unknown name or id.
KV_EXPORT HRESULT Name2PropertyId(const char16_t* name, uint32_t* id);
KV_EXPORT HRESULT Id2PropertyName(uint32_t id, KvMetaData::IStringReceiver* receiver);
/// Stores a `KvMetaData::PropertyType`.
KV_EXPORT HRESULT Id2PropertyType(uint32_t id, uint32_t* type);

/// Copy one value, or remove it from the target when the source lacks it. False when the target refuses the value
/// or an argument is null.
KV_EXPORT bool CopyPropertyString(const char16_t* name, KvMetaData::IPropertyContainer* source,
                                  KvMetaData::IPropertyContainer* target);
KV_EXPORT bool CopyPropertyLong(const char16_t* name, KvMetaData::IPropertyContainer* source,
                                KvMetaData::IPropertyContainer* target);
KV_EXPORT bool CopyPropertyDimension(const char16_t* name, KvMetaData::IPropertyContainer* source,
                                     KvMetaData::IPropertyContainer* target);
KV_EXPORT bool CopyPropertyBoolean(const char16_t* name, KvMetaData::IPropertyContainer* source,
                                   KvMetaData::IPropertyContainer* target);
KV_EXPORT bool CopyPropertyDouble(const char16_t* name, KvMetaData::IPropertyContainer* source,
                                  KvMetaData::IPropertyContainer* target);
KV_EXPORT bool CopyPropertyTimeStamp(const char16_t* name, KvMetaData::IPropertyContainer* source,
                                     KvMetaData::IPropertyContainer* target);
KV_EXPORT bool CopyPropertyInt64(const char16_t* name, KvMetaData::IPropertyContainer* source,
                                 KvMetaData::IPropertyContainer* target);

/// Make the target's cover art, or all its tags and cover art, those of the source. They go on after a value that
/// cannot be copied and then return E_FAIL. E_POINTER for a null container.
KV_EXPORT HRESULT CopyCoverArt(KvMetaData::IPropertyContainer* source, KvMetaData::IPropertyContainer* target);
KV_EXPORT HRESULT CopyTags(KvMetaData::IPropertyContainer* source, KvMetaData::IPropertyContainer* target);
