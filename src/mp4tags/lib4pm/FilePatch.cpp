/*
 * Applying a patch takes three stages: it reads the old bytes under each overwrite, writes what
 * lies past the old end, and then changes the old part. A failure in the last stage is undone from
 * the bytes read at first and rethrown to grow_or_restore, which cuts off the growth.
 */
#include "mp4tags/lib4pm/FilePatch.h"

#include <algorithm>

namespace KvMetaData::lib4pm {
namespace {

struct Overwrite {
    uint64_t offset;
    ByteVector before;
    Bytes after;
};

/// The caller is about to report the failure that made this necessary; a second one adds nothing to it.
template <typename Step>
void TryToRestore(Step step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

void WriteAt(file_reader_writer& file, uint64_t offset, Bytes bytes) {
    if (bytes.empty()) return;
    file.seek(offset);
    file.write(bytes);
}

Overwrite PlanOverwrite(file_reader& file, uint64_t offset, Bytes bytes) {
    ByteVector before(bytes.size());
    file.seek(offset);
    file.read_object(before);
    // Skips the equal start: "abXd" written over "abcd" at 100 leaves "Xd" to write at 102. Equal
    // ranges leave nothing, and WriteAt then returns without touching the file.
    const auto firstChange = std::ranges::mismatch(before, bytes).in1;
    const size_t unchanged = firstChange - before.begin();
    before.erase(before.begin(), firstChange);
    return {offset + unchanged, std::move(before), bytes.subspan(unchanged)};
}

}  // namespace

void grow_or_restore(file_reader_writer& file, uint64_t oldSize, const std::function<void()>& grow) {
    try {
        grow();
    } catch (const std::exception&) {
        TryToRestore([&] {
            if (file.get_size() != oldSize) file.set_size(oldSize);
        });
        throw;
    }
}

void file_patch::apply(file_reader_writer& file, uint64_t newSize) const {
    const uint64_t oldSize = file.get_size();
    std::vector<Overwrite> overwrites;
    for (const range& write : m_writes) {
        if (write.offset >= oldSize) continue;
        overwrites.push_back(PlanOverwrite(file, write.offset, Slice(write.bytes, 0, oldSize - write.offset)));
    }

    grow_or_restore(file, oldSize, [&] {
        for (const range& write : m_writes) {
            // A write of 20 bytes at 90 into a file of 100 is split: the first 10 were planned
            // above, and the other 10 go to 100.
            const uint64_t start = std::max(write.offset, oldSize);
            WriteAt(file, start, Slice(write.bytes, start - write.offset));
        }
        size_t begun = 0;
        try {
            for (const Overwrite& overwrite : overwrites) {
                // Counted before the write, so that one that fails halfway is restored too.
                ++begun;
                WriteAt(file, overwrite.offset, overwrite.after);
            }
            // Comes last because the bytes that it cuts off are not kept for a restore.
            if (newSize < oldSize) file.set_size(newSize);
        } catch (const std::exception&) {
            while (begun-- > 0)
                TryToRestore([&] { WriteAt(file, overwrites[begun].offset, overwrites[begun].before); });
            throw;
        }
    });
}

}  // namespace KvMetaData::lib4pm
