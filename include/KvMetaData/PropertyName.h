// Property names that carry the type of their value.
#pragma once

#include <cstdint>
#include <string>

namespace KvMetaData {

/// The codes that `Id2PropertyType` reports.
enum class PropertyType : uint32_t { String, Binary, Long, Dimension, Boolean, Double, TimeStamp, Int64 };

/// Converts to the plain name wherever an interface takes one.
template <PropertyType kType>
struct TPropertyName {
    const char16_t* name;

    constexpr operator const char16_t*() const { return name; }
};

/// One member of an indexed group. It owns its text, so it must outlive the names converted from it.
template <PropertyType kType>
struct TIndexedName {
    std::u16string name;

    operator const char16_t*() const { return name.c_str(); }
    operator TPropertyName<kType>() const { return {name.c_str()}; }
};

/// A group of properties whose names are a prefix and an index from 0: `Property::ChapterStart[2]`.
template <PropertyType kType>
struct TPropertyGroup {
    const char16_t* prefix;

    TIndexedName<kType> operator[](uint32_t index) const {
        const std::string digits = std::to_string(index);
        TIndexedName<kType> member{prefix};
        member.name.append(digits.begin(), digits.end());
        return member;
    }
};

using StringProperty = TPropertyName<PropertyType::String>;
using BinaryProperty = TPropertyName<PropertyType::Binary>;
using LongProperty = TPropertyName<PropertyType::Long>;
using DimensionProperty = TPropertyName<PropertyType::Dimension>;
using BooleanProperty = TPropertyName<PropertyType::Boolean>;
using DoubleProperty = TPropertyName<PropertyType::Double>;
using TimeStampProperty = TPropertyName<PropertyType::TimeStamp>;
using Int64Property = TPropertyName<PropertyType::Int64>;

using StringGroup = TPropertyGroup<PropertyType::String>;
using BinaryGroup = TPropertyGroup<PropertyType::Binary>;
using LongGroup = TPropertyGroup<PropertyType::Long>;
using DoubleGroup = TPropertyGroup<PropertyType::Double>;

}  // namespace KvMetaData
