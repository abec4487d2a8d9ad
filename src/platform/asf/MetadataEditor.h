// Reads and changes the attributes of an ASF file by its path.
#pragma once

#include "KvMetaData/Host.h"
#include "platform/asf/HeaderInfo.h"

namespace KvMetaData::Asf {

/// Changes stay in memory until `Flush`.
class MetadataEditor {
public:
    /// For writing, it holds the file's advisory lock until it is closed.
    HRESULT OpenEx(std::u16string_view path, FileAccess access);
    HeaderInfo& Attributes() { return m_attributes; }

    /// Stores the changes and closes the file. A header that no longer fits its place makes a copy of the file, which
    /// then takes the original's name.
    HRESULT Flush();
    void Close() { *this = {}; }

private:
    HRESULT Store();
    HRESULT WriteInPlace(Bytes header);
    HRESULT WriteCopy(Bytes header);

    std::u16string m_path;
    FileAccess m_access = FileAccess::Read;
    Ref<IStream> m_file;
    Header m_header;
    HeaderInfo m_attributes;
};

}  // namespace KvMetaData::Asf
