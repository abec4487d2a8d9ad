/*
 * Splits a URI text into its parts with a Boost.Spirit Classic grammar. ParseUriText refuses what
 * the grammar cannot take and builds a new parser for each text. The constructor binds the rules
 * to the parser's own record, and their actions fill it while the text is being matched. The
 * record is handed out only when the match covers the whole text.
 */
#include "foundation/UriGrammar.h"

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_loops.hpp>

#include "base/Text.h"

namespace KvMetaData {
namespace {

using namespace boost::spirit::classic;

// The nested form recurses once for each bracket.
constexpr int kMaxBrackets = 64;

/// The rules, bound to the record that their actions fill. An action fires as soon as its rule matches, also inside
/// an alternative that fails later.
class uri_parser {
public:
    // The actions hold references to members or this object's address, so the object must stay in
    // place until it has parsed.
    uri_parser();

    // Good for one call: the record is moved out, and segments are appended without clearing.
    std::optional<UriParseResult> Parse(const std::string& text) {
        if (!parse(text.data(), text.data() + text.size(), m_uri).full) return std::nullopt;
        if (!m_hasUserInfo) m_result.userInfo.clear();
        return std::move(m_result);
    }

private:
    static auto Store(std::u16string& field) {
        return [&field](const char* first, const char* last) { field = FromLatin1({first, last}); };
    }

    template <class Field, class Value>
    static auto Assign(Field& field, Value value) {
        return [&field, value](auto...) { field = value; };
    }

    void DefineHost();
    void DefinePath();

    UriParseResult m_result;
    bool m_hasUserInfo = false;
    // Spirit embeds a rule in another expression by reference, so these must be members that
    // outlive the constructor. The local expressions are copied.
    rule<> m_uri, m_uchar, m_nestedName, m_hostPort, m_absPath, m_pathQueryFragment;
};

void uri_parser::DefineHost() {
    const auto digit = range_p('0', '9');
    const auto alpha = range_p('a', 'z') | range_p('A', 'Z');
    const auto alphaNum = alpha | digit;
    const auto hexDigit = digit | range_p('a', 'f') | range_p('A', 'F');
    const auto labelRest = *(alphaNum | +ch_p('-') >> alphaNum);
    const auto domainLabel = alphaNum >> labelRest;
    const auto number = repeat_p(1, 3)[digit];
    const auto kind = [this](ZelFURI_HOSTNAME_TYPE type) { return Assign(m_result.hostType, type); };

    const auto ipv4Host = (number >> '.' >> number >> '.' >> number >> '.' >> number)[kind(ZelFURI_HOSTNAME_IPV4)];
    const auto ipv6Host = ('[' >> +(hexDigit | ':' | '.') >> ']')[kind(ZelFURI_HOSTNAME_IPV6)];
    const auto domainHost =
        ((+(domainLabel >> '.') >> alpha >> labelRest) | domainLabel)[kind(ZelFURI_HOSTNAME_DOMAIN)];
    const auto registeredHost = (+m_uchar)[kind(ZelFURI_HOSTNAME_REGISTERED)];
    // A number that overflows int32_t does not match. Its ":" then stays unread, and the whole
    // parse fails.
    const auto port = uint_parser<int32_t>()[([this](int32_t value) { m_result.port = value; })];
    m_hostPort = (ipv4Host | ipv6Host | domainHost | registeredHost)[Store(m_result.host)] >> !(':' >> port);
}

void uri_parser::DefinePath() {
    const auto push = [this](const char* first, const char* last) {
        m_result.segments.push_back(FromLatin1({first, last}));
    };
    const auto pchars = +(m_uchar | ';' | ':' | '@' | '&' | '=');
    const auto xchars = *(m_uchar | ';' | '/' | '?' | ':' | '@' | '&' | '=');
    const auto query = ('?' >> xchars)[Store(m_result.query)];
    const auto fragment = ('#' >> xchars)[Store(m_result.fragment)];

    // Each segment keeps its closing slash: "/a//b" gives "/", "a/", "/" and "b". The slash
    // required in the loop keeps it from matching nothing for ever.
    m_absPath = (str_p("/")[push] >> *(!pchars >> '/')[push] >> !pchars[push])[Store(m_result.path)];
    m_pathQueryFragment = (((m_absPath >> !query) | query)[Store(m_result.pathAndQuery)] >> !fragment) | fragment;
}

uri_parser::uri_parser() {
    // Letters, digits and RFC 1738's safe, extra and national characters; the blank; and the upper half of Latin-1.
    static const chset<> kPlain = chset<>("a-zA-Z0-9$_.+!*'(), {}|\\^~[]`-") | range_p('\x80', '\xFF');
    // "%" is not in the plain set, so it matches only in front of two hex digits.
    m_uchar = kPlain | ('%' >> xdigit_p >> xdigit_p);
    DefineHost();
    DefinePath();

    const auto alpha = range_p('a', 'z') | range_p('A', 'Z');
    // Needs at least two characters, so the "C:" of a drive is no scheme.
    const auto scheme = alpha >> +(alpha | range_p('0', '9') | '+' | '-' | '.');
    const auto schemeName = scheme[Store(m_result.scheme)];
    const auto unbracketed = +(anychar_p - '[' - ']');
    m_nestedName = (scheme >> ":[" >> m_nestedName >> ']' >> !unbracketed) | unbracketed;
    const auto rootOnly = end_p[([this](auto...) { m_result.segments.emplace_back(u"/"); })];
    const auto nestedUri =
        schemeName >> ":[" >> m_nestedName[Store(m_result.host)] >> ']' >> (m_pathQueryFragment | rootOnly);

    const auto fileUri = str_p("file://")[Assign(m_result.scheme, u"file")] >> !m_hostPort >> !m_absPath;

    const auto word = +(m_uchar | ';' | '?' | '&' | '=');
    const auto userInfoAt = ((word >> !(':' >> word))[Store(m_result.userInfo)] >> '@')[Assign(m_hasUserInfo, true)];
    const auto hierPart = !userInfoAt >> ((m_hostPort >> !m_pathQueryFragment) | m_pathQueryFragment);
    const auto genericUri = schemeName >> ':' >> !str_p("//") >> hierPart;

    // The nested form goes first, since genericUri would take the bracket in "zip:[a]/b" for an
    // IPv6 host.
    m_uri = nestedUri[Assign(m_result.hostType, ZelFURI_HOSTNAME_NESTED)] | fileUri | genericUri;
}

}  // namespace

std::optional<UriParseResult> ParseUriText(std::u16string_view text) {
    // The grammar works on single bytes, so wider characters must have been escaped before.
    if (std::ranges::any_of(text, [](char16_t c) { return c > 0xFF; })) return std::nullopt;
    if (std::ranges::count(text, u'[') > kMaxBrackets) return std::nullopt;
    return uri_parser().Parse(ToLatin1(text));
}

}  // namespace KvMetaData
