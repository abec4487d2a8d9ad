/*
 * Fills the table of entry points: two make a new object that the caller owns, and one reads a
 * file's header to tell whether it is protected.
 */
#include "platform/asf/Runtime.h"

namespace KvMetaData::Asf {
namespace {

HRESULT TestProtection(std::u16string_view path, bool& isProtected) {
    Ref<IStream> file;
    Header header;
    HRESULT result = OpenFileStream(path, FileAccess::Read, file.Put());
    if (SUCCEEDED(result)) result = ReadHeader(*file, header);
    // Left as the caller set it when opening or reading fails.
    if (SUCCEEDED(result)) isProtected = header.IsProtected();
    return result;
}

}  // namespace

constinit const Runtime kBuiltInRuntime{
    .WMCreateSyncReader = [] { return std::make_unique<SyncReader>(); },
    .WMCreateEditor = [] { return std::make_unique<MetadataEditor>(); },
    .WMIsContentProtected = TestProtection,
};

}  // namespace KvMetaData::Asf
