// The reparse data of NTFS mount points and symbolic links. Results are system error numbers, 0 for success.
#pragma once

#include <optional>

#include "platform/Volumes.h"

namespace KvMetaData {

inline constexpr uint32_t kReparseMountPoint = 0xA0000003;
inline constexpr uint32_t kReparseSymbolicLink = 0xA000000C;
inline constexpr uint32_t kRelativeLink = 1;  // a flag of symbolic links

inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_REPARSE_TAG_INVALID = 4393;

class CReparseDataBuffer {
public:
    /// Empty, and valid.
    CReparseDataBuffer() = default;
    /// Without a print name, the substitute name serves, less its "\??\" unless the link is relative.
    CReparseDataBuffer(std::u16string_view substituteName, uint32_t tag, const char16_t* printName, uint32_t flags);
    /// The same with names in the ANSI code page.
    CReparseDataBuffer(std::string_view substituteName, uint32_t tag, const char* printName, uint32_t flags);

    bool IsValid() const { return m_error == 0; }
    DWORD Error() const { return m_error; }
    Bytes Data() const { return m_data; }

private:
    ByteVector m_data;
    DWORD m_error = 0;
};

/// A path whose reparse data is to be set.
class CReparsePointHandle {
public:
    CReparsePointHandle(std::u16string_view path, bool forWriting, CVolumes& volumes = SystemVolumes())
        : m_path(path), m_forWriting(forWriting), m_volumes(volumes) {}

    DWORD Set(const CReparseDataBuffer& buffer) const;

private:
    std::u16string m_path;
    bool m_forWriting;
    CVolumes& m_volumes;
};

DWORD CreateReparsePoint(std::u16string_view link, std::u16string_view target, uint32_t tag, const char16_t* printName,
                         uint32_t flags, CVolumes& volumes = SystemVolumes());

struct ReparseTarget {
    uint32_t tag = 0;  // also set when it is of another kind
    std::u16string printName;
    std::u16string substituteName;
    bool relative = false;
};

DWORD GetReparsePointTarget(std::u16string_view path, ReparseTarget& target, const CVolumes& volumes = SystemVolumes());

}  // namespace KvMetaData
