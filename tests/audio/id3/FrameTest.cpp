/*
 * Runs single frames through ID3v2Frame: stored bytes are read under a chosen tag version, getters
 * or builders act on the frame, and what Write gives is compared byte for byte. Parsed keeps the
 * bytes, the tag state and the frame together while a test uses them. Frame22, Frame23 and Frame24
 * make both the stored and the expected bytes, with the flag word as an optional last argument.
 * The tests cover reading, building, copying between versions 2.3 and 2.4, and the kinds that
 * decide whether two frames stand for the same thing.
 */
#include "audio/id3/Frame.h"

#include <gtest/gtest.h>

#include "TagBytes.h"

namespace KvMetaData::Id3 {
namespace {

using namespace Testing;
using namespace std::literals;

// A frame with what it refers to.
struct Parsed {
    // The reader runs over the member, since the parameter has been moved from by then. The result
    // of Read is kept in ok and not asserted, so that a test can also hold a frame that is
    // refused.
    Parsed(uint8_t version, ByteVector stored) : bytes(std::move(stored)), tag{.header = {.version = version}} {
        ByteReader in(bytes);
        ok = frame.Read(in);
    }

    ID3v2Frame* operator->() { return &frame; }

    ByteVector Written() const {
        ByteWriter out;
        EXPECT_TRUE(frame.Write(out));
        return out.Take();
    }

    ByteVector bytes;
    ID3v2TagState tag;
    // Members are initialised in the order of their declaration, so tag has to stand above frame,
    // which is built from it.
    ID3v2Frame frame{tag};
    bool ok = false;
};

// Flag bits that the version does not define change nothing in how the payload reads.
TEST(Id3Frame, ReadsAndCarriesFramesWithUnknownFlagsAndRefusesSizesBeyondTheTag) {
    // Version 2.3 defines the upper three bits of each flag byte, so 0x0014 sets none of them;
    // 0x8090 likewise sets only bits that version 2.4 leaves undefined.
    Parsed version3(3, Frame23("TIT2", "\0x"sv, 0x0014));
    Parsed version4(4, Frame24("TIT2", "\0x"sv, 0x8090));
    for (Parsed* unknown : {&version3, &version4}) {
        EXPECT_TRUE(unknown->ok);
        EXPECT_EQ((*unknown)->GetText(), u"x");
        EXPECT_EQ(unknown->Written(), unknown->bytes);
    }
    EXPECT_TRUE(version3->SetText(u"y"));  // whatever the flags meant, they meant it of the old text
    // A rebuilt frame starts with clean flags, and its text is stored anew with encoding byte 3
    // and a terminator.
    EXPECT_EQ(version3.Written(), Frame23("TIT2", "\3y\0"sv));

    // The size field is 80000001 with one byte behind it. Version 2.3 takes all 32 bits, which
    // runs past the end; version 2.4 takes seven bits of each byte, which gives 1 and fits.
    EXPECT_FALSE(Parsed(3, Hex("54495432 80000001 0000 00")).ok);
    EXPECT_TRUE(Parsed(4, Hex("54495432 80000001 0000 00")).ok);
    // Version 2.2 has a three-byte size, of which only two bytes are there.
    EXPECT_FALSE(Parsed(2, Hex("545432 0000")).ok);
}

TEST(Id3Frame, DataComesWithoutEscapesGroupAndLength) {
    // 0x0043 announces a group, unsynchronisation and a length: G and the four length bytes go,
    // then FF 00 E0 becomes FF E0.
    EXPECT_EQ(ToVector(Parsed(4, Frame24("PRIV", "G\0\0\0\2\xFF\0\xE0"sv, 0x0043))->GetData()), Hex("FF E0"));
    // Behind the group byte only two bytes are left, too few for the announced length, so they
    // count as data.
    EXPECT_EQ(ToVector(Parsed(4, Frame24("PRIV", "Gab", 0x0041))->GetData()), Raw("ab"));
    EXPECT_TRUE(Parsed(4, Frame24("TIT2", "\0abc"sv, 0x0008))->GetText().empty());
    EXPECT_FALSE(Parsed(3, Frame23("TIT2", ""))->SetFlag(FrameFlag::Unsynchronisation, true));
}

// The fields that the flags announce: a length (2.3 only when compressed), an encryption method and a group.
TEST(Id3Frame, MovesBetweenVersions3And4WithTheFieldsThatItsFlagsAnnounce) {
    // Version 2.3 stores length, method, group; version 2.4 stores group, method, length. The
    // literal is split before "data" because a hex escape takes in every hex digit that follows,
    // and d is one.
    const std::pair<ByteVector, ByteVector> cases[] = {
        {Frame23("TIT2", "\0\0\0\x10MGdata"sv, 0x80E0), Frame24("TIT2",
                                                                "GM\0\0\0\x10"
                                                                "data"sv,
                                                                0x404D)},
        {Frame23("PRIV", "Gdata"sv, 0x0020), Frame24("PRIV", "Gdata"sv, 0x0040)},
    };
    const auto copied = [](uint8_t version, const ByteVector& bytes) {
        Parsed from(version == 3 ? 4 : 3, bytes);
        // The target starts without bytes: its ok goes unchecked, as only its tag version matters
        // to CopyFrom.
        Parsed to(version, {});
        to.frame.CopyFrom(from.frame);
        return to.Written();
    };
    for (const auto& [version3, version4] : cases) {
        EXPECT_EQ(copied(4, version3), version4) << AsText(version3);
        EXPECT_EQ(copied(3, version4), version3) << AsText(version4);
    }
    // Flags that no version defines stay behind. Version 2.4 undoes its own unsynchronisation, and drops a length
    // that version 2.3 has no place for.
    EXPECT_EQ(copied(4, Frame23("TIT2", "\0x"sv, 0x0014)), Frame24("TIT2", "\0x"sv));
    // 0x0003 is unsynchronisation with a length: the four length bytes and the escaping zero both
    // go, and no flag remains.
    EXPECT_EQ(copied(3, Frame24("TIT2", "\0\0\0\2\xFF\0\xE0"sv, 0x0003)), Frame23("TIT2", "\xFF\xE0"sv));
}

TEST(Id3Frame, ReadsDescribedTexts) {
    Parsed user(3, Frame23("TXXX", "\0gain\0one\0two"sv));
    // The value ends at its first terminator, so "two" is not part of it, and the description is
    // matched with its case.
    EXPECT_EQ(user->GetUserText(u"gain"), u"one");
    EXPECT_EQ(user->GetUserText(u"GAIN"), u"");

    // The empty UTF-16 description has no byte order mark of its own; the text behind it does.
    Parsed withoutMark(3, Frame23("COMM", "\1deu\0\0\xFF\xFEx\0"sv));
    EXPECT_EQ(withoutMark->GetCommentLanguage(), "deu");
    EXPECT_EQ(withoutMark->GetCommentText(), u"x");
    EXPECT_EQ(Parsed(3, Frame23("COMM", "\0engnote\0"sv))->GetCommentDescription(), u"");
    EXPECT_EQ(Parsed(3, Frame23("COMM", "\0engnote"sv))->GetCommentText(), u"");
}

TEST(Id3Frame, ReadsPictures) {
    // An empty or unknown image type becomes "image/". Encoding 7 is undefined, so no description
    // is looked for and all that follows the type byte is image data. A description without its
    // terminator leaves no data.
    const std::tuple<uint8_t, ByteVector, std::u16string_view, std::u16string_view, std::string_view> cases[] = {
        {3, Frame23("APIC", "\0image/gif\0\4d\0DATA"sv), u"image/gif", u"d", "DATA"},
        {3, Frame23("APIC", "\1\0\4\0\0DATA"sv), u"image/", u"", "DATA"},
        {3, Frame23("APIC", "\7x\0\4DATA"sv), u"x", u"", "DATA"},
        {3, Frame23("APIC", "\0x\0\4open"sv), u"x", u"", ""},
        {2, Frame22("PIC", "\0JPG\4\0DATA"sv), u"image/jpeg", u"", "DATA"},
        {2, Frame22("PIC", "\0BMP\4\0DATA"sv), u"image/", u"", "DATA"},
        {2, Frame22("PIC", "\0PNG\4"sv), u"", u"", ""},
    };
    for (const auto& [version, bytes, mimeType, description, data] : cases) {
        Parsed frame(version, bytes);
        const FramePicture picture = frame->GetPicture();
        // The type is expected even in the rows whose picture comes out empty, so it does not
        // depend on a complete frame.
        EXPECT_EQ(frame->GetPictureType(), 4);
        EXPECT_EQ(std::tuple(picture.mimeType, picture.description, AsText(picture.data)),
                  std::tuple(mimeType, description, data));
    }
}

TEST(Id3Frame, BuildersKeepWhatLiesBehindAGroupByteAndALength) {
    // The length 0x0A counts the ten bytes from the encoding byte to x. The builder has to skip
    // five bytes to find language and description, and drops group and length with their flags.
    Parsed comment(4, Frame24("COMM", "G\0\0\0\x0A\0deunote\0x"sv, 0x0041));
    EXPECT_TRUE(comment->SetComment(u"new", u""));
    EXPECT_EQ(comment.Written(), Frame24("COMM", "\0deunote\0new\0"sv));
    EXPECT_TRUE(comment.tag.dirty);
    // An empty language kept "deu" above; a short one is filled up to three bytes.
    EXPECT_TRUE(comment->SetComment(u"new", u"fr"));
    EXPECT_EQ(comment->GetCommentLanguage(), "fr\0"sv);

    Parsed rating(3, Frame23("POPM", "Gabc\0\1\0\0\0\7"sv, 0x0020));
    // A rating of 3 is stored as 0x80, while the owner "abc" and the play counter 7 stay.
    EXPECT_TRUE(rating->SetPopularimeter(3));
    EXPECT_EQ(rating.Written(), Frame23("POPM", "abc\0\x80\0\0\0\7"sv));
}

TEST(Id3Frame, BuildersUnsynchroniseVersion4FramesWhenAllowed) {
    Parsed frame(4, Frame24("PRIV", ""));
    EXPECT_TRUE(frame->SetPrivate("o", Hex("FF FB")));
    EXPECT_EQ(frame.Written(), Frame24("PRIV", "o\0\xFF\0\xFB"sv, 0x0002));
    EXPECT_EQ(ToVector(frame->GetOwnerBytes("o")), Hex("FF FB"));

    // The same call now gives no flag, so each build decides about unsynchronisation afresh.
    frame.tag.applyUnsyncOnWrite = false;
    EXPECT_TRUE(frame->SetPrivate("o", Hex("FF FB")));
    EXPECT_EQ(frame.Written(), Frame24("PRIV", "o\0\xFF\xFB"sv));
}

TEST(Id3Frame, BuildersLeaveAloneWhatTheyCannotOrNeedNotBuild) {
    Parsed compressed(3, Frame23("TXXX", "zzzz", 0x0080));
    // Taking away a text that the frame does not show counts as done, whereas storing something in
    // a compressed frame is refused. Neither may mark the tag as dirty.
    EXPECT_TRUE(compressed->SetUserText(u"d", u""));
    EXPECT_FALSE(compressed->SetText(u"text"));
    EXPECT_FALSE(compressed->SetPopularimeter(1));
    EXPECT_EQ(compressed.Written(), compressed.bytes);
    EXPECT_FALSE(compressed.tag.dirty);
    EXPECT_FALSE(Parsed(3, Frame23("APIC", ""))->SetPicture(3, {.mimeType = u"image/png"}));
}

TEST(Id3Frame, CopiesVersion4FramesIntoTheFormOfVersion3) {
    // The read-only bit moves from 0x1000 to 0x2000. In the second row the length 00 00 01 00 has
    // seven bits to a byte, which is 128, so version 2.3 stores it as 00 00 00 80.
    const std::pair<ByteVector, ByteVector> cases[] = {
        {Frame24("GEOB", "\0\0\0\2\xFF\0\xE0"sv, 0x1003), Frame23("GEOB", "\xFF\xE0", 0x2000)},
        {Frame24("GEOB", "G\0\0\1\0zip"sv, 0x0049), Frame23("GEOB", "\0\0\0\x80Gzip"sv, 0x00A0)},
    };
    for (const auto& [version4, version3] : cases) {
        Parsed copy(3, Frame23("TIT2", ""));
        // The source frame and its bytes are gone after this statement, so the copy must own what
        // Written reads next.
        copy->CopyFrom(Parsed(4, version4).frame);
        EXPECT_EQ(copy.Written(), version3);
    }
}

// Frames of one id are the same thing only where a tag may hold just one of them; the parts of a date are one.
TEST(Id3Frame, TellsApartTheFramesThatStandForDifferentThings) {
    // Encoding plays no part in the comparison: a Latin-1 "d" and a UTF-16 "d" describe the same
    // frame. Pictures go by description, not by type, and compressed frames of different bytes
    // stay apart because their descriptions cannot be read.
    const std::tuple<ByteVector, ByteVector, bool> cases[] = {
        {Frame23("TIT2", "\0a"sv),
         Frame23("TIT2",
                 "\1\xFF\xFE"
                 "b\0"sv),
         true},
        {Frame23("TXXX", "\0d\0x"sv),
         Frame23("TXXX",
                 "\1\xFF\xFE"
                 "d\0\0\0y"sv),
         true},
        {Frame23("TXXX", "\0d\0x"sv), Frame23("TXXX", "\0e\0x"sv), false},
        {Frame23("COMM", "\0engd\0x"sv), Frame23("COMM", "\0deud\0x"sv), false},
        {Frame23("APIC", "\0image/png\0\3d\0x"sv), Frame23("APIC", "\0image/gif\0\4d\0y"sv), true},
        {Frame23("APIC", "\0image/png\0\3d\0x"sv), Frame23("APIC", "\0image/png\0\3e\0x"sv), false},
        {Frame23("GEOB", "\0a/b\0f\0d\0x"sv), Frame23("GEOB", "\0a/c\0g\0d\0y"sv), true},
        {Frame23("GEOB", "\0a/b\0f\0d\0x"sv), Frame23("GEOB", "\0a/b\0f\0e\0x"sv), false},
        {Frame23("PRIV", "o\0x"sv), Frame23("PRIV", "o\0x"sv), true},
        {Frame23("PRIV", "o\0x"sv), Frame23("PRIV", "o\0y"sv), false},
        {Frame23("UFID", "o\0x"sv), Frame23("UFID", "o\0y"sv), true},
        {Frame23("WOAR", "http://a/"), Frame23("WOAR", "http://b/"), false},
        {Frame23("WOAF", "http://a/"), Frame23("WOAF", "http://b/"), true},
        {Frame23("TYER", "\0002001"sv), Frame23("TDAT", "\0000102"sv), true},
        {Frame23("COMM", "zip1", 0x0080), Frame23("COMM", "zip2", 0x0080), false},
    };
    for (const auto& [a, b, same] : cases) {
        EXPECT_EQ(Parsed(3, a)->GetKind() == Parsed(3, b)->GetKind(), same) << AsText(a) << " " << AsText(b);
    }
}

}  // namespace
}  // namespace KvMetaData::Id3
