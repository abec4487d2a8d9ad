// Fetching single attributes. Each call gives S_FALSE for one that is absent; values point into the header.
#pragma once

#include "platform/asf/HeaderInfo.h"

namespace KvMetaData::Asf {

inline constexpr uint16_t kWholeFile = 0;  // as a stream number
inline constexpr uint16_t kDefaultLanguage = 0;

HRESULT GetAsfAttributeIndices(const HeaderInfo& view, uint16_t stream, std::u16string_view name,
                               std::vector<size_t>& indices);
/// Fails for a value of length 0.
HRESULT GetAsfAttributeByIndex(const HeaderInfo& view, size_t index, Bytes& value, AttributeType& type);
/// The first of that name, whatever its language; fails when it has another type. A number or GUID that is shorter
/// than its type counts as absent.
HRESULT ReadAsfAttribute(const HeaderInfo& view, uint16_t stream, std::u16string_view name, AttributeType expected,
                         Bytes& value);
/// The same for a BOOL, DWORD or QWORD.
std::optional<uint64_t> ReadAsfNumber(const HeaderInfo& view, uint16_t stream, std::u16string_view name,
                                      AttributeType expected);

}  // namespace KvMetaData::Asf
