/*
 * Reads a header's attributes in two steps: first the indices that match a stream and name, then
 * the value and type behind an index. ReadAsfAttribute chains the steps for the first match and
 * adds checks of type and size, and ReadAsfNumber turns its result into an integer. S_OK is the
 * one result that promises a usable value, so callers compare with it; a SUCCEEDED test would let
 * S_FALSE through.
 */
#include "containers/asf/AttributeAccess.h"

namespace KvMetaData::Asf {
namespace {

// A BOOL takes four bytes here, like a DWORD. Text and binary data get 0, so no length is too
// short for them.
size_t SmallestSizeOf(AttributeType type) {
    switch (type) {
        case AttributeType::Bool:
        case AttributeType::Dword: return sizeof(uint32_t);
        case AttributeType::Qword: return sizeof(uint64_t);
        case AttributeType::Guid: return sizeof(GUID);
        default: return 0;
    }
}

}  // namespace

HRESULT GetAsfAttributeIndices(const HeaderInfo& view, uint16_t stream, std::u16string_view name,
                               std::vector<size_t>& indices) {
    indices = view.GetAttributeIndices(stream, name);
    return indices.empty() ? S_FALSE : S_OK;
}

HRESULT GetAsfAttributeByIndex(const HeaderInfo& view, size_t index, Bytes& value, AttributeType& type) {
    const Attribute* attribute = view.GetAttributeByIndex(index);
    if (!attribute) return E_INVALIDARG;
    value = attribute->value;
    type = attribute->type;
    return value.empty() ? E_FAIL : S_OK;
}

HRESULT ReadAsfAttribute(const HeaderInfo& view, uint16_t stream, std::u16string_view name, AttributeType expected,
                         Bytes& value) {
    value = {};
    std::vector<size_t> indices;
    AttributeType type = expected;
    HRESULT result = GetAsfAttributeIndices(view, stream, name, indices);
    if (result == S_OK) result = GetAsfAttributeByIndex(view, indices.front(), value, type);
    if (result != S_OK) return result;
    if (type != expected) return E_FAIL;
    return value.size() < SmallestSizeOf(type) ? S_FALSE : S_OK;
}

std::optional<uint64_t> ReadAsfNumber(const HeaderInfo& view, uint16_t stream, std::u16string_view name,
                                      AttributeType expected) {
    Bytes value;
    if (ReadAsfAttribute(view, stream, name, expected, value) != S_OK) return std::nullopt;
    // For the number types, the size check behind S_OK guarantees the four or eight bytes loaded
    // here.
    return expected == AttributeType::Qword ? LoadLe<uint64_t>(value) : LoadLe<uint32_t>(value);
}

}  // namespace KvMetaData::Asf
