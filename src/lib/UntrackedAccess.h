// Lets a writer look at a value that it may not be able to store.
#pragma once

#include "lib/Properties.h"

namespace KvMetaData {

/// While it lives, nothing is marked as handled. For use during a write only, since it ends by turning tracking on.
class UntrackedAccess {
public:
    explicit UntrackedAccess(const Properties& source) : m_container(source.Container()) {
        m_container.SetAccessTracking(false);
    }
    UntrackedAccess(const UntrackedAccess&) = delete;
    ~UntrackedAccess() { m_container.SetAccessTracking(true); }

private:
    IPropertyContainer& m_container;
};

/// The value, if there is one, without marking it: a writer marks it once it has stored it, or found it stored.
template <class Name>
auto Peek(const Properties& source, const Name& name) {
    const UntrackedAccess untracked(source);
    return source.Find(name);
}

/// `HaveSameValue` without marking the source's value.
inline bool PeekSameValue(AnyProperty property, const Properties& source, const Properties& other) {
    const UntrackedAccess untracked(source);
    return HaveSameValue(property, source, other);
}

}  // namespace KvMetaData
