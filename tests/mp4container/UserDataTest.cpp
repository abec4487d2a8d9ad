/*
 * Checks that user data from several kinds of boxes ends up in one list of items, each with a
 * kind, a name, flags and values. One test builds a file with all these kinds and compares the
 * list as text; another adds, looks up and removes items through the interface, where a name
 * matches in any case but only within its kind. The last reads a chapter list whose final entry is
 * incomplete.
 */
#include "Movies.h"

namespace KvMetaData::Mp4::Movies {
namespace {

using namespace std::literals;

// The first word is the type, 1 for UTF-8 text, and the second the locale. Once read, such a value
// has the store's own type for text, 0.
ByteVector Data(std::string_view value) {
    return Box("data", {Words({1, 0}), Raw(value)});
}

ByteVector Freeform(std::string_view meaning, std::string_view name) {
    return Box("----", {Box("mean", {Zeros(4), Raw(meaning)}), Box("name", {Zeros(4), Raw(name)}), Data("free")});
}

// Each as "kind name flags: value/type ...".
std::vector<std::string> ItemsOf(const ContainerFile& file) {
    std::vector<std::string> lines;
    MetadataItemIterator items(file);
    while (const MetadataItem* item = items.Next()) {
        std::string line = std::to_string(int(item->kind)) + " " + item->name + " " + std::to_string(item->flags) + ":";
        for (const MetadataValue& value : item->values)
            line += " " + std::string(AsText(value.data)) + "/" + std::to_string(value.type);
        lines.push_back(line);
    }
    return lines;
}

TEST(UserData, EveryKindOfBoxFillsTheOneStore) {
    // The count in 'meta' is 2, but the second entry claims a name longer than the box, so only
    // "who" is kept. The two 'covr' boxes become two values of one item.
    const ByteVector tags = Box(
        "tags", {Box("meta", {Words({2}), Hex("0000 03"), Raw("who"), Hex("0001 00000002"), Raw("me"), Hex("8000 FF")}),
                 Box("covr", {Words({4, 9, 4}), Raw("back")}), Box("covr", {Raw("JPEG")}),
                 Box("cvrx", {Words({0, 1}), Hex("0007"), Raw("booklet"), Hex("0000 00000001"), Raw("p")})});
    // An empty 'data' leaves an item without values, and the freeform item whose meaning is
    // "other" is not listed at all.
    const ByteVector list = Box("ilst", {Box("covr", {Data("one"), Data("two")}), Box("none", {Data("")}),
                                         Freeform("com.apple.iTunes", "Own"), Freeform("other", "Foreign")});
    // The type of each box in this list is the number of a key, counted from 1. Number 2 gives "b"
    // its value, number 3 has no key and is dropped, and "a" stays without a value. The `sv`
    // suffix is needed because the types begin with zero bytes.
    const ByteVector keyed =
        Box("meta", {Box("hdlr", {Zeros(8), Raw("mdta"), Zeros(13)}),
                     Box("keys", {Words({0, 2}), Box("mdta", {Raw("a")}), Box("mdta", {Raw("b")})}),
                     Box("ilst", {Box("\0\0\0\2"sv, {Data("second")}), Box("\0\0\0\3"sv, {Data("third")})})});
    const ByteVector bytes = Join({MovieFile({Box("udta", {tags, Box("meta", {Zeros(4), list}),
                                                           Box("titl", {Zeros(4), Raw("3gpp")}), Box("junk")}),
                                              keyed}),
                                   Box("udta", {Box("\251nam", {Raw("qt")})})});
    const std::vector<std::string> expected = {
        "2 who 1: me\0/0"s, "2 covr 2: back/4 JPEG/16", "2 cvrx 2: p/8", "0 covr 2: one/0 two/0", "0 none 2:",
        "0 Own 6: free/0",  "1 titl 2: 3gpp/0",         "3 a 10:",       "3 b 10: second/0",      "3 \251nam 2: qt/0"};
    EXPECT_EQ(ItemsOf(Opened(bytes).File()), expected);
    // User data is read in this mode too, so the list must be the same.
    EXPECT_EQ(ItemsOf(Opened(bytes, ContainerMode::ReadHeaders).File()), expected);
}

TEST(UserData, ItemsAreFoundByNameInAnyCaseAndByKind) {
    const Opened movie(MovieFile({}));
    ContainerFile& file = movie.File();
    EXPECT_EQ(ContainerAddMetadataValue(file, "title", ItemKind::TagsBox, Raw("x")), Status::NotFound);
    // "TITLE" matches the item "title", so the third call adds no second item, and the name keeps
    // its first spelling.
    for (const char* name : {"first", "title", "TITLE"}) ContainerAddMetadataItem(file, name, ItemKind::TagsBox, 0, 0);
    ContainerAddMetadataValue(file, "Title", ItemKind::TagsBox, Raw("text!"));
    // Text values end in a zero byte. It replaces the last byte of "text!", and an empty value
    // becomes that single byte.
    ContainerAddMetadataValue(file, "Title", ItemKind::TagsBox, {});
    ContainerRemoveMetadataItem(file, "FIRST", ItemKind::TagsBox);
    EXPECT_EQ(ItemsOf(file), std::vector{"2 title 0: text\0/0 \0/0"s});

    MetadataValue value;
    EXPECT_EQ(ContainerGetMetadataItem(file, "TITLE", ItemKind::TagsBox, 1, value), Status::Ok);
    EXPECT_EQ(ContainerGetMetadataItem(file, "TITLE", ItemKind::TagsBox, 2, value), Status::End);
    // The same name under another kind has no item, which gives `End`, just as an index past the
    // last value does.
    EXPECT_EQ(ContainerGetMetadataItem(file, "title", ItemKind::ItemList, 0, value), Status::End);
}

TEST(UserData, ChaptersAreReadUpToTheFirstThatIsCut) {
    // The list claims 4,294,967,295 chapters. The third has a title of 9 bytes with only one
    // present, so "A" and "B" are all that is kept.
    const Opened movie(MovieFile(
        {Box("udta", {Box("chpl", {Hex("00 00000000 FFFFFFFF  00000005 01 41  00000009 01 42  00000010 09 43")})})}));
    // The later chapters move up, so "B" is now at index 0 and index 1 is past the end.
    ContainerRemoveChapter(movie.File(), 0);
    ChapterEntry chapter;
    ASSERT_EQ(ContainerGetChapter(movie.File(), 0, chapter), Status::Ok);
    EXPECT_EQ(std::pair(chapter.startTime, chapter.title), std::pair(uint64_t(9), "B"s));
    EXPECT_EQ(ContainerGetChapter(movie.File(), 1, chapter), Status::End);
}

}  // namespace
}  // namespace KvMetaData::Mp4::Movies
