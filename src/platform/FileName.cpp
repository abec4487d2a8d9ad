/*
 * Converts file names between bytes and UTF-16 text, sorts paths by their form, and makes them
 * absolute. The two conversions share one base value, so that a byte one of them could not decode
 * is restored by the other. Queries on form, last component and extension look at the text alone,
 * while the resolving functions ask the file system.
 */
#include "platform/FileName.h"

#include <filesystem>

#include "base/Ascii.h"
#include "base/Text.h"

namespace KvMetaData {
namespace {

constexpr char32_t kStrayByteBase = 0xDC00;

bool IsSchemeCharacter(char16_t c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
}

/// Names are mostly ASCII, which is the same in bytes and in text.
template <class Unit>
bool IsAscii(std::basic_string_view<Unit> units) {
    // Where char is signed, a byte from 0x80 up is negative and would pass the comparison without
    // the cast.
    return std::ranges::all_of(units, [](Unit unit) { return std::make_unsigned_t<Unit>(unit) < 0x80; });
}

}  // namespace

std::u16string FileNameToText(std::string_view bytes) {
    if (IsAscii(bytes)) return {bytes.begin(), bytes.end()};
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        if (const auto codePoint = TakeUtf8CodePoint(bytes)) {
            AppendUtf16(text, *codePoint);
        } else {
            // A lone byte 0xE9 becomes the unit 0xDCE9, and decoding resumes at the next byte.
            text += char16_t(kStrayByteBase + uint8_t(bytes.front()));
            bytes.remove_prefix(1);
        }
    }
    return text;
}

std::string TextToFileName(std::u16string_view text) {
    if (IsAscii(text)) return {text.begin(), text.end()};
    std::string bytes;
    bytes.reserve(text.size());
    while (!text.empty()) {
        const char32_t codePoint = TakeCodePoint(text);
        // An ASCII byte is never stray, so no unit can smuggle in a "/" or a NUL.
        if (codePoint >= kStrayByteBase + 0x80 && codePoint <= kStrayByteBase + 0xFF) {
            bytes += char(codePoint - kStrayByteBase);
        } else {
            AppendUtf8(bytes, codePoint);
        }
    }
    return bytes;
}

PathForm FormOfPath(std::u16string_view path) {
    if (path.starts_with(u"\\\\")) return PathForm::Unc;
    if (path.empty() || !IsAsciiLetter(path.front())) return PathForm::Posix;
    const size_t colon = path.find(u':');
    if (colon == path.npos) return PathForm::Posix;
    // A single letter is never a scheme: "C:" and "C:/x" are drives, "C:x" is a POSIX name.
    if (colon == 1) return path.size() == 2 || IsSeparator(path, path[2]) ? PathForm::Drive : PathForm::Posix;
    // In "a/b:c" the slash is no scheme character, so the colon belongs to a name.
    return std::ranges::all_of(path.substr(0, colon), IsSchemeCharacter) ? PathForm::Url : PathForm::Posix;
}

std::u16string_view LastComponentOf(std::u16string_view path) {
    size_t start = path.size();
    while (start > 0 && !IsSeparator(path, path[start - 1])) --start;
    return path.substr(start);
}

std::u16string_view ExtensionOf(std::u16string_view path) {
    const std::u16string_view name = LastComponentOf(path);
    // Stopping at a blank too makes "v1.2 final" a name without an extension.
    const size_t dot = name.find_last_of(u". ");
    return dot != name.npos && name[dot] == u'.' ? name.substr(dot) : std::u16string_view();
}

std::string RealPath(const std::string& path) {
    std::error_code error;
    // On any error canonical returns an empty path, which callers take as failure.
    return std::filesystem::canonical(path, error).native();
}

std::string AbsolutePath(std::string path) {
    if (!path.starts_with('/')) {
        std::error_code error;
        path = (std::filesystem::current_path(error) / path).native();
    }
    constexpr std::string_view kParent = "/..";
    // For "/a/l/../b" this is 4, so "/a/l/.." gets resolved and "/b" is appended unresolved.
    const size_t lastParent = path.ends_with(kParent) ? path.size() - kParent.size() : path.rfind("/../");
    if (lastParent == path.npos) return path;

    const size_t split = lastParent + kParent.size();
    const std::string folder = RealPath(path.substr(0, split));
    if (folder.empty()) return std::filesystem::path(path).lexically_normal().native();
    // A root folder is dropped before a remainder, which brings its own slash, to avoid "//b".
    return (folder == "/" && split < path.size() ? "" : folder) + path.substr(split);
}

}  // namespace KvMetaData
