/*
 * Handles URLs in two layers. Percent coding works on the bytes of a file name, while splitting,
 * joining and dot removal cut the text at its delimiters and leave every escape as it stands.
 * UrlCanonicalize and UrlCombine both start from SplitUrl and paste its parts together again. A
 * combined URL may still hold dot segments, so a caller who wants the normal form passes it
 * through UrlCanonicalize afterwards.
 */
#include "platform/Url.h"

#include "base/Ascii.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "platform/FileName.h"

namespace KvMetaData {
namespace {

constexpr std::u16string_view kFilePrefix = u"file://";

/// ":" and "|" are escaped, so that a POSIX name never looks like a drive.
bool IsPlainInPath(std::string_view rest) {
    // "%" is not plain either: a file named "a%20b" is written as "a%2520b", and decoding once
    // gives the name back.
    const auto c = uint8_t(rest.front());
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '/';
}

// Since "%" is missing from the refused characters, existing escapes stay and escaping twice
// changes nothing. Bytes from 0x7F on are refused, so other scripts come out as escaped bytes.
bool IsAllowedInUrl(std::string_view rest) {
    const auto c = uint8_t(rest.front());
    return c > ' ' && c < 0x7F && std::string_view("\"<>\\^`{|}").find(char(c)) == std::string_view::npos;
}

std::u16string Replaced(std::u16string text, char16_t from, char16_t to) {
    std::ranges::replace(text, from, to);
    return text;
}

/// "/C:" followed by "/" or the end.
bool StartsWithDrive(std::u16string_view path) {
    return path.size() >= 3 && path[0] == u'/' && IsAsciiLetter(path[1]) && path[2] == u':' &&
           (path.size() == 3 || path[3] == u'/');
}

struct UrlParts {
    std::u16string_view scheme;     // with its ":"
    std::u16string_view authority;  // with its "//"
    std::u16string_view path;
    std::u16string_view tail;  // query and fragment
};

UrlParts SplitUrl(std::u16string_view url) {
    // A delimiter that is not found gives npos, and substr then takes all that is left.
    const auto take = [&url](size_t size) {
        const std::u16string_view taken = url.substr(0, size);
        url.remove_prefix(taken.size());
        return taken;
    };
    UrlParts parts;
    if (FormOfPath(url) == PathForm::Url) parts.scheme = take(url.find(u':') + 1);
    if (url.starts_with(u"//")) parts.authority = take(url.find_first_of(u"/?#", 2));
    parts.path = take(url.find_first_of(u"?#"));
    parts.tail = url;
    return parts;
}

std::u16string WithoutDotSegments(std::u16string_view path) {
    if (!path.starts_with(u'/') || path.find(u"/.") == path.npos) return std::u16string(path);
    // The drive is the root: in "/C:/../x" the ".." finds only "/C:", three characters, and
    // removes nothing, which gives "/C:/x".
    const size_t rootSize = StartsWithDrive(path) ? 3 : 0;
    std::u16string result;
    for (const std::u16string_view segment : Split(path.substr(1), u'/')) {
        // "/a/b/../c" grows to "/a/b", is cut back to "/a" and ends as "/a/c".
        if (segment == u".." && result.size() > rootSize) result.resize(result.rfind(u'/'));
        if (segment != u"." && segment != u"..") result.append(1, u'/').append(segment);
    }
    // A last dot segment names a folder, so "/a/b/.." becomes "/a/" and not "/a".
    if (path.ends_with(u"/.") || path.ends_with(u"/..")) result += u'/';
    return result;
}

}  // namespace

bool StartsWithEscape(std::string_view bytes) {
    return bytes.size() >= 3 && bytes[0] == '%' && HexDigitValue(uint8_t(bytes[1])) >= 0 &&
           HexDigitValue(uint8_t(bytes[2])) >= 0;
}

std::u16string PercentEscaped(std::u16string_view text, bool (*keep)(std::string_view rest)) {
    const std::string bytes = TextToFileName(text);
    std::u16string result;
    result.reserve(bytes.size());
    for (std::string_view rest = bytes; !rest.empty(); rest.remove_prefix(1)) {
        const auto byte = uint8_t(rest.front());
        // `keep` may accept only ASCII bytes, because a kept byte becomes one UTF-16 unit as it
        // is.
        if (keep(rest)) {
            result += byte;
        } else {
            result += u'%' + HexText(byte, 2);
        }
    }
    return result;
}

// The result is never scanned again, so "%2541" gives "%41" and not "A". A malformed escape such
// as "%4" is copied as it stands.
std::string PercentDecoded(std::string_view bytes, std::string_view except) {
    std::string result;
    result.reserve(bytes.size());
    while (!bytes.empty()) {
        const bool escaped = StartsWithEscape(bytes);
        const char byte =
            escaped ? char(HexDigitValue(uint8_t(bytes[1])) * 16 + HexDigitValue(uint8_t(bytes[2]))) : '\0';
        // An escape that is left alone loses only its "%" in this round; its two digits follow as
        // ordinary bytes.
        const bool decode = escaped && except.find(byte) == except.npos;
        result += decode ? byte : bytes.front();
        bytes.remove_prefix(decode ? 3 : 1);
    }
    return result;
}

std::u16string UrlCreateFromPath(std::u16string_view path) {
    const auto windowsPart = [](std::u16string_view part) {
        return PercentEscaped(Replaced(std::u16string(part), u'\\', u'/'), IsPlainInPath);
    };
    std::u16string url(kFilePrefix);
    switch (FormOfPath(path)) {
        case PathForm::Drive: return url.append(1, u'/').append(path.substr(0, 2)) + windowsPart(path.substr(2));
        case PathForm::Unc: return url + windowsPart(path.substr(2));
        case PathForm::Url: return std::u16string(path);
        case PathForm::Posix: break;
    }
    return url + PercentEscaped(FileNameToText(AbsolutePath(TextToFileName(path))), IsPlainInPath);
}

std::optional<std::u16string> PathCreateFromUrl(std::u16string_view host, std::u16string_view path) {
    const auto decoded = [](std::u16string_view part) { return FileNameToText(PercentDecoded(TextToFileName(part))); };
    if (!host.empty() && !EqualsNoCase(host, u"localhost")) {
        return u"\\\\" + decoded(host) + Replaced(decoded(path), u'/', u'\\');
    }
    if (path.empty()) return std::nullopt;
    // The drive is looked for before decoding, so "/C%3A/x" stays a POSIX path while "/C:/x"
    // becomes "C:\x".
    return StartsWithDrive(path) ? Replaced(decoded(path.substr(1)), u'/', u'\\') : decoded(path);
}

bool UrlIsFileUrl(std::u16string_view url) {
    return StartsWithNoCase(url, u"file:");
}

std::u16string UrlCanonicalize(std::u16string_view url) {
    const UrlParts parts = SplitUrl(url);
    std::u16string result = Lowered(std::u16string(parts.scheme));
    // In "file://C:/x" the drive stands where the host should.
    if (UrlIsFileUrl(url) && !parts.authority.empty() && StartsWithDrive(parts.authority.substr(1))) result += u'/';
    return result.append(parts.authority).append(WithoutDotSegments(parts.path)).append(parts.tail);
}

std::u16string UrlEscape(std::u16string_view url) {
    return PercentEscaped(url, IsAllowedInUrl);
}

std::u16string UrlCombine(std::u16string_view base, std::u16string_view relative) {
    const UrlParts from = SplitUrl(base);
    const UrlParts to = SplitUrl(relative);
    if (!to.scheme.empty()) return std::u16string(relative);

    std::u16string result(from.scheme);
    if (to.authority.empty()) result += from.authority;
    if (to.authority.empty() && to.path.empty()) {
        result += from.path;
        if (!relative.starts_with(u'?')) result += from.tail.substr(0, from.tail.find(u'#'));
    } else if (!relative.starts_with(u'/')) {
        // Keeps the base up to its last slash: "c" against "/a/b" gives "/a/c". Without a slash,
        // npos + 1 is 0 and nothing is kept.
        result += from.path.empty() ? u"/" : from.path.substr(0, from.path.rfind(u'/') + 1);
    }
    return result.append(relative);
}

// std::hash promises equal values only within one run of the program, so the number must not be
// stored.
uint32_t UrlHash(std::u16string_view url) {
    return uint32_t(std::hash<std::u16string_view>()(url));
}

}  // namespace KvMetaData
