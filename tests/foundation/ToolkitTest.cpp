#include <future>

#include "foundation/Base64.h"
#include "foundation/BitField.h"
#include "foundation/BufferedStreamReader.h"
#include "foundation/CaseFolding.h"
#include "foundation/ComException.h"
#include "foundation/Holders.h"
#include "foundation/Language.h"
#include "foundation/ReadWriteLock.h"
#include "foundation/StringManager.h"
#include "foundation/Strings.h"
#include "foundation/Zlib.h"
#include "foundation/locator/InstallationLocator.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using namespace std::chrono_literals;

template <class Operation>
CComException Thrown(Operation operation) {
    try {
        operation();
    } catch (const CComException& error) {
        return error;
    }
    return CComException(S_OK);
}

TEST(ComException, CarriesTextsAndErrorInformation) {
    EXPECT_STREQ(CComException(ZEL_E_CATASTROPHIC).what(), "Unknown error 0x8004FFFF");
    EXPECT_EQ(ViewOf(Thrown([] { ThrowHResultWithDescription(ZEL_E_CANNOT_SEEK); }).GetDescription()),
              u"Zel: Cannot seek in stream!");
    EXPECT_EQ(ViewOf(Thrown(ThrowTestException).GetDescription()), u"Tralala");
    EXPECT_EQ(GetErrorInfo(), nullptr);

    ASSERT_EQ(ReportHResult(ZEL_E_TIMEOUT), S_OK);
    const CComException error = Thrown([] { ThrowIfFailedWithErrorInfo(E_ABORT, nullptr); });
    EXPECT_EQ(ViewOf(error.GetDescription()), u"Zel: Operation timed out.");
    ASSERT_EQ(error.PublishErrorInfo(GUID{1}), S_OK);

    struct Supporter : ISupportErrorInfo {
        HRESULT InterfaceSupportsErrorInfo(const GUID&) override { return S_OK; }
    } object;
    EXPECT_EQ(Thrown([&] { ThrowIfFailedWithErrorInfo(E_ABORT, &object); }).RestoreErrorInfo(), E_FAIL);
}

TEST(ReadWriteLock, AWaitThatRunsOutThrowsAndLeavesTheLockUsable) {
    CReadWriteLock lock(1ms);
    lock.ReleaseShared();
    {
        const CSharedLockGuard reading(lock);
        const CComException error = Thrown([&] { lock.AcquireExclusive(); });
        EXPECT_EQ(error.Result(), E_UNEXPECTED);
        EXPECT_EQ(ViewOf(error.GetDescription()), u"Avoiding deadlock");
    }
    const CExclusiveLockGuard writing(lock);
    EXPECT_EQ(Thrown([&] { lock.AcquireShared(); }).Result(), E_UNEXPECTED);
}

TEST(ReadWriteLock, ReadersReenterPastWaitingWritersAndNeverSeeOneAtWork) {
    CReadWriteLock lock;
    int halfDone = 0;
    const auto work = [&](bool writes) {
        int seen = 0;
        for (int i = 0; i < 2000; ++i) {
            if (writes) {
                const CExclusiveLockGuard guard(lock);
                seen += halfDone++;
                std::this_thread::yield();
                --halfDone;
            } else {
                const CSharedLockGuard outer(lock);
                const CSharedLockGuard inner(lock);
                seen += halfDone;
            }
        }
        return seen;
    };
    std::vector<std::future<int>> threads;
    for (const bool writes : {true, true, false, false})
        threads.push_back(std::async(std::launch::async, work, writes));
    for (auto& thread : threads) EXPECT_EQ(thread.get(), 0);
}

TEST(BufferedStreamReader, ShortReadsShiftNothing) {
    const ByteVector bytes = Noise(5000);
    const auto stream = MakeRef<TestStream>(bytes);
    stream->longestTransfer = 100;
    stream->Seek(1500, STREAM_SEEK_SET, nullptr);
    CBufferedStreamReader reader(stream.Get(), 0);
    EXPECT_EQ(reader.ReadByte(), bytes[1500]);
    const size_t calls = stream->calls;
    EXPECT_TRUE(reader.Seek(-400, STREAM_SEEK_CUR));
    EXPECT_EQ(stream->calls, calls);

    ByteVector rest(9000);
    rest.resize(size_t(reader.Read(rest.data(), std::ssize(rest))));
    EXPECT_TRUE(Equal(rest, Slice(bytes, 1101)));
    EXPECT_FALSE(reader.Seek(1, STREAM_SEEK_END));
    EXPECT_EQ(reader.Tell(), 5000);
}

TEST(BufferedStreamReader, MadeAtTheEndOfWholeBlocksItStillFindsThem) {
    const ByteVector bytes = Noise(2048);
    const auto stream = MakeRef<TestStream>(bytes);
    stream->Seek(0, STREAM_SEEK_END, nullptr);
    CBufferedStreamReader reader(stream.Get(), 1024);
    EXPECT_EQ(reader.Tell(), 2048);
    EXPECT_TRUE(reader.Seek(-1, STREAM_SEEK_END));
    EXPECT_EQ(reader.ReadByte(), bytes.back());

    stream->failingCall = stream->calls + 2;
    EXPECT_FALSE(reader.Seek(5));
    EXPECT_TRUE(reader.Failed() && reader.Buffered().empty());
    EXPECT_FALSE(CBufferedStreamReader(MakeRef<TestStream>().Get(), 0).Seek(0));
}

TEST(BitFields, ReadTheirPackings) {
    const ByteVector bytes = Hex("01C0 0200 0302");
    BitField plain(bytes);
    EXPECT_EQ(plain.Read(9), 3u);
    EXPECT_EQ(plain.Read(40), CommonBitField::kTooWide);
    EXPECT_EQ(plain.Read(8), 0u);
    EXPECT_EQ(BitFieldReverse(bytes).Read(20), 0xC0010u);
    EXPECT_EQ(BitField14(bytes).Read(28), 1u << 14 | 2);
    EXPECT_EQ(BitField24(bytes).Read(32), 0x02C00102u);
}

TEST(Encodings, Base64AndZlib) {
    for (const auto& [plain, text] : {std::pair{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc\xFF", "YWJj/w=="}}) {
        EXPECT_EQ(Base64Encode(Raw(plain)), text);
        EXPECT_EQ(Base64Decode(text), Raw(plain));
    }
    EXPECT_FALSE(Base64Decode("YWJjY"));
    EXPECT_EQ(Base64Decode("\x80!!!"), Hex("FFFFFF"));

    const ByteVector bytes = Noise(50000);
    const ByteVector packed = Deflate(bytes);
    EXPECT_EQ(Inflate(packed, bytes.size()), bytes);
    EXPECT_FALSE(Inflate(packed, bytes.size() - 1));
    EXPECT_FALSE(Inflate(Slice(packed, 0, 1000), MiB));
}

TEST(Strings, FoldingAndCodePoints) {
    EXPECT_EQ(FullCaseFold(u"Straße\u0390\u1F88\u0130"), u"strasse\u03B9\u0308\u1F00\u03B9i\u0307");
    EXPECT_EQ(SimpleCaseFold(u"Iß\u1F88\u0130\U00010400\xD800"), u"iß\u1F80\u0130\U00010428\xD800");
    char16_t buffer[3];
    EXPECT_FALSE(FullCaseFold(u"Aß", buffer, 3));
    EXPECT_EQ(ViewOf(buffer), u"a");
    EXPECT_EQ(Utf32ToUtf16(Utf16ToUtf32(u"a😀\xD800")), u"a😀\xD800");

    char16_t high = 0, low = 0;
    char32_t codePoint = 0;
    EXPECT_TRUE(EncodeSurrogatePair(U'😀', high, low) && DecodeSurrogatePair(high, low, codePoint));
    EXPECT_EQ(codePoint, U'😀');
    EXPECT_FALSE(DecodeSurrogatePair(low, high, codePoint));
}

TEST(Strings, HoldersOwnTheirCopies) {
    CAutoDestructor<char16_t, CMemoryFree<char16_t>> copy(CoTaskMemStrDup(u"text"));
    EXPECT_EQ(ViewOf(copy.Assign(copy.Get())), u"text");
    BSTR bstr;
    EXPECT_EQ(CopyStringToBstr(&bstr, copy.Get()), S_OK);
    EXPECT_EQ(bstr, u"text");
    CStringManager<kAnsiCodePage> manager("\x80");
    EXPECT_EQ(ViewOf(manager.GetWide()), u"€");
    manager.Receive(nullptr);
    EXPECT_EQ(manager.GetLength(), 0u);
    std::vector<char> buffer{'a', '\0', 'b'};
    EXPECT_TRUE(ShrinkToFit(buffer) && buffer.size() == 2);
}

TEST(Language, LookupsFallBackWithinTheFamily) {
    const std::pair<CLanguage, int32_t> cases[] = {
        {LanguageFromWindowsCode(u"deu", false), 7},    {LanguageFromWindowsCode(u"DEX", false), -1},
        {LanguageFromWindowsCode(u"DEX", true), 7},     {LanguageFromWindowsCode(u"", true), -2},
        {LanguageFromWindowsCode(u"DEUX", true), -1},   {LanguageFromCode(u"EN-gb", false), 1},
        {LanguageFromCultureName(u"xx-XX", true), 0},   {LanguageFromLangId(0x0807, false), -1},
        {LanguageFromLangId(0x0807, true), 7},          {LanguageFromName(u"Malay"), 72},
        {CLanguage(52).GetFallbackLanguage(false), 32}, {CLanguage(9).GetFallbackLanguage(true), 8},
        {CLanguage(8).GetFallbackLanguage(true), 0},
    };
    for (const auto& [language, index] : cases) EXPECT_EQ(language.GetIndex(), index);
    EXPECT_EQ(ViewOf(CLanguage(7).GetIso639BCode()), u"ger");
    EXPECT_EQ(CLanguage(-1).GetIso639TCode(), nullptr);
    EXPECT_EQ(CLanguage(15).GetAnsiCodePage(), 950u);
}

TEST(Language, ComesFromTheHostOrTheEnvironment) {
    std::u16string code;
    EXPECT_FALSE(ReadAppLanguage(code));
    ASSERT_TRUE(PublishAppLanguage(u"FRA and more"));
    EXPECT_TRUE(ReadAppLanguage(code));
    EXPECT_EQ(code, u"FRA and mo");
    CloseAppLanguageMapping();
    EXPECT_FALSE(ReadAppLanguage(code));

    for (const auto& [locale, id] : {std::pair{"pt_PT.UTF-8", 0x0816}, {"de_AT@euro", 0x0407}, {"C.UTF-8", 0x0409}}) {
        setenv("LC_ALL", locale, 1);
        EXPECT_EQ(LanguageFromUserDefault(false).GetLangId(), id);
    }
    unsetenv("LC_ALL");
}

TEST(InstallationLocator, FindsKeysAndGuardsOtherGenerations) {
    using Locator = CInstallationLocator;
    constexpr auto kUser = RegistryRoot::CurrentUser;
    Locator locator;
    EXPECT_EQ(Attempt([&] { locator.Select(1010, 1); }), HRESULT_FROM_WIN32(13));
    locator.Load(Locator::kCatalogue);
    locator.Select(u"Current", u"Suite");
    EXPECT_EQ(locator.GetFolder(Locator::kSharedFolderForAll), u"Kelvra");
    EXPECT_EQ(locator.GetRegistryKey(Locator::kApplications, kUser, 0, u"Kelvra.Server").GetPath(),
              u"Software\\Kelvra\\1010\\Suite\\Server");
    EXPECT_EQ(Attempt([&] { locator.GetRegistryKey(Locator::kApplications, kUser, 0); }), HRESULT_FROM_WIN32(1630));
    locator.Select(1010, locator.GetProductLineId(u"StandAlone"));
    EXPECT_EQ(locator.GetRegistryKey(Locator::kSharedForLines, kUser, 0).GetPath(), u"Software\\Kelvra\\Shared");
    locator.Select(1000, 1);
    EXPECT_EQ(locator.GetInstallationKey(RegistryRoot::LocalMachine, 0xF).GetAccess(), 0x9u);
    EXPECT_EQ(Attempt([&] { locator.GetInstallationKey(kUser, 0); }), HRESULT_FROM_WIN32(3));

    Locator modules;
    modules.Load(Locator::kModules);
    EXPECT_EQ(modules.GetModuleFileName(1), u"KvMetaData.dll");
    Locator::PublishProductLine(u"Suite");
    EXPECT_EQ(Locator::ReadProductLine(), u"Suite");
    EXPECT_STREQ(CKelvraSXSError(2, CKelvraSXSError::kRegistry).what(),
                 "CKelvraSXSError 0x00000002 -> 0x00050000 [ File not found ]");
}

TEST(RegistryKey, KeepsTypedValuesAndHonoursItsAccess) {
    const CRegistryKey key(RegistryRoot::CurrentUser, u"Test\\Key", KEY_ALL_ACCESS);
    EXPECT_EQ(Attempt([&] { key.Open(); }), HRESULT_FROM_WIN32(2));
    key.Create();
    key.WriteNumber64(u"Size", 1ull << 40);
    key.WriteMultiString(u"List", {u"a", u"b"});
    EXPECT_EQ(key.ReadNumber64(u"SIZE"), 1ull << 40);
    EXPECT_EQ(key.ReadMultiString(u"List"), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(Attempt([&] { key.ReadString(u"Size"); }), HRESULT_FROM_WIN32(1629));

    const CRegistryKey top(RegistryRoot::CurrentUser, u"");
    EXPECT_EQ(Attempt([&] { top.WriteNumber(u"n", 1); }), E_ACCESSDENIED);
    EXPECT_EQ(Attempt([&] { top.DeleteSubKey(u"Test"); }), E_ACCESSDENIED);
    top.DeleteSubTree(u"Test");
    EXPECT_TRUE(top.EnumerateSubKeys().empty());
}

}  // namespace
}  // namespace KvMetaData::Testing
