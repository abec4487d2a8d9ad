// The library's property container.
#pragma once

#include <vector>

#include "lib/Counted.h"
#include "lib/Value.h"

namespace KvMetaData {

class CPropertyContainerImpl final : public TCounted<IPropertyContainer> {
public:
    CPropertyContainerImpl() = default;
    /// Copies the values and their marks; tracking starts off.
    CPropertyContainerImpl(const CPropertyContainerImpl& other)
        : TCounted(other),
          m_names(other.m_names),
          m_records(other.m_records),
          m_order(other.m_order),
          m_index(other.m_index) {}

    bool HasProperty(const char16_t* name) override { return Find(name) != nullptr; }

    void GetString(const char16_t* name, IStringReceiver* receiver) override;
    void GetBinary(const char16_t* name, IBinaryReceiver* receiver) override;
    int32_t GetLong(const char16_t* name) override { return ReadOrZero<int32_t>(name); }
    TDimension GetDimension(const char16_t* name) override { return ReadOrZero<TDimension>(name); }
    bool GetBoolean(const char16_t* name) override { return ReadOrZero<bool>(name); }
    double GetDouble(const char16_t* name) override { return ReadOrZero<double>(name); }
    FILETIME GetTimeStamp(const char16_t* name) override { return ReadOrZero<FILETIME>(name); }
    int64_t GetInt64(const char16_t* name) override { return ReadOrZero<int64_t>(name); }

    bool SetString(const char16_t* name, const char16_t* value) override;
    bool SetBinary(const char16_t* name, const void* data, uint32_t size) override;
    bool SetLong(const char16_t* name, int32_t value) override { return Store(name, value); }
    bool SetDimension(const char16_t* name, const TDimension* value) override { return value && Store(name, *value); }
    bool SetBoolean(const char16_t* name, bool value) override { return Store(name, value); }
    bool SetDouble(const char16_t* name, double value) override { return Store(name, value); }
    bool SetTimeStamp(const char16_t* name, const FILETIME* value) override { return value && Store(name, *value); }
    bool SetInt64(const char16_t* name, const int64_t* value) override { return value && Store(name, *value); }

    HRESULT RemoveProperty(const char16_t* name) override;
    HRESULT Clear() override;

    uint32_t GetCount() override { return uint32_t(m_records.size()); }
    void GetName(int32_t index, IStringReceiver* receiver) override;
    void GetValueAsText(int32_t index, IStringReceiver* receiver) override;

    void ResetAccessFlags() override;
    void SetAccessTracking(BOOL on) override { m_tracking = on != 0; }
    void GetAccessedNames(IBinaryReceiver* receiver) override { ListEditableNames(true, receiver); }
    void GetUnaccessedNames(IBinaryReceiver* receiver) override { ListEditableNames(false, receiver); }
    HRESULT GetAccessState(const char16_t* name, int32_t* state) override;

private:
    struct PropertyValue {
        uint32_t nameStart;  // in m_names
        uint32_t nameSize;
        Value value;
        bool accessed = false;
    };
    /// Factories and hosts look names up far more often than they add them, so a lookup goes by the names' keys; the
    /// records stay where they were added, and the ordinal order of their names is kept apart for the listing.
    struct Keyed {
        uint64_t key;
        uint32_t position;  // in m_records
    };
    using Index = std::vector<Keyed>;
    using Order = std::vector<uint32_t>;

    std::u16string_view NameOf(const PropertyValue& record) const {
        return {&m_names[record.nameStart], record.nameSize};
    }
    Order::iterator LowerBound(std::u16string_view name);
    Index::iterator Locate(std::u16string_view name, uint64_t key);
    PropertyValue* Find(std::u16string_view name);
    PropertyValue* Find(const char16_t* name);
    PropertyValue* At(int32_t index);
    /// Marks the record, if there is one, and gives its value.
    const Value* Use(PropertyValue* record) const;
    bool Store(const char16_t* name, Value value);
    void ListEditableNames(bool accessed, IBinaryReceiver* receiver);

    template <class T>
    T ReadOrZero(const char16_t* name) {
        const T* value = std::get_if<T>(Use(Find(name)));
        return value ? *value : T{};
    }

    std::u16string m_names;                // the records' names, each with a NUL behind it, in one block
    std::vector<PropertyValue> m_records;  // in the order in which they were added
    Order m_order;                         // their positions in the ordinal order of their names
    Index m_index;                         // their positions in the order of their keys
    bool m_tracking = false;
};

}  // namespace KvMetaData
