// The containers that hold properties, and the receivers and lists through which values travel.
// A host may implement them itself; Host.h has ready-made ones.
#pragma once

#include "KvMetaData/Types.h"

/// A list of texts. One that the library hands out belongs to the caller, who ends it with `delete`.
class IKvStringContainer {
public:
    virtual uint32_t GetCount() = 0;
    /// Null at or beyond the count. The text stays valid until the list changes.
    virtual const char16_t* GetAt(uint32_t index) = 0;
    virtual ~IKvStringContainer() = default;
};

/// A list without duplicates, in ordinal order.
class IKvUniqueStringContainer : public IKvStringContainer {
public:
    /// Compares exactly, case included.
    virtual bool Contains(const char16_t* text) = 0;
};

namespace KvMetaData {

class IStringReceiver {
public:
    /// The text is valid only during the call. Null stands for the empty text.
    virtual void Receive(const char16_t* text) = 0;

protected:
    ~IStringReceiver() = default;
};

class IBinaryReceiver {
public:
    /// The bytes are valid only during the call. Null stands for none.
    virtual void Receive(const void* data, uint32_t size) = 0;

protected:
    ~IBinaryReceiver() = default;
};

/// The answers of `IPropertyContainer::GetAccessState`.
inline constexpr int32_t kAccessHandled = 0;      // editable, present and marked
inline constexpr int32_t kAccessUnhandled = 1;    // editable, and absent or not marked
inline constexpr int32_t kAccessNotEditable = 2;  // no writer's use of it is reported

/// Typed values by name. Getters never convert: an absent value, or one of another kind, reads as empty or zero.
/// While access tracking is on, reading or setting a value marks it; that is how a write reports what it stored.
/// Not safe for use by several threads at once.
class IPropertyContainer {
public:
    /// Both return 0, not the count. The container destroys itself when the count returns to 0.
    virtual HRESULT AddRef() = 0;
    virtual HRESULT Release() = 0;

    /// Does not mark.
    virtual bool HasProperty(const char16_t* name) = 0;

    virtual void GetString(const char16_t* name, IStringReceiver* receiver) = 0;
    virtual void GetBinary(const char16_t* name, IBinaryReceiver* receiver) = 0;
    virtual int32_t GetLong(const char16_t* name) = 0;
    virtual TDimension GetDimension(const char16_t* name) = 0;
    virtual bool GetBoolean(const char16_t* name) = 0;
    virtual double GetDouble(const char16_t* name) = 0;
    virtual FILETIME GetTimeStamp(const char16_t* name) = 0;
    virtual int64_t GetInt64(const char16_t* name) = 0;

    /// Each copies the value, replaces whatever the name held and returns whether it was stored.
    virtual bool SetString(const char16_t* name, const char16_t* value) = 0;
    virtual bool SetBinary(const char16_t* name, const void* data, uint32_t size) = 0;
    virtual bool SetLong(const char16_t* name, int32_t value) = 0;
    virtual bool SetDimension(const char16_t* name, const TDimension* value) = 0;
    virtual bool SetBoolean(const char16_t* name, bool value) = 0;
    virtual bool SetDouble(const char16_t* name, double value) = 0;
    virtual bool SetTimeStamp(const char16_t* name, const FILETIME* value) = 0;
    virtual bool SetInt64(const char16_t* name, const int64_t* value) = 0;

    /// Returns 0 whether or not the name was there.
    virtual HRESULT RemoveProperty(const char16_t* name) = 0;
    virtual HRESULT Clear() = 0;

    /// Walk the values in the ordinal order of their names. Beyond the count the receiver gets the empty text.
    virtual uint32_t GetCount() = 0;
    virtual void GetName(int32_t index, IStringReceiver* receiver) = 0;
    virtual void GetValueAsText(int32_t index, IStringReceiver* receiver) = 0;

    virtual void ResetAccessFlags() = 0;
    virtual void SetAccessTracking(BOOL on) = 0;
    /// Hand over the editable names that are present and marked (or not marked) as one block of NUL-terminated
    /// texts. The receiver is not called when there is none. Indexed names are never listed.
    virtual void GetAccessedNames(IBinaryReceiver* receiver) = 0;
    virtual void GetUnaccessedNames(IBinaryReceiver* receiver) = 0;
    /// Stores one of the `kAccess` values. E_POINTER for a null `state`.
    virtual HRESULT GetAccessState(const char16_t* name, int32_t* state) = 0;

    virtual ~IPropertyContainer() = default;
};

/// The properties of a file as a whole, and one sub-container for each of its streams.
/// A container handed out comes with a reference that the caller releases.
class IMetaDataContainer {
public:
    /// Both return 0, not the count. The container destroys itself when the count returns to 0.
    virtual HRESULT AddRef() = 0;
    virtual HRESULT Release() = 0;

    /// A null out pointer gives E_POINTER, an index out of range E_INVALIDARG.
    virtual HRESULT GetProperties(IPropertyContainer** properties) = 0;
    virtual HRESULT GetSubContainerCount(uint32_t* count) = 0;
    virtual HRESULT GetSubContainer(int32_t index, IPropertyContainer** container) = 0;
    /// Inserts an empty sub-container before `index`; an index out of range appends it.
    virtual HRESULT InsertSubContainer(int32_t index) = 0;
    virtual HRESULT RemoveSubContainer(int32_t index) = 0;
    /// Empties the file's properties and drops all sub-containers.
    virtual HRESULT Clear() = 0;

    virtual ~IMetaDataContainer() = default;
};

}  // namespace KvMetaData
