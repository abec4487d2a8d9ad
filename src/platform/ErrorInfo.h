// Error information that a failing call leaves for its caller, one record for each thread.
#pragma once

#include <memory>
#include <string>

#include "KvMetaData/Types.h"

namespace KvMetaData {

struct ErrorInfo {
    GUID interfaceId;
    std::u16string description;
    uint32_t helpContext = 0;
    std::u16string helpFile;
    std::u16string source;
};

using SharedErrorInfo = std::shared_ptr<const ErrorInfo>;

/// Implemented by an object that leaves error information behind.
class ISupportErrorInfo {
public:
    /// S_OK when it does so for the operations of that interface.
    virtual HRESULT InterfaceSupportsErrorInfo(const GUID& interfaceId) = 0;
    virtual ~ISupportErrorInfo() = default;
};

HRESULT SetErrorInfo(SharedErrorInfo info);
/// Takes the calling thread's record away; null when there is none.
SharedErrorInfo GetErrorInfo();

}  // namespace KvMetaData
