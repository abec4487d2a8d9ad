#include "platform/FileReplacement.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <tuple>

#include "platform/FileName.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

std::optional<struct stat> FactsOf(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? std::optional(facts) : std::nullopt;
}

/// As far as this process may: only a privileged one can give a file away, and some file systems have no modes.
void ApplyPermissions(const std::string& path, const struct stat& facts) {
    if (chown(path.c_str(), facts.st_uid, facts.st_gid) != 0)
        std::ignore = chown(path.c_str(), uid_t(-1), facts.st_gid);
    chmod(path.c_str(), facts.st_mode & ALLPERMS);
}

std::string UnusedNameBeside(const std::string& path, std::string_view extension) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    return folder + ".kv" + std::to_string(std::random_device()()) + std::string(extension);
}

}  // namespace

HRESULT WriteFileAtomically(std::u16string_view path, Bytes content) {
    return ReplaceFile(path, [&](const CFile& file) { return file.WriteAt(0, content); });
}

HRESULT ReplaceFile(std::u16string_view path, const std::function<HRESULT(const CFile&)>& fill) {
    const auto native = NativePath(path);
    if (!native) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    const std::string real = RealPath(*native);
    const std::string& target = real.empty() ? *native : real;
    const std::string temporary = UnusedNameBeside(target, ".tmp");

    CFile file;
    HRESULT result = file.Open(FileNameToText(temporary), CFile::Mode::CreateNew);
    if (FAILED(result)) return result;
    if (const auto facts = FactsOf(target)) ApplyPermissions(temporary, *facts);
    result = fill(file);
    if (SUCCEEDED(result)) result = file.Flush();
    if (SUCCEEDED(result) && rename(temporary.c_str(), target.c_str()) != 0) result = ResultOfErrno(errno);
    if (FAILED(result)) unlink(temporary.c_str());
    return result;
}

KeptPermissions::KeptPermissions(std::string path) : m_path(std::move(path)), m_before(FactsOf(m_path)) {}

KeptPermissions::~KeptPermissions() {
    const auto now = FactsOf(m_path);
    if (m_before && now && now->st_ino != m_before->st_ino) ApplyPermissions(m_path, *m_before);
}

TemporaryHardLink::TemporaryHardLink(std::string target, std::string_view extension)
    : m_target(std::move(target)), m_path(UnusedNameBeside(m_target, extension)) {
    if (link(m_target.c_str(), m_path.c_str()) != 0) m_path.clear();
}

TemporaryHardLink::~TemporaryHardLink() {
    if (!m_path.empty()) unlink(m_path.c_str());
}

bool TemporaryHardLink::RenameBack() const {
    return rename(m_path.c_str(), m_target.c_str()) == 0;
}

}  // namespace KvMetaData
