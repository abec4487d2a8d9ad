// The containers of the handler's by-id operations. The host implements them; each operation does what its
// counterpart in Containers.h does, with a property id (see Name2PropertyId) in place of the name.
#pragma once

#include "KvMetaData/Containers.h"

/// The ids of the requested properties.
class IKvIdContainer {
public:
    virtual uint32_t GetCount() = 0;
    virtual uint32_t GetAt(uint32_t index) = 0;
    virtual ~IKvIdContainer() = default;
};

namespace KvMetaData2 {

class IPropertyContainer2 {
public:
    virtual HRESULT AddRef() = 0;
    virtual HRESULT Release() = 0;

    virtual bool HasProperty(uint32_t id) = 0;

    virtual void GetString(uint32_t id, KvMetaData::IStringReceiver* receiver) = 0;
    virtual void GetBinary(uint32_t id, KvMetaData::IBinaryReceiver* receiver) = 0;
    virtual int32_t GetLong(uint32_t id) = 0;
    virtual KvMetaData::TDimension GetDimension(uint32_t id) = 0;
    virtual bool GetBoolean(uint32_t id) = 0;
    virtual double GetDouble(uint32_t id) = 0;
    virtual FILETIME GetTimeStamp(uint32_t id) = 0;
    virtual int64_t GetInt64(uint32_t id) = 0;

    virtual bool SetString(uint32_t id, const char16_t* value) = 0;
    virtual bool SetBinary(uint32_t id, const void* data, uint32_t size) = 0;
    virtual bool SetLong(uint32_t id, int32_t value) = 0;
    virtual bool SetDimension(uint32_t id, const KvMetaData::TDimension* value) = 0;
    virtual bool SetBoolean(uint32_t id, bool value) = 0;
    virtual bool SetDouble(uint32_t id, double value) = 0;
    virtual bool SetTimeStamp(uint32_t id, const FILETIME* value) = 0;
    virtual bool SetInt64(uint32_t id, const int64_t* value) = 0;

    virtual HRESULT RemoveProperty(uint32_t id) = 0;
    virtual HRESULT Clear() = 0;

    virtual int32_t GetCount() = 0;
    virtual HRESULT GetId(uint32_t index, uint32_t* id) = 0;

    /// The library never calls these six, so a host need not override them.
    virtual void GetValueAsText(uint32_t /*index*/, KvMetaData::IStringReceiver* /*receiver*/) {}
    virtual void ResetAccessFlags() {}
    virtual void SetAccessTracking(BOOL /*on*/) {}
    virtual void GetAccessedIds(KvMetaData::IBinaryReceiver* /*receiver*/) {}
    virtual void GetUnaccessedIds(KvMetaData::IBinaryReceiver* /*receiver*/) {}
    virtual HRESULT GetAccessState(uint32_t /*id*/, int32_t* /*state*/) { return E_NOTIMPL; }

    /// Called after a write for each editable property that a writer stored.
    virtual HRESULT SetAccessed(uint32_t id, bool accessed) = 0;

    virtual ~IPropertyContainer2() = default;
};

class IMetaDataContainer2 {
public:
    virtual HRESULT AddRef() = 0;
    virtual HRESULT Release() = 0;

    virtual HRESULT GetProperties(IPropertyContainer2** properties) = 0;
    virtual HRESULT GetSubContainerCount(uint32_t* count) = 0;
    virtual HRESULT GetSubContainer(uint32_t index, IPropertyContainer2** container) = 0;
    virtual HRESULT InsertSubContainer(int32_t index) = 0;
    virtual HRESULT RemoveSubContainer(int32_t index) = 0;
    virtual HRESULT Clear() = 0;

    virtual ~IMetaDataContainer2() = default;
};

}  // namespace KvMetaData2
