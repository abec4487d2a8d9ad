// What a host needs beside the library itself: a file stream, containers, receivers and text conversion.
// Link the static library KvMetaData::host for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "KvMetaData/Containers.h"
#include "KvMetaData/Ref.h"
#include "KvMetaData/Stream.h"

namespace KvMetaData {

enum class FileAccess { Read, ReadWrite };

/// Opens an existing file and hands out a stream over it, with one reference for the caller.
/// On failure returns the system's error as 0x8007xxxx (2 not found, 5 access denied, 32 being written elsewhere).
/// A writer that rebuilds a whole file may put a new one in its place with one rename; the stream then goes on with it.
HRESULT OpenFileStream(std::u16string_view path, FileAccess access, IStream** stream);
/// S_OK when `path` still leads to the file that a stream from `OpenFileStream` has open; S_FALSE when it leads to one
/// that another program has moved there since, or to none. A host asks before it writes, since what it writes would
/// otherwise go nowhere. A disk that would not tell gives its answer, such as 0x8007045D for an input/output error.
HRESULT CheckStreamOfFile(IStream& stream, std::u16string_view path);
/// Whether `CheckStreamOfFile` says S_OK: false also where the disk would not tell.
bool IsStreamOfFile(IStream& stream, std::u16string_view path);
struct KeptCopy {
    std::u16string path;
    HRESULT reason = S_OK;  // why the write that kept it failed, as the disk answered; S_OK where it did not
};
/// The copies of the file's old or new content that writes of it left in the temporary folder (TMPDIR, or else /tmp):
/// one that could not be removed, one kept where the file could not be put back, one that a killed write left.
/// Recognised by the file, whatever its name is now; the user may need one of them to mend the file. Beside the file,
/// also what a rename left under a name of the library's: the old file, or, with 0x800703EE (another program moved or
/// replaced it meanwhile) for its reason, the file that another program had put in its place and that could not be
/// given its name back.
std::vector<KeptCopy> KeptCopiesOf(std::u16string_view path);

/// New, empty containers whose count is 0; hold them in a `Ref`.
IPropertyContainer* CreatePropertyContainer();
IMetaDataContainer* CreateMetaDataContainer();

/// Each byte outside a valid sequence, and each lone surrogate, becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);

/// A file name's bytes as text and back, without loss: UTF-8, with a stray byte b as the unit 0xDC00 + b.
std::u16string FileNameToText(std::string_view bytes);
std::string TextToFileName(std::u16string_view text);

/// Is the text that it last received.
class CStringReceiver : public IStringReceiver, public std::u16string {
public:
    virtual ~CStringReceiver() = default;
    void Receive(const char16_t* text) override { assign(text ? text : u""); }
};

/// Is the bytes that it last received.
class CBinaryReceiver : public IBinaryReceiver, public std::vector<uint8_t> {
public:
    virtual ~CBinaryReceiver() = default;
    void Receive(const void* data, uint32_t size) override {
        const auto* first = static_cast<const uint8_t*>(data);
        assign(first, first ? first + size : first);
    }
};

}  // namespace KvMetaData

namespace KvMimeType {

/// A sorted set of texts; a host uses it to request only some properties.
class CUniqueStringContainer : public IKvUniqueStringContainer {
public:
    CUniqueStringContainer() = default;
    CUniqueStringContainer(const char16_t* const* names, uint32_t count);

    uint32_t GetCount() override { return uint32_t(m_texts.size()); }
    const char16_t* GetAt(uint32_t index) override { return index < m_texts.size() ? m_texts[index].c_str() : nullptr; }
    bool Contains(const char16_t* text) override;
    /// Copies the text, unless it is null or there already.
    virtual void Add(const char16_t* text);
    virtual void Clear() { m_texts.clear(); }

private:
    std::vector<std::u16string> m_texts;
};

}  // namespace KvMimeType
