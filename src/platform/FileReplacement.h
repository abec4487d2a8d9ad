// Giving a file new content wholly or not at all, also for a process that is killed meanwhile, without losing what
// else made it that file, and never over a file that another program put in its place. There are two ways:
// - beside: the new file is made in the file's folder and takes its name in one exchange of names;
// - over: where the file has further names, or its folder has no room or no right to make one, the old content is
//   kept whole and on the disk in the temporary folder under a name that tells of the file, the new content is
//   written over the file, and the copy goes once that is on the disk too.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"

namespace KvMetaData {

/// The file at a name is no longer the one that a write read: another program moved or replaced it meanwhile.
inline constexpr DWORD ERROR_FILE_REPLACED = 1006;

/// Which file a name led to: its disk and its number there.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static std::optional<FileIdentity> At(const std::string& path);
    static std::optional<FileIdentity> Of(const CFile& file);
    bool operator==(const FileIdentity&) const = default;
};

/// S_OK while `path` leads to `file`; the disk's answer when it cannot be asked; else ERROR_FILE_REPLACED.
HRESULT CheckStillAt(const CFile& file, const std::string& path);

/// Bytes of a file's old content, from a position.
using ContentReader = std::function<HRESULT(uint64_t position, MutableBytes buffer)>;

/// Copies `count` bytes that `from` gives, from `begin` on, into `to` at `at`, a block at a time.
HRESULT CopyRange(const ContentReader& from, uint64_t begin, uint64_t count, const CFile& to, uint64_t at);
HRESULT CopyStreamRange(IStream& from, uint64_t begin, uint64_t count, const CFile& to, uint64_t at);

/// Puts the folder's list of names on the disk, so that a name just given or taken survives a crash. A file system
/// that cannot sync a folder needs not, and is no failure.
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
    /// Whether the file open as `descriptor` has them all: only then may it take the place of the file by a rename.
    bool AreAllOn(int descriptor) const;
};

struct KeptFile {
    std::string path;
    HRESULT reason = S_OK;  // of the failure of the write that kept it, where it had one
};

/// The copies of the content of the file at `path` that writes left in the temporary folder: where one could not be
/// removed, where one could not put the file back, and where a write was killed; recognised by the file, not its name.
/// Also the file that a rename left beside it: the old one, where a write was killed, or (with ERROR_FILE_REPLACED for
/// its reason) the one that another program had put in the place of the file read, where the exchange of names could
/// not give it its name back.
std::vector<KeptFile> KeptCopiesOf(const std::string& path);

/// Whether the first `size` bytes that both give are the same; false where one cannot be read.
bool IsSameContent(const ContentReader& one, const ContentReader& other, uint64_t size);

/// The old content of a file, whole and on the disk in the temporary folder, named "asl-", the file's name, "-" and
/// more; the copy also records which file it is of. It goes with this object unless it is kept.
class CKeptCopy {
public:
    CKeptCopy() = default;
    CKeptCopy(const CKeptCopy&) = delete;
    ~CKeptCopy();

    /// `size` bytes from `read`, of the file `of` (where known) by the name `fileName`. It has a name only once it is
    /// whole and on the disk, and the temporary folder with it.
    HRESULT Make(const ContentReader& read, uint64_t size, const std::optional<FileIdentity>& of,
                 const std::string& fileName);
    const CFile& File() const { return m_file; }
    const std::string& Path() const { return m_path; }
    /// Leaves it for its owner, who is told of it by `KeptCopiesOf`, with the failure of the write that kept it.
    void Keep(HRESULT reason = S_OK);
    /// KV_S_KEPT_OLD_COPY, and kept, where the disk refuses.
    HRESULT Remove();

private:
    CFile m_file;
    std::string m_path;
};

/// Writes a file's new content over it, its old content kept as `CKeptCopy` says meanwhile. `write` writes the new
/// content over the file and puts it on the disk, and where it fails, `putBack` the old content from the copy. The
/// answer is S_OK, the failure of `write` with the file as it was, KV_E_KEPT_OLD_COPY where it could not be put back
/// (and `isAsItWas` finds the file changed), and KV_S_KEPT_OLD_COPY where all went well but the copy could not be
/// removed.
HRESULT WriteOverKeepingOld(const ContentReader& readOld, uint64_t oldSize, const std::optional<FileIdentity>& of,
                            const std::string& fileName, const std::function<HRESULT(const CFile& old)>& write,
                            const std::function<HRESULT(const CFile& old)>& putBack,
                            const std::function<bool(const CFile& old)>& isAsItWas);
/// The same for `file` itself, which `write` changes as it likes, reading the old content from the copy.
HRESULT WriteOverKeepingOld(const CFile& file, const std::string& fileName,
                            const std::function<HRESULT(const CFile& old, const CFile& file)>& write);

/// Writes all of `source` over the file at `target`, which keeps its place and all its names, and syncs it. Room that
/// it took is given back when the copy fails.
HRESULT WriteOver(const CFile& source, const std::string& target);

/// Gives a file made by `CFile::OpenTemporary` a name in the temporary folder that begins with `prefix`, and so keeps
/// it once it is closed.
HRESULT KeepAsTemporary(const CFile& file, std::string_view prefix, std::string& path);

/// The beginning of the name of a copy that a write of the file `fileName`, which is `of`, keeps in the temporary
/// folder.
std::string KeptCopyPrefix(const std::string& fileName, const std::optional<FileIdentity>& of);

/// Creates the file or replaces its content, as the ways above say; links are followed. `fill` writes the new content
/// into an empty file. `read` is the file that the new content was made from, where there is one: where the name no
/// longer leads to it, nothing is written, and the answer is ERROR_FILE_REPLACED.
HRESULT ReplaceFile(std::u16string_view path, const std::function<HRESULT(const CFile&)>& fill,
                    std::optional<FileIdentity> read = std::nullopt);
HRESULT WriteFileAtomically(std::u16string_view path, Bytes content,
                            const std::optional<FileIdentity>& read = std::nullopt);

/// Puts the finished file `replacement` in the place of `target` as above, and removes it, where the target still is
/// the file `read` (the one at the name now, when not given; none, for a new file). Where the old content could not be
/// put back after a failure, its copy stays, and the answer is KV_E_KEPT_OLD_COPY.
HRESULT PutInPlace(const std::string& replacement, const std::string& target,
                   std::optional<FileIdentity> read = std::nullopt);

/// The new content of a file, made beside it, which takes the old one's place once it is complete, as `ReplaceFile`
/// says. Until it has the old file's mode, owner and attributes, none but its owner may open it.
class CReplacementFile {
public:
    /// `target` with its links resolved, which is to be the file `read` when it takes its place.
    explicit CReplacementFile(std::string target, std::optional<FileIdentity> read = std::nullopt);
    CReplacementFile(const CReplacementFile&) = delete;
    ~CReplacementFile();

    HRESULT Create();
    const CFile& File() const { return m_file; }
    /// Whether a rename puts it in place, and it has the owner, group, mode and attributes of the file that it
    /// replaces.
    bool IsRenamedWithAllFacts() const;
    /// ERROR_FILE_REPLACED, and the other file stays, where another one has the name by now.
    HRESULT TakePlace();
    /// Once it has taken the place, it is the file that has the name.
    CFile TakeFile() { return std::move(m_file); }

private:
    std::string m_target;
    std::optional<FileFacts> m_before;
    std::optional<FileIdentity> m_read;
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

/// Where a writer makes the new content of `target` under a name of its own: a folder of ours beside it, from where a
/// rename can put the new file in place, or else (where none can be made there, or not `beside`) one in the
/// temporary folder.
std::unique_ptr<PrivateFolder> WorkFolderFor(const std::string& target, bool beside = true);

/// Whether a write failed for want of room, which another disk may have.
bool IsOutOfRoom(HRESULT result);

/// Removes what killed writes left beside `path`: files and folders of ours that no live writer holds. Ours are known
/// by a mark in their extended attributes, set as they are made, and not by their names: another program's file may
/// have such a name, where an exchange of names could not be taken back. On a file system without extended attributes
/// nothing carries the mark, and nothing is removed: what a killed write left there stays, and is told.
void RemoveLeftoversBeside(const std::string& path);

}  // namespace KvMetaData
