// Changes to a file in place that happen all or not at all, as far as the stream allows.
#pragma once

#include <vector>

#include "mp4tags/lib4pm/Streams.h"

namespace KvMetaData::lib4pm {

/// Runs `grow`, which writes beyond the end of the file, and cuts the file back to `oldSize` when it throws.
void grow_or_restore(file_reader_writer& file, uint64_t oldSize, const std::function<void()>& grow);

class file_patch {
public:
    /// The ranges must not overlap, and the bytes must outlive the patch.
    void write(uint64_t offset, Bytes bytes) { m_writes.push_back({offset, bytes}); }

    /// Claims the room beyond the old end first, then overwrites in the order given, and sets the size last. Bytes
    /// that are right already are not written. On a failure it puts back what it had overwritten.
    void apply(file_reader_writer& file, uint64_t newSize) const;

private:
    struct range {
        uint64_t offset;
        Bytes bytes;
    };

    std::vector<range> m_writes;
};

}  // namespace KvMetaData::lib4pm
