/*
 * Reading tells a missing path from an unsupported request, writing is refused for any path, and
 * SystemVolumes hands out one shared object, made on first use.
 */
#include "platform/Volumes.h"

#include "platform/Folder.h"
#include "platform/SystemError.h"

namespace KvMetaData {

DWORD CVolumes::ReadReparseData(std::u16string_view path, ByteVector& /*data*/) const {
    return KindOfPath(path) == EntryKind::Missing ? ERROR_PATH_NOT_FOUND : ERROR_NOT_SUPPORTED;
}

DWORD CVolumes::WriteReparseData(std::u16string_view /*path*/, Bytes /*data*/) {
    return ERROR_NOT_SUPPORTED;
}

CVolumes& SystemVolumes() {
    static CVolumes volumes;
    return volumes;
}

}  // namespace KvMetaData
