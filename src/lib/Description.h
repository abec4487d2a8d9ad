// A file's properties together with those of its streams, as a factory sees the host's metadata container.
#pragma once

#include "lib/Properties.h"

namespace KvMetaData {

/// Is itself the properties of the file as a whole. When the host's container fails a call, `CComException` carries
/// its code to the factory's entry, which returns it.
class Description : public Properties {
public:
    /// Borrows a container, without touching its reference count.
    explicit Description(IMetaDataContainer& container);
    /// A new, empty container.
    static Description Create();

    IMetaDataContainer& MetaData() const { return *m_metaData; }

    uint32_t StreamCount() const;
    Properties Stream(uint32_t index) const;
    /// Appends a sub-container, empty or with its StreamType and StreamFormat.
    Properties AddStream() const;
    Properties AddStream(std::u16string_view type, std::u16string_view format) const;
    void RemoveStream(uint32_t index) const;

private:
    IMetaDataContainer* m_metaData;
    Ref<IMetaDataContainer> m_owner;
};

}  // namespace KvMetaData
