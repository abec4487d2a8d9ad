/*
 * Reads compound files and property sets that are built in memory, some intact and some damaged at
 * one chosen place. Two helpers carry the path: one opens the file over a read-only byte source
 * and fetches a stream by name, the other opens a property set and fetches its title. Both hand
 * the first failure back as an HRESULT, and the tests compare it with the exact code or require a
 * failure.
 */
#include "platform/storage/Storage.h"

#include <gtest/gtest.h>

#include "platform/storage/CompoundBuilder.h"
#include "platform/storage/PropertySet.h"

namespace KvMetaData::Testing {
namespace {

// Only views the bytes, so the caller's vector has to outlive it. The methods for changing and
// locking answer E_NOTIMPL, so reading must manage without them.
class MemoryLockBytes final : public ILockBytes {
public:
    explicit MemoryLockBytes(Bytes bytes) : m_bytes(bytes) {}

    HRESULT ReadAt(uint64_t offset, void* buffer, ULONG size, ULONG* read) override {
        // At the end of the data the range gets shorter or empty. That is still S_OK, and the
        // count alone tells the caller how much arrived.
        const Bytes range = Slice(m_bytes, offset, size);
        std::ranges::copy(range, static_cast<uint8_t*>(buffer));
        *read = ULONG(range.size());
        return S_OK;
    }

    HRESULT Stat(STATSTG* status, DWORD) override {
        status->cbSize = m_bytes.size();
        return S_OK;
    }

    // The object lives on the stack of ReadStream, so references are not counted and nothing
    // deletes it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }
    HRESULT WriteAt(uint64_t, const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Flush() override { return E_NOTIMPL; }
    HRESULT SetSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT LockRegion(uint64_t, uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, DWORD) override { return E_NOTIMPL; }

private:
    Bytes m_bytes;
};

HRESULT ReadStream(Bytes file, std::u16string_view name, ByteVector& contents) {
    // Declared before the storage so that it is destroyed after it, since the storage may read
    // from it for as long as it lives.
    MemoryLockBytes bytes(file);
    std::unique_ptr<IStorage> storage;
    const HRESULT result = StgOpenStorageOnILockBytes(bytes, storage);
    return FAILED(result) ? result : storage->OpenStream(name, contents);
}

HRESULT ReadTitle(Bytes stream, PROPVARIANT& title) {
    PropertyStorage storage;
    if (const HRESULT result = StgOpenPropStg(stream, kSummaryFormat, storage); FAILED(result)) return result;
    std::vector<PROPVARIANT> values;
    const HRESULT result = storage.ReadMultiple(std::array{2u}, values);
    // Set even when reading failed. It relies on one value for each requested id; without one,
    // at() would throw.
    title = values.at(0);
    return result;
}

TEST(Storage, ReadsTheRootsStreamsInEveryLayout) {
    const struct {
        size_t size;
        unsigned sectorShift;
        uint32_t gap;
    } layouts[] = {{4095, 9, 0}, {4096, 9, 0}, {100, 12, 0}, {9000, 12, 0}, {5000, 9, 109 * 128}};
    // 4,095 bytes lie in mini sectors and 4,096 in ordinary ones. The 9,000 bytes take three
    // sectors of 4,096, and the gap of 109 * 128 sectors forces the way through the DIFAT sector.
    for (const auto& layout : layouts) {
        const ByteVector expected = Noise(layout.size);
        const ByteVector file = CompoundFileOf(u"Name", expected, layout.sectorShift, layout.gap);
        ByteVector contents;
        // Asks in another case than the stored name, since names in compound files are compared
        // without regard to case.
        EXPECT_EQ(ReadStream(file, u"nAME", contents), S_OK);
        EXPECT_EQ(contents, expected);
        // Exists, but in the nested storage. A search that goes through all directory entries
        // instead of the root's children would find it.
        EXPECT_EQ(ReadStream(file, u"Inner", contents), STG_E_FILENOTFOUND);
        // A child of the root, but a storage, which must not be opened as a stream.
        EXPECT_EQ(ReadStream(file, u"Object", contents), STG_E_FILENOTFOUND);
    }
}

TEST(Storage, ReportsDamage) {
    // Without a gap the FAT is sector 0, right behind the 512-byte header, and the directory is
    // sector 2. Its entries take 128 bytes, so the stream "Name", entry 3, begins at 384 within
    // it.
    constexpr size_t kFat = 512;
    constexpr size_t kDirectory = 3 * 512;
    // Offsets 72 and 120 within a directory entry are its right sibling and its size. FAT entry 5
    // is the second sector of the contents; ending the chain there leaves 1,024 of 5,000 bytes.
    const struct {
        size_t offset;
        uint32_t value;
        HRESULT result;
    } patches[] = {
        {30, 0x0006001F, STG_E_INVALIDHEADER},                       // sector size
        {48, 1000, STG_E_DOCFILECORRUPT},                            // directory beyond the file
        {kFat + 5 * 4, 0xFFFFFFFE, STG_E_DOCFILECORRUPT},            // chain shorter than the stream
        {kDirectory + 128 + 72, 1, STG_E_DOCFILECORRUPT},            // its own sibling
        {kDirectory + 128 + 72, 0xFFFFFFF0, STG_E_DOCFILECORRUPT},   // sibling beyond the directory
        {kDirectory + 384 + 120, 0xFFFFFFFF, STG_E_DOCFILECORRUPT},  // stream larger than the file
    };
    for (const auto& patch : patches) {
        // Built anew for each patch, so one damage never hides another. With 5,000 bytes the
        // stream lies in ordinary sectors, where the patched chain counts.
        ByteVector file = CompoundFileOf(u"Name", Noise(5000));
        StoreLe(MutableBytes(file).subspan(patch.offset, 4), patch.value);
        ByteVector contents;
        EXPECT_EQ(ReadStream(file, u"Name", contents), patch.result) << patch.offset;
    }
}

TEST(PropertySet, DecodesTextInTheCodePageOfTheSet) {
    // Text ends at the first zero byte or with its length. A double-byte character cut in half
    // becomes U+FFFD, and the unknown code page 7 is read as 1252. The row that starts with 1F is
    // UTF-16 already: its length counts characters, and the code page 1251 must not touch it.
    const struct {
        uint16_t codePage;
        ByteVector stored;
        std::u16string text;
    } cases[] = {
        {1252, StoredText(Hex("80 E9 00 41")), u"€é"},
        {1251, StoredText(Hex("C4 E0 00"), VT_BSTR), u"Да"},
        {932, StoredText(Hex("93 FA 93")), u"日\uFFFD"},
        {1258, StoredText(Hex("61")), u"a"},
        {10000, StoredText(Hex("8E")), u"é"},
        {65001, StoredText(Hex("C3 A9 00")), u"é"},
        {1200, StoredText(Hex("14 04 00 00")), u"Д"},
        {7, StoredText(Hex("80")), u"€"},
        {1251, Hex("1F000000 02000000 E900 0000"), u"é"},
        {1251, StoredText(ByteVector(300, 0xE0)), std::u16string(300, u'а')},
    };
    for (const auto& row : cases) {
        PROPVARIANT title;
        const ByteVector codePage = ByteWriter().U32Le(VT_I2).U32Le(row.codePage).Take();
        // The code page is listed behind the title, so it has to be looked up before any text is
        // decoded.
        ASSERT_EQ(ReadTitle(SummarySet({{2, row.stored}, {1, codePage}}), title), S_OK);
        EXPECT_EQ(title.vt, VT_LPWSTR);
        EXPECT_EQ(std::get<std::u16string>(title.value), row.text) << row.codePage;
    }
}

TEST(PropertySet, TellsAbsentValuesFromDamagedOnes) {
    PROPVARIANT title;
    EXPECT_EQ(ReadTitle(SummarySet({{3, StoredText(Raw("x"))}}), title), S_OK);
    // A property that is missing is no error: the call succeeds and the type alone tells.
    EXPECT_EQ(title.vt, VT_EMPTY);
    // Adding this length to an offset could overflow and seem to fit.
    EXPECT_EQ(ReadTitle(SummarySet({{2, Hex("1E000000 FFFFFFFF")}}), title), STG_E_DOCFILECORRUPT);

    const ByteVector whole = SummarySet({{2, StoredText(Raw("x"))}});
    // The text is the last byte of the set, so even the longest cut, by one byte, must be noticed.
    for (size_t size = 0; size < whole.size(); ++size) EXPECT_TRUE(FAILED(ReadTitle(Slice(whole, 0, size), title)));
}

}  // namespace
}  // namespace KvMetaData::Testing
