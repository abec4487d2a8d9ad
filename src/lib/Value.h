// A property's value of any type, and the one way to carry it between containers, whether keyed by name or by id.
#pragma once

#include <variant>

#include "KvMetaData/Host.h"
#include "KvMetaData/PropertyName.h"
#include "base/Bytes.h"

namespace KvMetaData {

/// The alternatives stand in the order of `PropertyType`.
using Value = std::variant<std::u16string, ByteVector, int32_t, TDimension, bool, double, FILETIME, int64_t>;

/// Containers refuse a null block, which is what an empty range may point to.
inline const void* BlockOf(Bytes bytes) {
    return bytes.empty() ? static_cast<const void*>("") : bytes.data();
}

template <class Container, class Key>
Value ReadValue(Container& source, Key key, PropertyType type) {
    switch (type) {
        case PropertyType::Long: return source.GetLong(key);
        case PropertyType::Dimension: return source.GetDimension(key);
        case PropertyType::Boolean: return source.GetBoolean(key);
        case PropertyType::Double: return source.GetDouble(key);
        case PropertyType::TimeStamp: return source.GetTimeStamp(key);
        case PropertyType::Int64: return source.GetInt64(key);
        case PropertyType::Binary: {
            CBinaryReceiver bytes;
            source.GetBinary(key, &bytes);
            return ByteVector(std::move(bytes));
        }
        case PropertyType::String: break;
    }
    CStringReceiver text;
    source.GetString(key, &text);
    return std::u16string(std::move(text));
}

template <class Container, class Key>
bool StoreValue(Container& target, Key key, const Value& value) {
    switch (PropertyType(value.index())) {
        case PropertyType::Long: return target.SetLong(key, std::get<int32_t>(value));
        case PropertyType::Dimension: return target.SetDimension(key, &std::get<TDimension>(value));
        case PropertyType::Boolean: return target.SetBoolean(key, std::get<bool>(value));
        case PropertyType::Double: return target.SetDouble(key, std::get<double>(value));
        case PropertyType::TimeStamp: return target.SetTimeStamp(key, &std::get<FILETIME>(value));
        case PropertyType::Int64: return target.SetInt64(key, &std::get<int64_t>(value));
        case PropertyType::Binary: {
            const auto& bytes = std::get<ByteVector>(value);
            return target.SetBinary(key, BlockOf(bytes), uint32_t(bytes.size()));
        }
        case PropertyType::String: break;
    }
    return target.SetString(key, std::get<std::u16string>(value).c_str());
}

}  // namespace KvMetaData
