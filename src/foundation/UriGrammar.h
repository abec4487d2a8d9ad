// The grammar that splits a normalised URI: RFC 1738 and 2396, plus file URLs, IPv6 literals and scheme:[inner]/path.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace KvMetaData {

enum ZelFURI_HOSTNAME_TYPE : int32_t {
    ZelFURI_HOSTNAME_REGISTERED = 0,  // also when there is no host
    ZelFURI_HOSTNAME_DOMAIN = 1,
    ZelFURI_HOSTNAME_IPV4 = 2,
    ZelFURI_HOSTNAME_IPV6 = 3,
    ZelFURI_HOSTNAME_NONE = 4,  // never parsed
    ZelFURI_HOSTNAME_NESTED = 16,
};

struct UriParseResult {
    std::u16string scheme;
    std::u16string userInfo;
    std::u16string host;
    std::u16string pathAndQuery;
    std::u16string path;
    std::u16string query;                  // with its "?"
    std::u16string fragment;               // with its "#"
    std::vector<std::u16string> segments;  // "/", "folder/", "name"
    ZelFURI_HOSTNAME_TYPE hostType = ZelFURI_HOSTNAME_REGISTERED;
    int32_t port = -1;
};

/// Nothing unless the whole text matches.
std::optional<UriParseResult> ParseUriText(std::u16string_view text);

}  // namespace KvMetaData
