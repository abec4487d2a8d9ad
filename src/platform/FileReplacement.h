// Putting a new file in an old one's place without losing what else made it that file.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/File.h"

namespace KvMetaData {

/// Creates the file or replaces its content, wholly or not at all. Links are followed; mode and owner are kept.
HRESULT WriteFileAtomically(std::u16string_view path, Bytes content);
/// The same for content too large to hold: `fill` writes it into the new, empty file.
HRESULT ReplaceFile(std::u16string_view path, const std::function<HRESULT(const CFile&)>& fill);

/// At its end, gives whatever file then has the path the mode and owner of the one that has it now.
class KeptPermissions {
public:
    explicit KeptPermissions(std::string path);
    KeptPermissions(const KeptPermissions&) = delete;
    ~KeptPermissions();

private:
    std::string m_path;
    std::optional<struct stat> m_before;
};

/// A second name for a file, in its folder and with another extension, for as long as this object lives.
class TemporaryHardLink {
public:
    TemporaryHardLink(std::string target, std::string_view extension);
    TemporaryHardLink(const TemporaryHardLink&) = delete;
    ~TemporaryHardLink();

    /// Empty when the link could not be made.
    const std::string& Path() const { return m_path; }
    /// Lets the first name follow, should a new file have taken the second.
    bool RenameBack() const;

private:
    std::string m_target;
    std::string m_path;
};

}  // namespace KvMetaData
