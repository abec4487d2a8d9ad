/*
 * Reads, writes, lists and deletes the values and sub-keys of one registry key. Operations on the
 * key go through Use, which checks the root and the access mask, finds the key by its path and
 * hands its node to a callback. The typed readers and writers are thin pairs over Read and Write,
 * which deal in raw bytes with a type number. No node is kept between calls, so the callbacks copy
 * out what the methods return. Failed checks throw with the registry origin.
 */
#include "foundation/locator/RegistryKey.h"

#include "base/ByteWriter.h"
#include "base/Text.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

enum ValueType : uint32_t { kString = 1, kBinary = 3, kNumber = 4, kMultiString = 7, kNumber64 = 11 };

void Require(bool condition, DWORD code) {
    if (!condition) throw CKelvraSXSError(code, CKelvraSXSError::kRegistry);
}

template <class Map>
std::vector<std::u16string> NamesIn(const Map& map) {
    std::vector<std::u16string> names;
    for (const auto& entry : map) names.push_back(entry.first);
    return names;
}

}  // namespace

// The root is checked first, then the access, then whether the key is there. All needed bits must
// be in the mask given to the constructor: the default 0xE003D lacks 0x2, so a write through such
// a key throws ERROR_ACCESS_DENIED before the key is looked up.
void CRegistryKey::Use(uint32_t neededAccess, const std::function<void(RegistryNode&)>& use, bool create) const {
    Require(m_root >= RegistryRoot::LocalMachine && m_root <= RegistryRoot::ClassesRoot, CKelvraSXSError::kUnknownRoot);
    Require((m_access & neededAccess) == neededAccess, ERROR_ACCESS_DENIED);
    Require(WithRegistryKey(uint32_t(m_root), m_path, create, use), ERROR_FILE_NOT_FOUND);
}

void CRegistryKey::Open() const {
    Use(0, [](RegistryNode&) {});
}

void CRegistryKey::Create() const {
    // With neither right in the mask this acts like Open and fails on a missing key. The default
    // mask has KEY_CREATE_SUB_KEY and so creates.
    Use(
        0, [](RegistryNode&) {}, (m_access & (KEY_CREATE_SUB_KEY | KEY_SET_VALUE)) != 0);
}

void CRegistryKey::DeleteSubKey(const std::u16string& name) const {
    // The child gets the default access, so the count works even when this key itself may not
    // query. A child with sub-keys is refused before anything is erased.
    Require(CRegistryKey(m_root, m_path + u'\\' + name).QueryInformation().subKeys == 0, ERROR_ACCESS_DENIED);
    DeleteSubTree(name);
}

void CRegistryKey::DeleteSubTree(const std::u16string& name) const {
    Use(KEY_CREATE_SUB_KEY, [&](RegistryNode& key) { Require(key.subKeys.erase(name) > 0, ERROR_FILE_NOT_FOUND); });
}

void CRegistryKey::DeleteValue(const std::u16string& name) const {
    Use(KEY_SET_VALUE, [&](RegistryNode& key) { Require(key.values.erase(name) > 0, ERROR_FILE_NOT_FOUND); });
}

std::vector<std::u16string> CRegistryKey::EnumerateSubKeys() const {
    std::vector<std::u16string> names;
    Use(KEY_ENUMERATE_SUB_KEYS, [&](RegistryNode& key) { names = NamesIn(key.subKeys); });
    return names;
}

std::vector<std::u16string> CRegistryKey::EnumerateValues() const {
    std::vector<std::u16string> names;
    Use(KEY_QUERY_VALUE, [&](RegistryNode& key) { names = NamesIn(key.values); });
    return names;
}

CRegistryKey::Information CRegistryKey::QueryInformation() const {
    Information information;
    // The query right is enough here, although sub-keys are counted too; listing their names takes
    // KEY_ENUMERATE_SUB_KEYS.
    Use(KEY_QUERY_VALUE, [&](RegistryNode& key) { information = {key.subKeys.size(), key.values.size()}; });
    return information;
}

ByteVector CRegistryKey::Read(const std::u16string& name, uint32_t type) const {
    ByteVector data;
    Use(KEY_QUERY_VALUE, [&](RegistryNode& key) {
        const auto value = key.values.find(name);
        Require(value != key.values.end(), ERROR_FILE_NOT_FOUND);
        // Types must match exactly: a 64-bit number asked for as a 32-bit one fails and is not cut
        // down.
        Require(value->second.type == type, CKelvraSXSError::kWrongValueType);
        data = value->second.data;
    });
    return data;
}

void CRegistryKey::Write(const std::u16string& name, uint32_t type, ByteVector data) const {
    // Replaces type and data together, so writing under an existing name may change its type, and
    // a read by the old type then fails.
    Use(KEY_SET_VALUE, [&](RegistryNode& key) { key.values[name] = {type, std::move(data)}; });
}

std::u16string CRegistryKey::ReadString(const std::u16string& name) const {
    return FromUtf16(Read(name, kString), std::endian::little);
}

ByteVector CRegistryKey::ReadBinary(const std::u16string& name) const {
    return Read(name, kBinary);
}

uint32_t CRegistryKey::ReadNumber(const std::u16string& name) const {
    return LoadLe<uint32_t>(Read(name, kNumber));
}

std::vector<std::u16string> CRegistryKey::ReadMultiString(const std::u16string& name) const {
    const std::u16string joined = FromUtf16(Read(name, kMultiString), std::endian::little);
    // Every text ends in a null, so the split leaves an empty piece behind the last one, which is
    // dropped: "a\0b\0" gives "a", "b" and "", and the first two are returned.
    const auto texts = Split(joined, u'\0');
    return {texts.begin(), texts.end() - 1};
}

uint64_t CRegistryKey::ReadNumber64(const std::u16string& name) const {
    return LoadLe<uint64_t>(Read(name, kNumber64));
}

void CRegistryKey::WriteString(const std::u16string& name, std::u16string_view text) const {
    Write(name, kString, ToUtf16(text, std::endian::little));
}

void CRegistryKey::WriteBinary(const std::u16string& name, Bytes bytes) const {
    Write(name, kBinary, ToVector(bytes));
}

void CRegistryKey::WriteNumber(const std::u16string& name, uint32_t number) const {
    Write(name, kNumber, ByteWriter().U32Le(number).Take());
}

void CRegistryKey::WriteMultiString(const std::u16string& name, const std::vector<std::u16string>& texts) const {
    std::u16string joined;
    // The texts "a" and "b" become four UTF-16 units, or 8 bytes. A null inside a text would make
    // it come back as two.
    for (const std::u16string& text : texts) joined += text + u'\0';
    Write(name, kMultiString, ToUtf16(joined, std::endian::little));
}

void CRegistryKey::WriteNumber64(const std::u16string& name, uint64_t number) const {
    Write(name, kNumber64, ByteWriter().U64Le(number).Take());
}

}  // namespace KvMetaData
