/*
 * Wraps a metadata container so that file properties and stream sub-containers are reached by
 * plain calls, with a failing container call turned into an exception.
 */
#include "lib/Description.h"

#include "foundation/ComException.h"

namespace KvMetaData {
namespace {

// Success with a null container is turned into E_FAIL, so callers of Obtain can rely on a non-null
// result.
template <class Request>
Ref<IPropertyContainer> Obtain(Request request) {
    Ref<IPropertyContainer> container;
    ThrowIfFailed(request(container.Put()));
    if (!container) ThrowHResult(E_FAIL);
    return container;
}

}  // namespace

Description::Description(IMetaDataContainer& container)
    : Properties(Obtain([&](auto out) { return container.GetProperties(out); })), m_metaData(&container) {}

Description Description::Create() {
    Ref container(CreateMetaDataContainer());
    Description description(*container);
    // The move leaves the container where it is, so m_metaData stays valid, and from here on the
    // description keeps it alive.
    description.m_owner = std::move(container);
    return description;
}

uint32_t Description::StreamCount() const {
    uint32_t count = 0;
    ThrowIfFailed(m_metaData->GetSubContainerCount(&count));
    return count;
}

Properties Description::Stream(uint32_t index) const {
    return Properties(Obtain([&](auto out) { return m_metaData->GetSubContainer(int32_t(index), out); }));
}

Properties Description::AddStream() const {
    ThrowIfFailed(m_metaData->InsertSubContainer(-1));
    // The insertion returns no container, so the new one is fetched as the last: with two streams
    // before, index 2.
    return Stream(StreamCount() - 1);
}

Properties Description::AddStream(std::u16string_view type, std::u16string_view format) const {
    Properties stream = AddStream();
    stream.Set(Property::StreamType, type);
    stream.Set(Property::StreamFormat, format);
    return stream;
}

void Description::RemoveStream(uint32_t index) const {
    ThrowIfFailed(m_metaData->RemoveSubContainer(int32_t(index)));
}

}  // namespace KvMetaData
