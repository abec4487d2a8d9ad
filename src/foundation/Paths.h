// Taking paths apart and putting them together, as text. In a path that starts with "/" only "/" separates and case
// counts; in any other, "\" separates too.
#pragma once

#include <string>

namespace KvMetaData {

/// Not counting one that ends the path, unless it is the whole path; npos when there is none.
size_t FindLastPathSeparator(std::u16string_view path);
/// What follows and what precedes that separator.
std::u16string GetFileName(std::u16string_view path);
std::u16string GetParentPath(std::u16string_view path);
/// The file name before, and from, its last dot.
std::u16string GetFileNameWithoutExtension(std::u16string_view path);
std::u16string GetFileExtension(std::u16string_view path, bool keepDot);

/// Like `GetParentPath`, but a root keeps its separator and a bare name is its own folder.
std::u16string GetDirectoryPart(std::u16string_view path);
/// "D:\" or "\\server\share\"; empty for other paths.
std::u16string GetPathRoot(std::u16string_view path);
/// What follows the last "/".
std::u16string GetUrlFileName(std::u16string_view url);
bool IsDotOrDotDot(std::u16string_view path);
bool IsRelativePath(std::u16string_view path);

/// Joins with one separator and drops "." and ".." components; a drive or UNC path replaces what was there.
void AppendPath(std::u16string& path, std::u16string_view more);
std::u16string MakeAbsolutePath(std::u16string_view path);
std::u16string GetCurrentDirectoryPath();

/// A root such as "C:\" keeps its backslash.
void RemoveTrailingBackslash(std::u16string& path);
void RemoveTrailingSlash(std::u16string& path);
void AddTrailingBackslash(std::u16string& path);
void AddTrailingSlash(std::u16string& path);
std::u16string ReplaceCharacter(std::u16string_view text, char16_t from, char16_t to);

std::u16string FoldPathCase(std::u16string_view path);
/// -1, 0 or 1.
int ComparePathsIgnoringCase(std::u16string_view a, std::u16string_view b);
/// One spelling for all texts that name the same path.
std::u16string CanonicalizePath(std::u16string_view path);

/// Both give "Unnamed" when nothing is left.
std::u16string MakeValidFileName(std::u16string_view name);
std::u16string ReplaceInvalidPathCharacters(std::u16string_view name);

}  // namespace KvMetaData
