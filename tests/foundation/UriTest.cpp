#include "foundation/Uri.h"

#include <filesystem>

#include "foundation/IPv4Address.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using Texts = std::vector<std::u16string>;

std::unique_ptr<CZelFUri> Parsed(std::u16string_view text) {
    auto uri = CZelFUri::Create(text, kUriTextIsEscaped);
    if (!uri) throw std::runtime_error("does not parse: " + ToUtf8(text));
    return uri;
}

TEST(Uri, APathGoesToAUrlAndBack) {
    const struct {
        std::u16string path, url;
        Texts segments;
    } cases[] = {
        {u"/music/a b#1%.mp3", u"file:///music/a%20b%231%25.mp3", {u"/", u"music/", u"a%20b%231%25.mp3"}},
        {u"/m/a\\b?", u"file:///m/a%5Cb%3F", {u"/", u"m/", u"a%5Cb%3F"}},
        {u"/caf\xDCE9/é", u"file:///caf%E9/%C3%A9", {u"/", u"caf%E9/", u"%C3%A9"}},
        {u"/C:/x", u"file:///C%3A/x", {u"/", u"C%3A/", u"x"}},
        {u"C:\\Music\\song.mp3", u"file:///C:/Music/song.mp3", {u"C:", u"/", u"Music/", u"song.mp3"}},
        {u"\\\\server\\share\\f", u"file://server/share/f", {u"/", u"share/", u"f"}},
    };
    for (const auto& [path, url, segments] : cases) {
        for (const uint32_t flags : {kUriEscapeText, kUriTextIsEscaped}) {
            SCOPED_TRACE(ToUtf8(url));
            const auto uri = CZelFUri::Create(path, flags);
            ASSERT_TRUE(uri && uri->IsFileUrl());
            EXPECT_EQ(uri->GetWholeText(), url);
            EXPECT_EQ(uri->GetLocalPath(), path);
            EXPECT_EQ(uri->Parts().segments, segments);
            EXPECT_EQ(uri->IsUnc(), path.starts_with(u'\\'));
            EXPECT_EQ(IsLocalFileUri(uri.get()), !uri->IsUnc());
        }
    }
    const std::u16string longPath = u'/' + std::u16string(3000, u'中');
    EXPECT_EQ(LocalPathOfUri(longPath), longPath);
}

TEST(Uri, ParentFoldersAreResolvedThroughLinks) {
    const TempFolder folder;
    const std::string file = folder.Put("real/x.mp3", {});
    std::filesystem::create_directory(folder.Path() + "/real/deep");
    std::filesystem::create_directory_symlink("real/deep", folder.Path() + "/link");
    EXPECT_EQ(LocalPathOfUri(FileNameToText(folder.Path() + "/link/../x.mp3")), FileNameToText(file));
    EXPECT_EQ(LocalPathOfUri(u"./x"), FileNameToText((std::filesystem::current_path() / "x").native()));
}

TEST(Uri, FileUrlsAreTidiedButNeverNameAnotherFile) {
    EXPECT_EQ(LocalPathOfUri(u"FILE:///C|//a/./b/../é.mp3"), u"C:\\a\\é.mp3");
    EXPECT_EQ(LocalPathOfUri(u"file://localhost/a%2520b"), u"/a%20b");
    for (const char16_t* text : {u"file:///a%00b", u"file:///a?b", u"http://host/a", u""})
        EXPECT_FALSE(LocalPathOfUri(text));
}

TEST(Uri, SplitsEveryPart) {
    const auto uri = Parsed(u"http://me:secret@example.org:8080/a/b?c#d");
    const UriParseResult& parts = uri->Parts();
    EXPECT_EQ(
        (Texts{parts.scheme, parts.userInfo, parts.host, parts.pathAndQuery, parts.path, parts.query, parts.fragment}),
        (Texts{u"http", u"me:secret", u"example.org", u"/a/b?c", u"/a/b", u"?c", u"#d"}));
    EXPECT_EQ(uri->GetText(CZelFUri::kAuthority), u"http://me:secret@example.org:8080");
    EXPECT_EQ(uri->GetPathSegment(3), nullptr);
    EXPECT_EQ(Parsed(u"http://h:80/")->GetHostAndPort(), u"h");
    EXPECT_EQ(Parsed(u"http://h:80/")->Parts().userInfo, u"");
    EXPECT_EQ(Parsed(u"https://h")->Parts().port, 443);
    EXPECT_EQ(Parsed(u"other://h")->Parts().port, -1);
}

TEST(Uri, HostKindsAndRefusals) {
    EXPECT_TRUE(Parsed(u"http://127.0.0.1/")->IsLocal());
    EXPECT_EQ(Parsed(u"http://10.0.0.1/")->Parts().hostType, ZelFURI_HOSTNAME_IPV4);
    EXPECT_EQ(Parsed(u"http://[::1]/")->Parts().hostType, ZelFURI_HOSTNAME_IPV6);
    EXPECT_EQ(Parsed(u"http://a-b.c/")->Parts().hostType, ZelFURI_HOSTNAME_DOMAIN);
    EXPECT_EQ(Parsed(u"http://_a/")->Parts().hostType, ZelFURI_HOSTNAME_REGISTERED);
    std::u16string deep;
    for (int i = 0; i < 100000; ++i) deep += u"ab:[";
    for (const std::u16string& text :
         Texts{u"http://a_b/", u"http://h:99999999999/", u"http://h/?<", u"http://h/#a#b", deep}) {
        EXPECT_FALSE(CZelFUri::Create(text, kUriTextIsEscaped));
    }
}

TEST(Uri, CombinesNestsAndCompares) {
    const auto base = Parsed(u"http://h/a/b/c?q");
    const auto other = base->Combine(u"../d/é", kUriEscapeText);
    EXPECT_EQ(other->GetWholeText(), u"http://h/a/d/%C3%A9");
    EXPECT_EQ(other->GetUnescapedText(), u"http://h/a/d/é");
    EXPECT_EQ(base->MakeRelative(*other), u"../d/%C3%A9");
    EXPECT_TRUE(base->Equals(Parsed(u"HTTP://h:80/a/b/c?q#f").get()));
    EXPECT_EQ(base->GetHash(), base->Clone()->GetHash());
    EXPECT_FALSE(base->Equals(other.get()));

    const auto nested = Parsed(u"file:///a.zip")->CreateNested(u"zip", u"b.tar", 0)->CreateNested(u"tar", u"", 0);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->Parts().hostType, ZelFURI_HOSTNAME_NESTED);
    EXPECT_EQ(nested->Parts().host, u"zip:[file:///a.zip]/b.tar");
    EXPECT_EQ(nested->Parts().segments, Texts{u"/"});
}

TEST(Uri, Escapes) {
    EXPECT_EQ(EscapeUriText(u"a b/%41%", true), u"a%20b/%41%25");
    EXPECT_EQ(EscapeUriTextStrict(u"a/%41"), u"a%2F%2541");
    EXPECT_EQ(UnescapeUriComponent(u"%C3%A9%E9%4"), u"é\uFFFD%4");
    EXPECT_EQ(GetFileNameFromUrl(u"http://h/a/b%20c"), u"b c");
    size_t index = 0;
    EXPECT_EQ(DecodeUriChar(u"%41", index), u'A');
    EXPECT_EQ(index, 3u);
    std::u16string left, right;
    EXPECT_TRUE(SplitAtSeparator(u"a::b::c", u"::", left, right));
    EXPECT_EQ(left + u'|' + right, u"a|b::c");
    EXPECT_TRUE(IsValidUriScheme(u"svn+ssh"));
    EXPECT_FALSE(IsValidUriScheme(u"C"));
}

TEST(IPv4Address, TextsAndOrders) {
    CIPv4Address address(u"127.0.0.1");
    EXPECT_EQ(address.GetAddress(false), 0x7F000001u);
    EXPECT_FALSE(address.SetFromText(u"255.255.255.255"));
    EXPECT_TRUE(address.IsLoopback());
    address.SetAddress(0x0A000002, false);
    EXPECT_EQ(address.ToText(), u"10.0.0.2");
    EXPECT_TRUE(ResolveHostName(u"127.0.0.1").IsLoopback());
    EXPECT_EQ(GetMacAddressText(CIPv4Address(u"127.0.0.1")), u"");
    EXPECT_EQ(BytesToHexText(Hex("0AFF")), u"0A-FF");
}

}  // namespace
}  // namespace KvMetaData::Testing
