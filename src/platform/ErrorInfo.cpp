#include "platform/ErrorInfo.h"

#include <utility>

namespace KvMetaData {
namespace {

SharedErrorInfo& ThreadErrorInfo() {
    thread_local SharedErrorInfo info;
    return info;
}

}  // namespace

HRESULT SetErrorInfo(SharedErrorInfo info) {
    ThreadErrorInfo() = std::move(info);
    return S_OK;
}

SharedErrorInfo GetErrorInfo() {
    return std::exchange(ThreadErrorInfo(), nullptr);
}

}  // namespace KvMetaData
