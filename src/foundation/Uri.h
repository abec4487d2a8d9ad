// A parsed URI, made from a URL or from a path.
#pragma once

#include <memory>

#include "foundation/UriEscapes.h"
#include "foundation/UriGrammar.h"

namespace KvMetaData {

/// The flags of a parse.
inline constexpr uint32_t kUriEscapeText = 0;     // what a URI may not hold is escaped first
inline constexpr uint32_t kUriTextIsEscaped = 1;  // only non-ASCII characters are

class CZelFUri {
public:
    /// Null when the text does not parse.
    static std::unique_ptr<CZelFUri> Create(std::u16string_view text, uint32_t flags);
    bool Parse(std::u16string_view text, uint32_t flags);

    bool IsFileUrl() const { return m_isFileUrl; }
    /// Whether the host is this machine.
    bool IsLocal() const { return m_isLocal; }
    bool IsUnc() const { return m_isUnc; }
    bool IsDefaultPort() const { return m_isDefaultPort; }
    /// Scheme, host, path and the rest, still escaped. The port is the scheme's default when none was given.
    const UriParseResult& Parts() const { return m_parts; }
    const std::u16string& GetWholeText() const { return m_text; }
    const std::u16string& GetHostAndPort() const { return m_hostAndPort; }
    /// Of a file URL, the path in the file system; of another, its path.
    const char16_t* GetLocalPath() const { return m_localPath.c_str(); }

    /// "/", "folder/", "name"; for a drive path "C:" comes first. Null out of range.
    int32_t GetPathSegmentCount() const { return int32_t(m_parts.segments.size()); }
    const char16_t* GetPathSegment(int32_t index) const;

    enum TextPart { kScheme, kAuthority, kPath };
    /// The text up to and including that part.
    std::u16string GetText(TextPart part) const;
    /// With all escapes decoded but those of "#", "/", "?" and "%".
    std::u16string GetUnescapedText() const;
    /// Both disregard the fragment.
    uint32_t GetHash() const;
    bool Equals(const CZelFUri* other) const;

    std::unique_ptr<CZelFUri> Clone() const { return std::make_unique<CZelFUri>(*this); }
    /// Null when the result does not parse.
    std::unique_ptr<CZelFUri> Combine(std::u16string_view relative, uint32_t flags) const;
    /// scheme:[this URI]/path
    std::unique_ptr<CZelFUri> CreateNested(std::u16string_view scheme, std::u16string_view path, uint32_t flags) const;
    /// The reference that leads from here to `other`.
    std::u16string MakeRelative(const CZelFUri& other) const;

private:
    bool DeriveLocalPath();
    void DerivePort();
    bool IsNested() const { return m_parts.hostType == ZelFURI_HOSTNAME_NESTED; }

    UriParseResult m_parts{.hostType = ZelFURI_HOSTNAME_NONE};
    std::u16string m_text;
    std::u16string m_hostAndPort;
    std::u16string m_localPath;
    bool m_isDefaultPort = false;
    bool m_isFileUrl = false;
    bool m_isLocal = false;
    bool m_isUnc = false;
};

/// A path as a canonical, escaped file URL, without parsing it. A URL keeps its scheme.
std::u16string MakeFileUrl(std::u16string_view name);

/// The file that a write by path is to change; nothing when the text is neither a path nor a file URL.
std::optional<std::u16string> LocalPathOfUri(std::u16string_view uri);

/// The last segment, unescaped; empty when the text does not parse.
std::u16string GetFileNameFromUrl(std::u16string_view text);

/// A host name is only ever classified by parsing a whole URI.
constexpr ZelFURI_HOSTNAME_TYPE GetUriHostNameType(std::u16string_view /*host*/) {
    return ZelFURI_HOSTNAME_NONE;
}

/// A file URL with a path, on no other machine.
bool IsLocalFileUri(const CZelFUri* uri);
bool IsLocalFileUrl(std::u16string_view text);

}  // namespace KvMetaData
