// An open file. Drive and UNC paths name nothing here; every call refuses them as not found.
#pragma once

#include <optional>
#include <string>

#include "KvMetaData/Stream.h"
#include "base/Bytes.h"

namespace KvMetaData {

/// The bytes to hand to a system call, or nothing for a path that cannot name a file here.
std::optional<std::string> NativePath(std::u16string_view path);

/// TMPDIR where it names a folder, or else /tmp.
std::string TemporaryFolder();

/// What a new file of the user's may allow, before the process's mask takes its part away.
inline constexpr unsigned kNewFileAccess = 0666;
/// What every copy of ours allows until it takes the place of a file and gets that file's mode: only its owner may
/// read it, as the file it was made from may be private.
inline constexpr unsigned kPrivateFileAccess = 0600;
inline constexpr unsigned kPrivateFolderAccess = 0700;

class CFile {
public:
    enum class Mode {
        Read,
        Update,        // of an existing file
        OpenOrCreate,  // never cuts what is there
        CreateNew,     // fails when the name is taken
        Overwrite,     // of an existing file, without its lock, which the caller may hold
    };

    CFile() = default;
    CFile(CFile&& other) noexcept;
    CFile& operator=(CFile&& other) noexcept;
    ~CFile();

    /// Opens a regular file. A writer takes an advisory lock, so a second one meets a sharing violation.
    /// `access` is for a file that the call creates.
    HRESULT Open(std::u16string_view path, Mode mode, unsigned access = kNewFileAccess);
    /// Creates a private file in the system's temporary folder, which is gone once it is closed, also when the process
    /// is killed. Where the file system allows, it has no name, and `LinkAs` can give it one.
    HRESULT OpenTemporary(std::string_view prefix);
    /// The same under a name, which the caller is told and must delete.
    HRESULT CreateTemporary(std::string_view prefix, std::string& nativePath);
    /// A new file in `folder` without a name until `LinkAs` gives it one; E_NOTIMPL where the file system has no such
    /// files.
    HRESULT OpenUnnamed(const std::string& folder, unsigned access = kPrivateFileAccess);
    HRESULT LinkAs(const std::string& nativePath) const;
    void Close();

    bool IsOpen() const { return m_descriptor >= 0; }
    bool IsWritable() const;
    /// S_OK when the path leads to this very file (device and inode); S_FALSE when it leads to another, put in its
    /// place since, or to none; and the disk's answer when it would not tell.
    HRESULT CheckFileAt(const std::string& nativePath) const;
    bool IsFileAt(const std::string& nativePath) const { return CheckFileAt(nativePath) == S_OK; }
    int Descriptor() const { return m_descriptor; }

    /// One system call, which may deliver less than asked for; nothing only at the end.
    HRESULT ReadAt(uint64_t position, MutableBytes buffer, size_t& read) const;
    /// All of it; a file that ends before is damaged or cut short.
    HRESULT ReadWholeAt(uint64_t position, MutableBytes buffer) const;
    /// All of it, or a failure.
    HRESULT WriteAt(uint64_t position, Bytes bytes) const;
    /// Reserves the room when it extends the file, and leaves the size alone when there is none.
    HRESULT SetSize(uint64_t size) const;
    /// Takes the room for `count` bytes past the end without changing the size, so that a writer may append them
    /// on a disk that others fill meanwhile; `SetSize` to the size then gives back what it did not use. E_NOTIMPL where
    /// the file system cannot take room in advance.
    HRESULT ReserveBeyondEnd(uint64_t count) const;
    /// Size and times, without the name.
    HRESULT Stat(STATSTG& status) const;
    HRESULT Flush() const;

private:
    int m_descriptor = -1;
};

}  // namespace KvMetaData
