/*
 * Checks CD-Text from the packs up to the tags of a .cda track file. Album makes the texts,
 * PacksOf turns them into packs, and Response frames these as a drive returns them. PutDisc lays
 * that response and a table of contents beside a track file, where the disc manager of the tests
 * finds them. The selected drive outlives an extraction, so a later one without a path reads from
 * it until ReleaseDiscManager is called.
 */
#include <thread>

#include "audio/Factories.h"
#include "audio/cd/CdTextBuilder.h"
#include "audio/cd/DiscManager.h"
#include "base/Text.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using namespace Cd;
using namespace std::literals;

const How kCda{.factory = CreateMetaDataFactoryCDA, .mimeType = u"Audio/X-CDA"};
// A length that does not count itself, the first and last track, then 8 bytes for each track. The
// second byte of such an entry tells audio (10) from data (14), so the mixed disc starts with a
// data track.
const ByteVector kAudioDisc = Hex("0012 0102  00100100 00000000  00100200 00001000");
const ByteVector kMixedDisc = Hex("0012 0102  00140100 00000000  00100200 00001000");

CDTextInfo Album(const char16_t* title, bool doubleByte = false) {
    CDTextInfo info(kEnglish, 0, doubleByte);
    info.SetAlbumInfo(title, u"Band", nullptr, 0);
    info.AddTrack(u"Twenty letters, this", u"Anna", nullptr, 0);
    info.AddTrack(u"Last", u"", nullptr, 0);
    return info;
}

CdTextPackList PacksOf(const CDTextInfo& info) {
    CdTextPackList packs;
    EXPECT_TRUE(BuildCdTextPacks(packs, &info, true));
    EXPECT_TRUE(std::ranges::all_of(packs, CheckCdTextPackCrc));
    return packs;
}

/// Overwrites some data of that size-information pack in every block.
CdTextPackList WithSizeInfo(CdTextPackList packs, size_t offset, Bytes bytes) {
    // The offset runs through the size-information packs as if their data were one table: byte 28,
    // the first language code, is byte 4 of pack 2. The bytes must end within that pack. Without a
    // new checksum the parser would reject the pack for the wrong reason.
    for (CdTextPack& pack : packs) {
        if (pack.type != kSizeInfoPack || pack.track != offset / kPackDataSize) continue;
        std::ranges::copy(bytes, pack.data.begin() + offset % kPackDataSize);
        SetCdTextPackCrc(pack);
    }
    return packs;
}

ByteVector Response(const CdTextPackList& packs) {
    ByteWriter out;
    out.U16Be(2 + packs.size() * kPackSize).Zeros(2);
    for (const CdTextPack& pack : packs) out.Put(EncodeCdTextPack(pack));
    return out.Take();
}

/// The file for track 2 of such a disc.
std::string PutDisc(const TempFolder& drive, Bytes contents, const CdTextPackList& packs) {
    drive.Put("Track02.cda.0", contents);
    drive.Put("Track02.cda.5", Response(packs));
    return drive.Put("Track02.cda", DataFile("audio/track.cda"));
}

TEST(CdText, CrcIsTheInvertedCcittOne) {
    EXPECT_EQ(CdTextPackCrc(Raw("123456789")), 0xCE3C);
    EXPECT_EQ(CdTextPackCrc(ByteVector(16)), 0xFFFF);
    // Empty input gives 0 and not the inverted start value 0xFFFF.
    EXPECT_EQ(CdTextPackCrc({}), 0);
}

TEST(CdText, EditsTracksWithinTheirRangeAndKeepsBuiltPacks) {
    CDTextInfo info = Album(u"A");
    int size = 0;
    const uint8_t* packs = info.GetPacks(&size);
    const ByteVector built(packs, packs + size);

    EXPECT_TRUE(info.InsertTrack(u"New", u"N", 0, u"extra", 7));
    EXPECT_FALSE(info.InsertTrack(u"", u"", 4, nullptr, 0) || info.InsertTrack(u"", u"", -1, nullptr, 0));
    EXPECT_TRUE(info.SetTrackPerformer(2, u"Bert"));
    EXPECT_FALSE(info.SetTrackPerformer(3, u""));
    info.SetAlbumInfo(u"B", u"C", u"kept", 5);
    // A null extra text leaves both the old text and the old number in place.
    info.SetAlbumInfo(u"B", u"C", nullptr, 0);

    const auto copy = info.Clone();
    info.Reset();
    EXPECT_EQ(info.GetTrackCount(), 0);
    EXPECT_EQ(copy->GetTrackExtraText(0), u"extra"sv);
    EXPECT_EQ(copy->GetTrackExtraValue(0), 7);
    EXPECT_EQ(copy->GetTrackPerformer(2), u"Bert"sv);
    EXPECT_EQ(copy->GetTrackTitle(3), u""sv);
    EXPECT_EQ(copy->GetAlbumExtraText(), u"kept"sv);
    EXPECT_EQ(copy->GetAlbumExtraValue(), 5);
    // The copy returns the packs built before the edits, although its texts have changed since.
    packs = copy->GetPacks(&size);
    EXPECT_EQ(ByteVector(packs, packs + size), built);
}

TEST(CdText, BuildsPacksWithTracksPositionsAndSizeInformation) {
    ByteVector withoutCrcs;
    for (const CdTextPack& pack : PacksOf(Album(u"Eleven long"))) {
        Append(withoutCrcs, Slice(EncodeCdTextPack(pack), 0, 16));
    }
    // The header bytes are type, track, sequence number and position. "Twenty letters, this" goes
    // on in the next pack at character 12 (0C), and "Last" at character 3. The size information
    // counts 4 title packs, 1 performer pack and 3 of its own, so the last sequence number is 7.
    EXPECT_EQ(withoutCrcs, Join({Hex("80000000"), Raw("Eleven long\0"sv), Hex("80010100"), Raw("Twenty lette"),
                                 Hex("8001020C"), Raw("rs, this\0Las"sv), Hex("80020303"), Raw("t"), ByteVector(11),
                                 Hex("81000400"), Raw("Band\0Anna\0\0\0"sv),
                                 Hex("8F000500 00010200 04010000 00000000  8F010600 00000000 00000003 07000000"
                                     "8F020700 00000000 09000000 00000000")}));
}

TEST(CdText, AJapaneseBlockIsFollowedByEnglishPlaceholders) {
    const CdTextPackList packs = PacksOf(Album(u"Eleven long", true));
    const auto english = std::ranges::find(packs, 1, &CdTextPack::block);
    // Each block ends with the size information of the whole set, so both must name the last
    // sequence numbers and the languages of both blocks.
    for (const auto end : {english, packs.end()}) {
        EXPECT_EQ(end[-2].data[8], english[-1].sequence);
        EXPECT_EQ(end[-2].data[9], packs.back().sequence);
        EXPECT_EQ(ToVector(Slice(end[-1].data, 4, 3)), Hex("69 09 00"));
    }
    EXPECT_EQ(packs[1].data[0], 0);  // the second half of the terminator

    CDTextInfo read(kEnglish, 0, 0);
    ASSERT_TRUE(read.ParseCdTextBlock(1, packs));
    EXPECT_EQ(read.GetTrackTitle(1), u"Track 2 (CD Text in Japanese only)"sv);
}

TEST(CdText, TextsBeyondTheLastSequenceNumberGoOnInTheNextBlock) {
    // 3072 characters fill exactly the 256 packs that a one-byte sequence number can tell apart,
    // so the terminator already belongs to the next block.
    const CdTextPackList packs = PacksOf(Album(std::u16string(256 * kPackDataSize, u'x').c_str()));
    EXPECT_EQ(packs[255].block, 0);
    EXPECT_EQ(packs[256].block, 1);
    EXPECT_EQ(packs[256].sequence, 0);
}

TEST(CdText, ParsesPacksInAnyOrderButNotAnIncompleteBlock) {
    CdTextPackList packs = PacksOf(Album(u"Album"));
    std::ranges::reverse(packs);
    CDTextInfo read(kEnglish, 0, 0);
    const ByteVector response = Response(packs);
    ASSERT_TRUE(read.ParseCdTextPacks(response));
    EXPECT_EQ(read.GetTrackCount(), 2);
    EXPECT_EQ(read.GetTrackTitle(0), u"Twenty letters, this"sv);
    EXPECT_FALSE(read.SetSizeInfo(kJapanese, 0, 1));

    EXPECT_FALSE(read.ParseCdTextPacks(Slice(response, 0, response.size() - 1)));
    // The block now claims 99 tracks but has texts for two.
    EXPECT_FALSE(read.ParseCdTextPacks(Response(WithSizeInfo(packs, SizeInfo::kLastTrack, Hex("63")))));
    EXPECT_FALSE(read.ParseCdTextPacks(Response(WithSizeInfo(packs, SizeInfo::kFirstTrack, Hex("00")))));
    packs.back().crc ^= 1;
    EXPECT_FALSE(read.ParseCdTextPacks(Response(packs)));
}

TEST(Cda, TakesItsTagsFromTheDisc) {
    const CdTextPackList plain = PacksOf(Album(u"Café"));
    const CdTextPackList japanese = PacksOf(Album(u"\x93\xFA\x96\x7B", true));
    // Track 2 is the second text on a disc numbered from 1, but the first once the size
    // information says 02 to 03, hence "Anna". With 08 in place of the Japanese code, the album
    // comes from the English block. The last disc has no track 2, so no text is used, yet number
    // and duration still come from the track file.
    const struct {
        ByteVector contents;
        CdTextPackList packs;
        Facts expected;
    } cases[] = {
        {kAudioDisc, plain, {{"Album", "Café"}, {"Title", "Last"}, {"Creator", kAbsent}}},
        {kMixedDisc, WithSizeInfo(plain, SizeInfo::kFirstTrack, Hex("02 03")), {{"Creator", "Anna"}}},
        {kAudioDisc, japanese, {{"Album", "日本"}}},
        {kAudioDisc,
         WithSizeInfo(japanese, SizeInfo::kLanguages, Hex("08 09")),
         {{"Album", "Title CD Text in Japanese only"}}},
        {Hex("000A 0101  00140100 00000000"), plain, {{"Album", kAbsent}}},
    };
    for (const auto& c : cases) {
        const TempFolder drive;
        const auto file = ExtractFile(PutDisc(drive, c.contents, c.packs), kCda);
        EXPECT_EQ(file.result, S_OK);
        EXPECT_TRUE(Holds(file, {{"TrackNumber", "2"}, {"Duration", "205"}, {"DurationPrecise", "205.4"}}));
        EXPECT_TRUE(Holds(file, c.expected));
    }
}

TEST(Cda, ReadsTheCurrentDriveWithoutAPathButNotAfterAFailedSelection) {
    const TempFolder drive;
    ExtractFile(PutDisc(drive, kAudioDisc, PacksOf(Album(u"Other"))), kCda);
    ByteVector track = DataFile("audio/track.cda");
    const auto failed = ExtractFile(drive.Put("elsewhere.cda", track), kCda);
    EXPECT_EQ(failed.result, E_ACCESSDENIED);
    EXPECT_TRUE(Holds(failed, {{"ContainerFormat", "CDDA"}, {"Album", kAbsent}}));
    // The failed selection must not lend its file the album of the earlier disc, but that disc
    // stays the current one.
    EXPECT_TRUE(Holds(Extract(track, kCda), {{"Album", "Other"}}));

    ReleaseDiscManager();
    EXPECT_TRUE(Holds(Extract(track, kCda), {{"TrackNumber", "2"}, {"Album", kAbsent}}));
    track[4] = 38;
    EXPECT_EQ(Extract(track, kCda).StreamCount(), 0u);
}

TEST(Cda, ThreadsGetTheTextOfTheirOwnDiscs) {
    const auto scan = [](const char16_t* title) {
        const TempFolder drive;
        const std::string path = PutDisc(drive, kAudioDisc, PacksOf(Album(title)));
        // If the other thread could select its drive between the selection and the reads of this
        // one, the titles would be swapped.
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(Holds(ExtractFile(path, kCda), {{"Album", ToUtf8(title)}}));
    };
    std::thread other(scan, u"One");
    scan(u"Two");
    other.join();
}

}  // namespace
}  // namespace KvMetaData::Testing
