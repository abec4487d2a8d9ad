// The typed view through which the library reads and fills property containers.
#pragma once

#include <concepts>
#include <optional>

#include "KvMetaData/Host.h"
#include "KvMetaData/Properties.h"
#include "base/Bytes.h"

namespace KvMetaData {

/// A property name with its type, for tables whose rows differ in type.
struct AnyProperty {
    template <PropertyType kType>
    constexpr AnyProperty(TPropertyName<kType> property) : name(property.name), type(kType) {}
    constexpr AnyProperty(const char16_t* name, PropertyType type) : name(name), type(type) {}

    const char16_t* name;
    PropertyType type;
};

/// A cheap handle: copies share the container, and a const handle can change it. While a write tracks access, `Get`,
/// `Find` and `Set` mark the value as handled; `Has` does not. To store a value under another type than the table's,
/// name it anew: `LongProperty{Property::DiscNumber}`.
class Properties {
public:
    /// Borrows a container, without touching its reference count.
    explicit Properties(IPropertyContainer& container) : m_container(&container) {}
    explicit Properties(Ref<IPropertyContainer> container)
        : m_container(container.Get()), m_owner(std::move(container)) {}
    /// A new, empty container.
    static Properties Create() { return Properties(Ref(CreatePropertyContainer())); }

    IPropertyContainer& Container() const { return *m_container; }

    bool Has(const char16_t* name) const { return m_container->HasProperty(name); }
    void Remove(const char16_t* name) const { m_container->RemoveProperty(name); }
    /// One of the `kAccess` values.
    int32_t AccessState(const char16_t* name) const;
    /// Reads the value only for the mark that this leaves.
    void MarkHandled(const char16_t* name) const { m_container->GetLong(name); }
    /// In ordinal order.
    std::vector<std::u16string> Names() const;

    /// Empty or zero when absent.
    std::u16string Get(StringProperty name) const;
    ByteVector Get(BinaryProperty name) const;
    int32_t Get(LongProperty name) const { return m_container->GetLong(name); }
    TDimension Get(DimensionProperty name) const { return m_container->GetDimension(name); }
    bool Get(BooleanProperty name) const { return m_container->GetBoolean(name); }
    double Get(DoubleProperty name) const { return m_container->GetDouble(name); }
    FILETIME Get(TimeStampProperty name) const { return m_container->GetTimeStamp(name); }
    int64_t Get(Int64Property name) const { return m_container->GetInt64(name); }

    template <class Name>
    auto Find(const Name& name) const -> std::optional<decltype(Get(name))> {
        if (!Has(name)) return std::nullopt;
        return Get(name);
    }

    /// A text ends at its first NUL. An integer keeps its low 32 bits; a fraction must be converted by the caller.
    bool Set(StringProperty name, const char16_t* text) const { return m_container->SetString(name, text); }
    bool Set(StringProperty name, const std::u16string& text) const { return Set(name, text.c_str()); }
    bool Set(StringProperty name, std::u16string_view text) const { return Set(name, std::u16string(text)); }
    bool Set(BinaryProperty name, Bytes bytes) const;
    bool Set(LongProperty name, std::integral auto value) const { return m_container->SetLong(name, int32_t(value)); }
    bool Set(DimensionProperty name, TDimension size) const { return m_container->SetDimension(name, &size); }
    bool Set(BooleanProperty name, std::same_as<bool> auto value) const { return m_container->SetBoolean(name, value); }
    bool Set(DoubleProperty name, double value) const { return m_container->SetDouble(name, value); }
    bool Set(TimeStampProperty name, FILETIME time) const { return m_container->SetTimeStamp(name, &time); }
    bool Set(Int64Property name, int64_t value) const { return m_container->SetInt64(name, &value); }

    bool SetResolution(std::integral auto width, std::integral auto height) const {
        return Set(Property::Resolution, {int32_t(width), int32_t(height)});
    }

    /// Sets DurationPrecise, and Duration without the fraction.
    void SetDuration(double seconds) const;

private:
    IPropertyContainer* m_container;
    Ref<IPropertyContainer> m_owner;
};

/// Makes the target's value that of the source, removing it when the source has none.
bool CopyProperty(AnyProperty property, const Properties& source, const Properties& target);

/// "Did this value change?" True when both lack the property or hold equal values; reading marks them as handled.
/// A writer compares what the file gives with the host's container, and leaves the stored bytes alone when they agree.
bool HaveSameValue(AnyProperty property, const Properties& a, const Properties& b);

}  // namespace KvMetaData
