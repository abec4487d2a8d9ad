/*
 * Checks the text, path, number, Unicode and heap helpers at their edges: ties and nulls in
 * comparisons, full buffers, cut or malformed UTF-8, numbers that overflow. The tests share no
 * state, so each can run alone and in any order. Most compare one call with one literal; the path,
 * number and decoding tests walk a table instead, where a new case is one more row. Results that
 * look odd, such as a wrapped number, are fixed here as the behaviour callers get.
 */
#include <gtest/gtest.h>

#include "mp4tags/lib4pm/CText.h"
#include "mp4tags/qrt/Allocation.h"
#include "mp4tags/qrt/Containers.h"
#include "mp4tags/qrt/NumberText.h"
#include "mp4tags/qrt/PathText.h"
#include "mp4tags/qrt/Text.h"
#include "mp4tags/qrt/Unicode.h"

namespace KvMetaData::qrt {
namespace {

using namespace std::string_view_literals;

// Bytes from 0x80 up count as negative, so é sorts before the letters. "A" folds to the key "a",
// which is already there, so its value 4 is dropped and 2 stays.
TEST(Qrt, NamesOrderByFoldedSignedBytes) {
    const sorted_map<shared_string, int> names{{"b", 1}, {"a", 2}, {"\xC3\xA9", 3}, {"A", 4}, {"C", 5}};
    std::string order;
    for (const auto& [name, value] : names) order += name;
    EXPECT_EQ(order,
              "\xC3\xA9"
              "abC");
    EXPECT_EQ(names.at("A"), 2);

    EXPECT_EQ(compare_text("a", "a\xE9"), -1);
    // Zero means a match, as in a comparison, so the result must not be used as a truth value.
    EXPECT_EQ(starts_with("abc", "ab"), 0);
    EXPECT_EQ(starts_with("a", "ab"), -1);
    // Here a high byte sorts behind the letters, the opposite of the map's order above.
    EXPECT_EQ(lib4pm::compare_nocase_or_null("\xE9", "A"), 1);
    EXPECT_EQ(lib4pm::starts_with_nocase("ReplayGain_x", "replaygain_"), 0);
    EXPECT_EQ(lib4pm::compare_or_null(nullptr, "a"), 0);
}

TEST(Qrt, Searches) {
    // The search starts at 3 and runs back, so the match at 4 is passed over for the one at 1.
    EXPECT_EQ(find_text_backward("abcabc", "bc", 3), 1u);
    EXPECT_EQ(find_char_forward("abc", '\0', 2), 2u);
    EXPECT_EQ(find_char_backward("abca", 'a'), 3u);
    EXPECT_EQ(find_text_utf8("\xC3\xA9x", "x"), 2u);
    EXPECT_EQ(find_text_utf8("\xC3\xA9x", "\xA9"), kNotFound);
    // A byte that is no UTF-8 ends the search, even though the x stands right behind it.
    EXPECT_EQ(find_text_utf8("\xFFx", "x"), kNotFound);
}

TEST(Qrt, TextsEditThemselvesWithinTheirCapacity) {
    text_fixed<64> fixed(std::string(63, 'x').c_str());
    EXPECT_THROW(fixed.append("y"), exception_overflow);
    // Too large a request gives null rather than an exception, unlike the append above.
    EXPECT_EQ(fixed.open_buffer(63), nullptr);
    "hi"sv.copy(fixed.open_buffer(10), 2);
    // The copy wrote no terminator, so the length of 2 is found only if a zero follows the two
    // bytes in the buffer.
    fixed.close_buffer();
    EXPECT_EQ(fixed.view(), "hi");

    text grown("abc");
    // The source is the text's own storage, which must stay readable while the text grows.
    grown.append(grown.c_str(), 2);
    append_code_point_n(grown, 0x20AC, 2);
    drop_last_char(grown, 0x20AC);
    ensure_suffix_char(grown, '/');
    ensure_suffix_char(grown, '/');
    EXPECT_EQ(grown.view(), "abcab€/");
    // One mark replaces the whole three-byte € and one the stray byte.
    assign_ascii(grown, "a€\xFFz", '?');
    EXPECT_EQ(grown.view(), "a??z");
}

TEST(Qrt, HeapBlocksKeepTheirContent) {
    heap_block block = alloc_or_throw(1);
    *static_cast<char*>(block.get()) = 'x';
    realloc_or_throw(block, 4096);
    EXPECT_EQ(*static_cast<char*>(block.get()), 'x');
    // Size 0 leaves the block null: growing it to 0 succeeds, yet as the result of an allocation
    // it counts as a failure.
    realloc_or_throw(block, 0);
    EXPECT_TRUE(expand_in_place(block, 0));
    EXPECT_THROW(require_alloc(block.get()), std::bad_alloc);
}

TEST(Qrt, PathsAndNumbersAsText) {
    // The width of print_int counts the sign, the exact half -0.125 rounds away from zero, and
    // 694861 seconds are 604800 + 86400 + 3661.
    const std::pair<std::string, std::string_view> cases[] = {
        {file_name_part("C:\\music\\song.m4a?x"), "song"},
        {file_name_ext_part("C:\\music\\song.m4a?x"), "song.m4a"},
        {path_extension("C:\\music\\song.m4a?x"), "m4a"},
        {path_with_extension("C:\\a.b\\song", "mp4"), "C:\\a.b\\song.mp4"},
        {path_with_extension("a/song.m4a", "mp4"), "a/song.mp4"},
        {path_folder("a/b/c"), "a/b"},
        {path_folder("c"), ""},
        {print_int(-5, 3), "-05"},
        {print_int(INT64_MIN), "-9223372036854775808"},
        {print_uint(35, 0, 36), "Z"},
        {print_hex_lowercase(0xAB, 4), "00ab"},
        {print_hex_bytes(AsBytes("\x01\xFE"), ":"), "01:FE"},
        {print_scaled(-1205, 3), "-1.205"},
        {print_float(-0.125, 2), "-0.13"},
        {print_float(5, 3, 7), "  5.000"},
        {print_duration(0), "0:00"},
        {print_duration(694861), "1wk 1d 1:01:01"},
        {print_seconds(1.5, 3), "0:01.500"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);

    EXPECT_EQ(parse_i64("-12a34"), -12);
    // 2^32 + 1 wraps around to 1; it is not clamped.
    EXPECT_EQ(parse_u32("4294967297"), 1u);
    EXPECT_EQ(parse_double(" -1,5e2"), -150);
    EXPECT_EQ(parse_double("1.2.3"), 1.2);
}

TEST(Qrt, Utf8InItsEarlyForm) {
    const std::tuple<std::string_view, size_t, char32_t> cases[] = {
        {"\xC3\xA9", 2, 0xE9}, {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000}, {"\xC0\x80", 0, 0}, {"\xE0\x80\xAF", 0, 0},
        {"\xE2\x82", 0, 0},    {"\xFE\x80\x80\x80\x80\x80\x80", 0, 0},     {"\x80", 0, 0}};
    for (const auto& [bytes, length, expected] : cases) {
        // Starts at 1 so that a failed decode is seen to write 0.
        char32_t codePoint = 1;
        EXPECT_EQ(utf8_decode_char(bytes, codePoint), length);
        EXPECT_EQ(codePoint, expected);
    }
    EXPECT_EQ(to_utf8(to_utf16("a😀")), "a😀");
    // A surrogate without its partner is encoded by itself in three bytes, not dropped.
    EXPECT_EQ(to_utf8(std::u16string{0xD800, u'A'}),
              "\xED\xA0\x80"
              "A");
    EXPECT_EQ(to_utf16("a\xFFz"), u"a");
    // These four bytes make 0x110000, one past what UTF-16 can hold, so the text ends before them
    // just as it does at a bad byte.
    EXPECT_EQ(to_utf16("a\xF4\x90\x80\x80z"), u"a");
}

}  // namespace
}  // namespace KvMetaData::qrt
