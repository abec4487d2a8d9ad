// Putting a new file in an old one's place without losing what else made it that file.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"

namespace KvMetaData {

/// Creates the file or replaces its content, wholly or not at all, also for a process that is killed meanwhile: the
/// new file takes the old one's place in one rename, and has no name before. Links are followed; mode, owner and
/// extended attributes are kept. A file that has further hard links keeps its place, and is written over once the new
/// content is complete, so that every link sees it; that write is cut off like any other in place.
HRESULT WriteFileAtomically(std::u16string_view path, Bytes content);
/// The same for content too large to hold: `fill` writes it into the new, empty file.
HRESULT ReplaceFile(std::u16string_view path, const std::function<HRESULT(const CFile&)>& fill);

/// Puts the finished file `replacement` in the place of `target` as above, and removes it.
HRESULT PutInPlace(const std::string& replacement, const std::string& target);

/// Writes all of `source` over the file at `target`, which keeps its place and all its names, and syncs it. Room that
/// it took is given back when the copy fails.
HRESULT WriteOver(const CFile& source, const std::string& target);

/// Gives a file made by `CFile::OpenTemporary` a name in the temporary folder that begins with `prefix`, and so keeps
/// it once it is closed.
HRESULT KeepAsTemporary(const CFile& file, std::string_view prefix, std::string& path);

/// Puts the folder's list of names on the disk, so that a name just given or taken survives a crash.
HRESULT SyncFolder(const std::string& folder);

/// Whether both paths lead to one file.
bool IsSameFile(const std::string& one, const std::string& other);

struct FileAttribute {
    std::string name;  // with its namespace, as "user.rating"
    std::string value;
};

/// What makes a file that file besides its content: mode, owner and group, and the extended attributes that this
/// process may read, access lists among them.
struct FileFacts {
    struct stat status;
    std::vector<FileAttribute> attributes;

    static std::optional<FileFacts> Of(const std::string& path);
    /// As far as this process may: only a privileged one can give a file away, and some file systems have no modes
    /// or attributes.
    void GiveTo(int descriptor) const;
};

/// The new content of a file, made beside it, which takes the old one's place once it is complete, as
/// `ReplaceFile` says. Until it has the old file's mode, owner and attributes, none but its owner may open it.
class CReplacementFile {
public:
    /// `target` with its links resolved.
    explicit CReplacementFile(std::string target);
    CReplacementFile(const CReplacementFile&) = delete;
    ~CReplacementFile();

    HRESULT Create();
    const CFile& File() const { return m_file; }
    /// Whether a rename puts it in place, and it has the owner, group, mode and attributes of the file that it
    /// replaces.
    bool IsRenamedWithAllFacts() const;
    HRESULT TakePlace();
    /// Once it has taken the place, it is the file that has the name.
    CFile TakeFile() { return std::move(m_file); }

private:
    std::string m_target;
    std::optional<FileFacts> m_before;
    CFile m_file;
    std::string m_name;  // empty while the file has none
};

/// A new file, already made, to take the place of the one that `file` has open under `path` by a rename that keeps all
/// that makes it that file. Null where that cannot be: `file` is open only for reading, the path leads to another file,
/// the file has further names, or the new one could not be made or given all the old one's facts.
std::unique_ptr<CReplacementFile> RenamedReplacementOf(const CFile& file, std::u16string_view path);

/// At its end, gives whatever file then has the path the facts of the one that has it now.
class KeptPermissions {
public:
    explicit KeptPermissions(std::string path);
    KeptPermissions(const KeptPermissions&) = delete;
    ~KeptPermissions();

private:
    std::string m_path;
    std::optional<FileFacts> m_before;
};

/// A hidden folder beside a file, for a tool that leaves files of its own beside the one it changes. It goes with this
/// object; one that a killed process left behind is removed by the next write in the same folder.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& beside);
    PrivateFolder(const PrivateFolder&) = delete;
    ~PrivateFolder();

    /// Empty when the folder could not be made.
    const std::string& Path() const { return m_path; }
    /// A second name in the folder for the file `target`; empty when the folder or the file system has none to give.
    std::string Link(const std::string& target, const std::string& name) const;

private:
    std::string m_path;
    int m_lock = -1;  // held while the folder is in use
};

}  // namespace KvMetaData
