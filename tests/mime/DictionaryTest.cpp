/*
 * Checks the dictionary that relates MIME types, file extensions, UPnP classes and alias groups.
 * The lookups return containers owned by the caller, which Texts frees while turning them into
 * comparable text. The alias test takes its expectations from MimeAliasTable itself, so new groups
 * are covered without a change here.
 */
#include "mime/Dictionary.h"

#include <gtest/gtest.h>

#include "base/Ascii.h"
#include "base/Text.h"
#include "mime/MimeTypeTables.h"

namespace KvMimeType {
namespace {

IMimeTypeDictionary& Dictionary() {
    return *GetMimeTypeDictionary();
}

/// Ends the list and gives its texts, separated by blanks.
std::string Texts(IKvUniqueStringContainer* owned) {
    // Takes over the container, so each result may be passed in only once. A null container gives
    // "null" and an empty one "", which keeps the two answers apart.
    const std::unique_ptr<IKvUniqueStringContainer> list(owned);
    if (!list) return "null";
    std::string texts;
    for (uint32_t i = 0; i < list->GetCount(); ++i) texts += (i ? " " : "") + ToUtf8(list->GetAt(i));
    return texts;
}

TEST(Dictionary, LooksUpBetweenExtensionsTypesAndClasses) {
    using D = IMimeTypeDictionary;
    const struct {
        // A pointer to the member to call, so one table can drive all the lookups, which share
        // this signature.
        IKvUniqueStringContainer* (D::*lookup)(const char16_t*);
        const char16_t* key;
        const char* expected;
    } cases[] = {
        {&D::GetMimeTypesForExtension, u".mpg", "video/mp1s video/mpeg video/mpeg2"},
        {&D::GetMimeTypesForExtension, u"MPG", "video/mp1s video/mpeg video/mpeg2"},
        {&D::GetMimeTypesForExtension, u"..mpg", ""},
        {&D::GetMimeTypesForExtension, u".xmi", "application/octet-stream"},
        {&D::GetUPnPClassesForExtension, u".xmi", "object.item object.item.audioItem.musicTrack"},
        {&D::GetExtensionsForMimeType, u"audio/basic", ".au .snd"},
        {&D::GetExtensionsForMimeType, u"Audio/MP3", ".mp3 .mpa"},
        {&D::GetExtensionsForMimeType, u"audio/x-m4a", ".m4a"},
        {&D::GetExtensionsForMimeType, u"audio/x-lpcm-dvd", ""},
        {&D::GetUPnPClassesForMimeType, u"video/x-xvid", "object.item.videoItem.movie"},
        {&D::GetExtensionsForUPnPClass, u"object.item", ".dat .ogx .ps .ts .xmi"},
        {&D::GetMimeTypesForUPnPClass, u"object.item.audioItem.audioBook", "audio/audible"},
        {&D::GetMimeTypeAliases, u"image/x-ms-bmp", "image/bmp image/x-ms-bmp"},
        {&D::GetMimeTypeAliases, u"text/plain", ""},
        {&D::GetMimeTypeAliases, u"", ""},
    };
    // Extensions are found in either case and with or without the dot, but with no more than one.
    // An unknown key gives an empty list, a null key no list at all. The aliases of a type include
    // the type itself, while a type without aliases has an empty list.
    for (const auto& [lookup, key, expected] : cases) {
        EXPECT_EQ(Texts((Dictionary().*lookup)(key)), expected) << ToUtf8(key);
        EXPECT_EQ(Texts((Dictionary().*lookup)(nullptr)), "null");
    }
}

TEST(Dictionary, TypesAreEquivalentWithinAGroupAndNowhereElse) {
    std::vector<std::pair<std::u16string, const MimeAliasGroup*>> members;
    // By reference, since the address of the group is kept as its identity; the address of a copy
    // would not outlive the loop pass.
    for (const MimeAliasGroup& group : MimeAliasTable) {
        for (const auto member : group) {
            // Empty entries only fill up a group and are no types.
            if (!member.empty()) members.emplace_back(member, &group);
        }
    }
    for (const auto& [a, groupOfA] : members) {
        const std::u16string capitals = Uppered(a);
        for (const auto& [b, groupOfB] : members) {
            // Compares each member with each, itself included, one side in capitals. A type listed
            // in two groups would fail: the texts are equal but the groups are not.
            ASSERT_EQ(Dictionary().IsEquivalentMimeType(capitals.c_str(), b.c_str()), groupOfA == groupOfB)
                << ToUtf8(a) << " " << ToUtf8(b);
        }
    }
    EXPECT_TRUE(Dictionary().IsEquivalentMimeType(u"x/Unlisted", u"X/unlisted"));
    // These two characters differ by 0x20, just as a capital differs from its small letter, but
    // they are not letters and must stay distinct.
    EXPECT_FALSE(Dictionary().IsEquivalentMimeType(u"x/[", u"x/{"));
    EXPECT_FALSE(Dictionary().IsEquivalentMimeType(u"", u"audio/mp4"));
    EXPECT_FALSE(Dictionary().IsEquivalentMimeType(nullptr, nullptr));
}

TEST(Dictionary, TellsTheKindOfAType) {
    EXPECT_TRUE(Dictionary().IsVideoMimeType(u"video/vnd.dlna.mpeg-tts"));
    EXPECT_TRUE(Dictionary().IsImageMimeType(u"image/jpg"));
    EXPECT_TRUE(Dictionary().IsAudioMimeType(u"audio/x-flac"));
    EXPECT_TRUE(Dictionary().IsPlaylistMimeType(u"audio/x-mpegurl"));
    // The prefix audio/ alone does not make a type audio. The cast gives the null the type of the
    // other entries, without which the list would have no common type.
    for (const char16_t* type : {u"audio/audible", u"audio/x-mpegurl", u"", static_cast<const char16_t*>(nullptr)}) {
        EXPECT_FALSE(Dictionary().IsAudioMimeType(type));
    }
}

TEST(Dictionary, AnswersOnlyForTheExactTypesOfItsDetectors) {
    EXPECT_TRUE(Dictionary().CanDetectMimeType(u"image/jpeg"));
    EXPECT_TRUE(Dictionary().CanDetectMimeType(u"video/x-smv"));
    EXPECT_FALSE(Dictionary().CanDetectMimeType(u"IMAGE/JPEG"));
    // Content can still be detected as audio/x-flac, so false here does not mean that
    // DetectMimeTypes never gives the type.
    EXPECT_FALSE(Dictionary().CanDetectMimeType(u"audio/x-flac"));
    EXPECT_FALSE(Dictionary().CanDetectMimeType(nullptr));
    // A null stream gives an empty list, unlike a null key in the lookups.
    EXPECT_EQ(Texts(Dictionary().DetectMimeTypes(nullptr)), "");
}

}  // namespace
}  // namespace KvMimeType
