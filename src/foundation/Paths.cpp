#include "foundation/Paths.h"

#include "base/Text.h"
#include "foundation/CaseFolding.h"
#include "platform/FileName.h"
#include "platform/Folder.h"

namespace KvMetaData {
namespace {

constexpr char16_t kUnnamed[] = u"Unnamed";

bool IsPosixRooted(std::u16string_view path) {
    return path.starts_with(u'/');
}

char16_t SeparatorOf(std::u16string_view path) {
    return IsPosixRooted(path) ? u'/' : u'\\';
}

size_t RootSize(std::u16string_view path) {
    if (IsPosixRooted(path)) return 1;
    const size_t size = std::min(GetPathRoot(path).size(), path.size());
    return size > 0 ? size : path.starts_with(u'\\');
}

std::u16string WithoutDots(std::u16string_view path) {
    const char16_t separator = SeparatorOf(path);
    const size_t rootSize = RootSize(path);
    std::vector<std::u16string_view> kept;
    for (const std::u16string_view component : Split(path.substr(rootSize), separator)) {
        if (component == u".." && !kept.empty() && kept.back() != u"..") {
            kept.pop_back();
        } else if (!component.empty() && component != u"." && (component != u".." || rootSize == 0)) {
            kept.push_back(component);
        }
    }
    std::u16string result(path.substr(0, rootSize));
    for (const std::u16string_view component : kept) {
        if (result.size() > rootSize) result += separator;
        result += component;
    }
    return result;
}

}  // namespace

size_t FindLastPathSeparator(std::u16string_view path) {
    for (size_t i = path.size() > 1 ? path.size() - 1 : path.size(); i-- > 0;) {
        if (IsSeparator(path, path[i])) return i;
    }
    return path.npos;
}

std::u16string GetFileName(std::u16string_view path) {
    return std::u16string(path.substr(FindLastPathSeparator(path) + 1));
}

std::u16string GetParentPath(std::u16string_view path) {
    const size_t separator = FindLastPathSeparator(path);
    return std::u16string(path.substr(0, separator == path.npos ? 0 : separator));
}

std::u16string GetFileNameWithoutExtension(std::u16string_view path) {
    const std::u16string name = GetFileName(path);
    return name.substr(0, name.rfind(u'.'));
}

std::u16string GetFileExtension(std::u16string_view path, bool keepDot) {
    const std::u16string name = GetFileName(path);
    const size_t dot = name.rfind(u'.');
    return dot == name.npos ? std::u16string() : name.substr(keepDot ? dot : dot + 1);
}

std::u16string GetDirectoryPart(std::u16string_view path) {
    const size_t separator = FindLastPathSeparator(path);
    std::u16string folder(path.substr(0, separator == path.npos ? separator : separator + 1));
    if (IsPosixRooted(folder) && folder.size() > 1) RemoveTrailingSlash(folder);
    RemoveTrailingBackslash(folder);
    return folder;
}

std::u16string GetPathRoot(std::u16string_view path) {
    if (path.size() >= 3 && path[1] == u':' && IsSeparator(path, path[2])) return std::u16string(path.substr(0, 3));
    if (path.size() < 2 || !IsSeparator(path, path[0]) || !IsSeparator(path, path[1])) return {};
    int separators = 2;
    for (size_t i = 2; i < path.size(); ++i) {
        if (IsSeparator(path, path[i]) && ++separators == 4) return std::u16string(path.substr(0, i + 1));
    }
    return separators == 3 ? std::u16string(path) + path.front() : std::u16string();
}

std::u16string GetUrlFileName(std::u16string_view url) {
    return std::u16string(url.substr(url.rfind(u'/') + 1));
}

bool IsDotOrDotDot(std::u16string_view path) {
    const std::u16string name = GetFileName(path);
    return name == u"." || name == u"..";
}

bool IsRelativePath(std::u16string_view path) {
    return path.empty() || (!IsSeparator(path, path.front()) && FormOfPath(path) != PathForm::Drive);
}

void AppendPath(std::u16string& path, std::u16string_view more) {
    const PathForm form = FormOfPath(more);
    if (path.empty() || (!IsPosixRooted(path) && (form == PathForm::Drive || form == PathForm::Unc))) {
        path = WithoutDots(more);
    } else {
        path = WithoutDots((path + SeparatorOf(path)).append(more));
    }
}

std::u16string MakeAbsolutePath(std::u16string_view path) {
    std::u16string result = IsRelativePath(path) ? GetCurrentDirectoryPath() : std::u16string();
    AppendPath(result, path);
    return result;
}

std::u16string GetCurrentDirectoryPath() {
    return CurrentFolder();
}

void RemoveTrailingBackslash(std::u16string& path) {
    const bool isRoot = path.size() == 1 || (path.size() == 3 && path[1] == u':');
    if (path.ends_with(u'\\') && !isRoot && !IsPosixRooted(path)) path.pop_back();
}

void RemoveTrailingSlash(std::u16string& path) {
    if (path.ends_with(u'/')) path.pop_back();
}

void AddTrailingBackslash(std::u16string& path) {
    if (!path.ends_with(u'\\')) path += u'\\';
}

void AddTrailingSlash(std::u16string& path) {
    if (!path.ends_with(u'/')) path += u'/';
}

std::u16string ReplaceCharacter(std::u16string_view text, char16_t from, char16_t to) {
    std::u16string result(text);
    std::ranges::replace(result, from, to);
    return result;
}

std::u16string FoldPathCase(std::u16string_view path) {
    return IsPosixRooted(path) ? std::u16string(path) : SimpleCaseFold(path);
}

int ComparePathsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    const int order = FoldPathCase(a).compare(FoldPathCase(b));
    return (order > 0) - (order < 0);
}

std::u16string CanonicalizePath(std::u16string_view path) {
    return WithoutDots(FoldPathCase(ReplaceCharacter(path, u'/', SeparatorOf(path))));
}

std::u16string MakeValidFileName(std::u16string_view name) {
    std::u16string valid(name);
    std::erase_if(valid,
                  [](char16_t c) { return std::u16string_view(u"?*:\\/|\"><").find(c) != std::u16string_view::npos; });
    valid.resize(valid.find_last_not_of(u'.') + 1);
    return valid.empty() ? kUnnamed : valid;
}

std::u16string ReplaceInvalidPathCharacters(std::u16string_view name) {
    std::u16string valid(name);
    std::ranges::replace_if(
        valid,
        [](char16_t c) { return c < u' ' || std::u16string_view(u"\"<>|/").find(c) != std::u16string_view::npos; },
        u'_');
    return valid.empty() ? kUnnamed : valid;
}

}  // namespace KvMetaData
