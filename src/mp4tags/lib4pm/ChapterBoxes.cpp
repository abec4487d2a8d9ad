/*
 * Reads and writes two boxes of counted records, with the same bounds in both directions. The
 * readers check a count before they size a vector by it, so a damaged count cannot demand a huge
 * allocation. The writers put the fields in the order in which the readers take them, so a change
 * to one side needs its counterpart on the other.
 */
#include "mp4tags/lib4pm/ChapterBoxes.h"

namespace KvMetaData::lib4pm {
namespace {

constexpr uint8_t kWideStartsVersion = 1;
constexpr size_t kMaxChapters = 1024;
constexpr size_t kMaxTitleLength = 255;
constexpr size_t kMaxIndexCount = 100;

/// Writing keeps to the limits too: a count that the reader refuses would make the file's tags unreadable.
size_t CheckChapterCount(size_t count) {
    if (count > kMaxChapters) throw exception("invalid chapter count");
    return count;
}

size_t CheckIndexCount(size_t count) {
    if (count > kMaxIndexCount) throw exception("invalid index map");
    return count;
}

}  // namespace

void read_chpl(std::vector<chapter_entry>& chapters, Bytes payload) {
    payload_reader in(payload);
    const uint8_t version = read_u8(in);
    read_u32_be(in);  // flags and a reserved byte
    if (version > kWideStartsVersion) return;
    const size_t count = CheckChapterCount(read_u32_be(in));
    if (count == 0) return;

    // A refused count throws before this, so it leaves the caller's list untouched.
    chapters.assign(count, {});
    for (chapter_entry& chapter : chapters) {
        // Version 0 stores 32-bit starts and version 1 stores 64-bit ones; write_chapter_list
        // always uses 1.
        chapter.start = version == kWideStartsVersion ? read_u64_be(in) : read_u32_be(in);
        chapter.title = read_text(in, read_u8(in));
    }
}

index_map read_index_map(Bytes payload) {
    payload_reader in(payload);
    // This box opens with its count, without version or flags.
    index_map records(CheckIndexCount(read_u32_be(in)));
    for (index_record& record : records) {
        record.key = read_u64_be(in);
        record.values.resize(CheckIndexCount(read_u32_be(in)));
        for (uint64_t& value : record.values) value = read_u64_be(in);
    }
    return records;
}

void write_chapter_list(const std::vector<chapter_entry>& chapters, stream_writer& out) {
    write_u8(out, kWideStartsVersion);
    write_u32_be(out, 0);
    write_u32_be(out, CheckChapterCount(chapters.size()));
    for (const chapter_entry& chapter : chapters) {
        // The length is stored in one byte, so a title of 300 bytes is cut to 255. A longer text
        // than its length byte tells would make the reader take the surplus for the next start.
        const std::string_view title = std::string_view(chapter.title).substr(0, kMaxTitleLength);
        write_u64_be(out, chapter.start);
        write_u8(out, title.size());
        write_text(out, title);
    }
}

void write_index_map(const index_map& records, stream_writer& out) {
    write_u32_be(out, CheckIndexCount(records.size()));
    for (const index_record& record : records) {
        write_u64_be(out, record.key);
        write_u32_be(out, CheckIndexCount(record.values.size()));
        for (const uint64_t value : record.values) write_u64_be(out, value);
    }
}

}  // namespace KvMetaData::lib4pm
