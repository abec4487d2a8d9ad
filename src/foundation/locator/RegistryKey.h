// A registry key. Every failure is thrown as CKelvraSXSError.
#pragma once

#include "foundation/locator/SxsError.h"
#include "platform/Registry.h"

namespace KvMetaData {

enum class RegistryRoot : uint32_t { LocalMachine = 1, CurrentUser = 2, ClassesRoot = 3 };

inline constexpr uint32_t KEY_QUERY_VALUE = 0x1;
inline constexpr uint32_t KEY_SET_VALUE = 0x2;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x4;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x8;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

/// Each operation opens the key anew, so there is nothing to close.
class CRegistryKey {
public:
    static constexpr uint32_t kDefaultAccess = 0xE003D;  // all but setting values and deleting

    CRegistryKey(RegistryRoot root, std::u16string path, uint32_t access = kDefaultAccess)
        : m_root(root), m_path(std::move(path)), m_access(access) {}

    const std::u16string& GetPath() const { return m_path; }
    uint32_t GetAccess() const { return m_access; }

    /// Makes sure that the key exists: the first fails when it does not, the second creates it.
    void Open() const;
    void Create() const;

    /// One without sub-keys of its own; or with all below it.
    void DeleteSubKey(const std::u16string& name) const;
    void DeleteSubTree(const std::u16string& name) const;
    void DeleteValue(const std::u16string& name) const;

    std::vector<std::u16string> EnumerateSubKeys() const;
    std::vector<std::u16string> EnumerateValues() const;

    struct Information {
        size_t subKeys = 0;
        size_t values = 0;
    };
    Information QueryInformation() const;

    /// A read fails for a value of another type.
    std::u16string ReadString(const std::u16string& name) const;
    ByteVector ReadBinary(const std::u16string& name) const;
    uint32_t ReadNumber(const std::u16string& name) const;
    std::vector<std::u16string> ReadMultiString(const std::u16string& name) const;
    uint64_t ReadNumber64(const std::u16string& name) const;

    void WriteString(const std::u16string& name, std::u16string_view text) const;
    void WriteBinary(const std::u16string& name, Bytes bytes) const;
    void WriteNumber(const std::u16string& name, uint32_t number) const;
    void WriteMultiString(const std::u16string& name, const std::vector<std::u16string>& texts) const;
    void WriteNumber64(const std::u16string& name, uint64_t number) const;

private:
    void Use(uint32_t neededAccess, const std::function<void(RegistryNode&)>& use, bool create = false) const;
    ByteVector Read(const std::u16string& name, uint32_t type) const;
    void Write(const std::u16string& name, uint32_t type, ByteVector data) const;

    RegistryRoot m_root;
    std::u16string m_path;
    uint32_t m_access;
};

}  // namespace KvMetaData
