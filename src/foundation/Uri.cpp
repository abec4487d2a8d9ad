#include "foundation/Uri.h"

#include "base/Numbers.h"
#include "base/Text.h"
#include "foundation/IPv4Address.h"
#include "platform/FileName.h"
#include "platform/Url.h"

namespace KvMetaData {
namespace {

struct SchemePort {
    std::u16string_view scheme;
    int32_t port;
};

constexpr SchemePort UriSchemeDefaultPorts[] = {
    {u"ftp", 21}, {u"http", 80}, {u"https", 443}, {u"mailto", 25}, {u"gopher", 70}, {u"news", 119}, {u"nntp", 119},
};

int32_t DefaultPortOf(std::u16string_view scheme) {
    for (const SchemePort& row : UriSchemeDefaultPorts) {
        if (EqualsNoCase(scheme, row.scheme)) return row.port;
    }
    return -1;
}

/// Mends the old spelling "file:///C|/" and doubled slashes.
void TidyFileUrl(std::u16string& url) {
    constexpr size_t kPathStart = std::u16string_view(u"file://").size();
    constexpr size_t kDriveColon = kPathStart + 2;
    if (!StartsWithNoCase(url, u"file://") || url.size() <= kDriveColon) return;
    if (url[kDriveColon] == u'|') url[kDriveColon] = u':';
    const auto bothSlashes = [](char16_t a, char16_t b) { return a == u'/' && b == u'/'; };
    url.erase(std::unique(url.begin() + kPathStart, url.end(), bothSlashes), url.end());
}

/// The "[...]" that directly follows the scheme of a nested URI; empty when there is none or it is not balanced.
std::u16string_view BracketGroupOf(std::u16string_view text) {
    text.remove_prefix(text.find(u':') + 1);
    int depth = 0;
    for (size_t i = 0; text.starts_with(u'[') && i < text.size(); ++i) {
        depth += (text[i] == u'[') - (text[i] == u']');
        if (depth == 0) return text.substr(0, i + 1);
    }
    return {};
}

template <class Escape>
std::u16string Normalised(std::u16string_view text, Escape escape) {
    const auto isAscii = [](std::string_view rest) { return uint8_t(rest.front()) < 0x80; };
    std::u16string url = PercentEscaped(UrlCreateFromPath(text), isAscii);
    TidyFileUrl(url);

    // A nested URI is hidden behind a host of the same length meanwhile.
    const std::u16string group(BracketGroupOf(url));
    const size_t groupStart = url.find(u':') + 1;
    if (!group.empty()) url.replace(groupStart, group.size(), u"//" + std::u16string(group.size() - 2, u'x'));
    url = escape(UrlCanonicalize(url));
    return url.replace(groupStart, group.size(), group);
}

std::u16string WithBracketsEscaped(std::u16string_view text) {
    return PercentEscaped(text, [](std::string_view rest) { return rest.front() != '[' && rest.front() != ']'; });
}

}  // namespace

std::u16string MakeFileUrl(std::u16string_view name) {
    return name.empty() ? std::u16string() : Normalised(name, UrlEscape);
}

std::unique_ptr<CZelFUri> CZelFUri::Create(std::u16string_view text, uint32_t flags) {
    auto uri = std::make_unique<CZelFUri>();
    if (!uri->Parse(text, flags)) return nullptr;
    return uri;
}

bool CZelFUri::Parse(std::u16string_view text, uint32_t flags) {
    if (text.empty()) return false;
    std::u16string url = Normalised(text, [flags](std::u16string canonical) {
        return uint8_t(flags) == kUriEscapeText ? EscapeUriText(canonical, true) : canonical;
    });
    auto parts = ParseUriText(url);
    if (!parts) return false;

    m_parts = std::move(*parts);
    m_text = std::move(url);
    m_isFileUrl = UrlIsFileUrl(m_text);
    DerivePort();
    return DeriveLocalPath();
}

bool CZelFUri::DeriveLocalPath() {
    const std::u16string& host = m_parts.host;
    m_isLocal =
        m_parts.hostType == ZelFURI_HOSTNAME_IPV4 ? CIPv4Address(host).IsLoopback() : EqualsNoCase(host, u"localhost");
    const auto path = m_isFileUrl ? PathCreateFromUrl(host, m_parts.path) : std::nullopt;
    m_localPath = path.value_or(m_parts.path);
    m_isLocal |= m_isFileUrl && host.empty();
    m_isUnc = path && FormOfPath(*path) == PathForm::Unc;

    // A local Windows path starts with its drive, and the root comes second.
    auto& segments = m_parts.segments;
    if (path && m_isLocal && !path->starts_with(u'/') && segments.size() >= 2) {
        std::swap(segments[0], segments[1]);
        if (segments[0].ends_with(u'/')) segments[0].pop_back();
        m_parts.path.erase(0, 1);
    }
    // With "%00" the path would end early and name another file.
    return m_localPath.find(u'\0') == m_localPath.npos;
}

void CZelFUri::DerivePort() {
    const int32_t usual = DefaultPortOf(m_parts.scheme);
    if (m_parts.port < 0) m_parts.port = usual;
    m_isDefaultPort = m_parts.port == usual;
    m_hostAndPort = m_isDefaultPort ? m_parts.host : m_parts.host + u':' + IntegerText(m_parts.port);
}

const char16_t* CZelFUri::GetPathSegment(int32_t index) const {
    return index >= 0 && index < GetPathSegmentCount() ? m_parts.segments[size_t(index)].c_str() : nullptr;
}

std::u16string CZelFUri::GetText(TextPart part) const {
    const bool hasSlashes = m_text.find(u"://") == m_text.find(u':');
    std::u16string text = m_parts.scheme + (hasSlashes && !IsNested() ? u"://" : u":");
    if (part == kScheme) return text;
    if (part == kAuthority && ((!hasSlashes && !IsNested()) || m_hostAndPort.empty())) return {};

    if (!m_parts.userInfo.empty()) text += m_parts.userInfo + u'@';
    text += IsNested() ? u'[' + m_hostAndPort + u']' : m_hostAndPort;
    if (part == kAuthority || m_parts.path.empty()) return text;
    return text + (m_parts.path.starts_with(u'/') ? u"" : u"/") + m_parts.path;
}

std::u16string CZelFUri::GetUnescapedText() const {
    return FromUtf8(PercentDecoded(ToUtf8(m_text), "#/?%"));
}

uint32_t CZelFUri::GetHash() const {
    return UrlHash(GetText(kPath) + m_parts.query);
}

bool CZelFUri::Equals(const CZelFUri* other) const {
    return other && GetText(kPath) == other->GetText(kPath) && m_parts.query == other->m_parts.query;
}

std::unique_ptr<CZelFUri> CZelFUri::Combine(std::u16string_view relative, uint32_t flags) const {
    return relative.empty() ? Clone() : Create(UrlCombine(m_text, relative), flags);
}

std::unique_ptr<CZelFUri> CZelFUri::CreateNested(std::u16string_view scheme, std::u16string_view path,
                                                 uint32_t flags) const {
    size_t verbatim = 0;
    if (IsNested()) {
        const std::u16string_view group = BracketGroupOf(m_text);
        if (group.empty()) return nullptr;
        verbatim = m_text.find(u':') + 1 + group.size();
    }
    std::u16string text(scheme);
    text += u":[" + m_text.substr(0, verbatim) + WithBracketsEscaped(m_text.substr(verbatim)) + u']';
    if (!path.empty() && !path.starts_with(u'/')) text += u'/';
    return Create(text.append(path), flags);
}

std::u16string CZelFUri::MakeRelative(const CZelFUri& other) const {
    if (m_parts.scheme != other.m_parts.scheme || m_parts.hostType != other.m_parts.hostType ||
        m_hostAndPort != other.m_hostAndPort) {
        return other.m_text;
    }
    auto [own, theirs] = std::ranges::mismatch(m_parts.segments, other.m_parts.segments);
    if (own == m_parts.segments.begin()) return other.m_parts.path;

    std::u16string relative;
    for (; own != m_parts.segments.end(); ++own) {
        if (own->ends_with(u'/')) relative += u"../";
    }
    for (; theirs != other.m_parts.segments.end(); ++theirs) relative += *theirs;
    return relative;
}

std::optional<std::u16string> LocalPathOfUri(std::u16string_view uri) {
    const auto parsed = CZelFUri::Create(uri, kUriTextIsEscaped);
    if (!parsed || !parsed->IsFileUrl()) return std::nullopt;
    return parsed->GetLocalPath();
}

std::u16string GetFileNameFromUrl(std::u16string_view text) {
    const auto uri = CZelFUri::Create(text, kUriTextIsEscaped);
    if (!uri || uri->Parts().segments.empty()) return {};
    std::u16string_view name = uri->Parts().segments.back();
    if (name.starts_with(u'/') || name.starts_with(u'\\')) name.remove_prefix(1);
    return UnescapeUriComponent(name);
}

bool IsLocalFileUri(const CZelFUri* uri) {
    return uri && EqualsNoCase(uri->Parts().scheme, u"file") && !uri->IsUnc() && uri->GetPathSegmentCount() > 0;
}

bool IsLocalFileUrl(std::u16string_view text) {
    return IsLocalFileUri(CZelFUri::Create(text, kUriEscapeText).get());
}

}  // namespace KvMetaData
