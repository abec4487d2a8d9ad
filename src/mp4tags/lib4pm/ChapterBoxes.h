// The chapter list `chpl`, and the maker's index map `indx` with its one record a chapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mp4tags/lib4pm/Box.h"

namespace KvMetaData::lib4pm {

struct chapter_entry {
    uint64_t start = 0;  // in units of 100 ns
    std::string title;
};

/// The library does not interpret these numbers.
struct index_record {
    uint64_t key = 0;
    std::vector<uint64_t> values;

    bool operator==(const index_record&) const = default;
};

using index_map = std::vector<index_record>;

/// A box of an unknown version or without chapters leaves the list as it is.
void read_chpl(std::vector<chapter_entry>& chapters, Bytes payload);
index_map read_index_map(Bytes payload);

void write_chapter_list(const std::vector<chapter_entry>& chapters, stream_writer& out);
void write_index_map(const index_map& records, stream_writer& out);

}  // namespace KvMetaData::lib4pm
