/*
 * Implements the parts of the typed property view that need more than one container call, and the
 * copying and comparing of single properties. Values pass through ReadValue and StoreValue as a
 * variant whose alternative follows the requested type, which is why std::get may name it
 * directly. The view holds no values itself, so each call acts on the shared container.
 */
#include "lib/Properties.h"

#include <cmath>

#include "base/Numbers.h"
#include "lib/Value.h"

namespace KvMetaData {

int32_t Properties::AccessState(const char16_t* name) const {
    int32_t state = kAccessNotEditable;
    return SUCCEEDED(m_container->GetAccessState(name, &state)) ? state : kAccessNotEditable;
}

std::vector<std::u16string> Properties::Names() const {
    std::vector<std::u16string> names(m_container->GetCount());
    for (size_t i = 0; i < names.size(); ++i) {
        CStringReceiver name;
        m_container->GetName(int32_t(i), &name);
        names[i] = std::move(name);
    }
    return names;
}

std::u16string Properties::Get(StringProperty name) const {
    return std::get<std::u16string>(ReadValue(*m_container, name.name, PropertyType::String));
}

ByteVector Properties::Get(BinaryProperty name) const {
    return std::get<ByteVector>(ReadValue(*m_container, name.name, PropertyType::Binary));
}

bool Properties::Set(BinaryProperty name, Bytes bytes) const {
    // The size is tested before it is narrowed; otherwise a block of 4294967297 bytes would be
    // stored with length 1.
    return bytes.size() <= UINT32_MAX && m_container->SetBinary(name, BlockOf(bytes), uint32_t(bytes.size()));
}

void Properties::SetDuration(double seconds) const {
    // Saturate keeps a duration too long for 32 bits at the limit, while DurationPrecise gets the
    // unlimited value. For 3.9 seconds the two hold 3 and 3.9.
    Set(Property::Duration, Saturate<int32_t>(seconds));
    Set(Property::DurationPrecise, seconds);
}

bool CopyProperty(AnyProperty property, const Properties& source, const Properties& target) {
    if (!source.Has(property.name)) return target.Container().RemoveProperty(property.name) == S_OK;
    return StoreValue(target.Container(), property.name, ReadValue(source.Container(), property.name, property.type));
}

bool HaveSameValue(AnyProperty property, const Properties& a, const Properties& b) {
    const Value first = ReadValue(a.Container(), property.name, property.type);
    const Value second = ReadValue(b.Container(), property.name, property.type);
    // NaN is unequal to itself, so without this two stored NaN values would look like a change.
    // The type test must come first, as std::get<double> throws for another alternative.
    const bool bothNan = property.type == PropertyType::Double && std::isnan(std::get<double>(first)) &&
                         std::isnan(std::get<double>(second));
    // Comparing presence as well tells a missing property from a stored zero or empty text, since
    // both read the same.
    return a.Has(property.name) == b.Has(property.name) && (first == second || bothNan);
}

}  // namespace KvMetaData
