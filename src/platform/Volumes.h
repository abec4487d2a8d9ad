// Substituted drives and reparse data, the two ways in which a Windows path can lead elsewhere.
#pragma once

#include <string>

#include "KvMetaData/Types.h"
#include "base/Bytes.h"

namespace KvMetaData {

/// Results are system error numbers. This system has neither, so the base class fails; whoever has derives from it.
class CVolumes {
public:
    virtual ~CVolumes() = default;

    /// The device behind "D:"; empty when there is none.
    virtual std::u16string QueryDosDevice(std::u16string_view /*drive*/) const { return {}; }
    virtual DWORD ReadReparseData(std::u16string_view path, ByteVector& data) const;
    virtual DWORD WriteReparseData(std::u16string_view path, Bytes data);
};

CVolumes& SystemVolumes();

}  // namespace KvMetaData
