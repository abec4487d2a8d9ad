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

}  // namespace KvMetaData
