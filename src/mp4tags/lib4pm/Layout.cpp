/*
 * Records where each top-level box of a file starts and how long it is, then uses that list to
 * translate old byte offsets into new ones. The list comes out in file order, which the offset
 * search depends on. The targets are still 0 at that point; they have to be filled in before an
 * offset is translated. Boxes among movie fragments are marked here, which keeps them from
 * counting as replaceable.
 */
#include "mp4tags/lib4pm/Layout.h"

#include <algorithm>

namespace KvMetaData::lib4pm {
namespace {

// A sink that stores nothing. Copying the file's tail into it checks the tail block by block,
// without loading it whole.
struct ZeroCheck final : stream_writer {
    void write(Bytes bytes) override {
        if (std::ranges::max(bytes) != 0) throw exception("unknown data after the last box");
    }
};

bool IsFragmentStart(const box_layout& box) {
    return box.type == "sidx"_box || box.type == "moof"_box;
}

// Marks from the first fragment start through the last fragment start or `mdat`, inclusive. In
// `moov moof free mdat free` the middle three are marked and the final `free` stays replaceable.
// Without a fragment start, `first` is the end and nothing is marked.
void MarkFragments(box_layout_list& layout) {
    const auto first = std::ranges::find_if(layout, IsFragmentStart);
    const auto last = std::find_if(layout.rbegin(), layout.rend(), [](const box_layout& box) {
        return IsFragmentStart(box) || box.type == "mdat"_box;
    });
    for (auto box = first; box < last.base(); ++box) box->among_fragments = true;
}

}  // namespace

box_layout_list list_top_level_boxes(file_reader& file) {
    box_layout_list layout;
    const uint64_t size = file.get_size();
    file.seek(0);
    const uint64_t end = walk_streamed_atoms(file, size, [&](const box_header& header, uint64_t offset, atom_reader&) {
        layout.push_back(
            {.type = header.type, .source = offset, .size = header.size(), .runs_to_end = header.runs_to_end});
        return true;
    });

    ZeroCheck zeros;
    file.seek(end);
    stream_copier().copy_stream_exact(file, zeros, size - end);
    MarkFragments(layout);
    return layout;
}

void box_layout::check_size_can_be_stated() const {
    if (size > UINT32_MAX) throw exception("a box that runs to the end is too large to state its size");
}

ByteVector box_layout::stated_size() const {
    check_size_can_be_stated();
    // The size field is all that precedes the type, so the type's offset is also the field's
    // width.
    ByteVector field(kBoxTypeOffset);
    StoreBe(field, size);
    return field;
}

std::optional<uint64_t> find_new_offset(const box_layout_list& layout, uint64_t offset) {
    // Finds the first box that ends after the offset, so an offset equal to a box's end belongs to
    // the next box. With source 100, size 50 and target 80, offset 120 becomes 100, while 150 is
    // looked up in the following box.
    const auto box = std::ranges::upper_bound(layout, offset, {}, &box_layout::source_end);
    if (box == layout.end() || box->is_replaceable_box()) return std::nullopt;
    return box->target + (offset - box->source);
}

uint64_t remap_offset(const box_layout_list& layout, uint64_t offset) {
    if (const auto moved = find_new_offset(layout, offset)) return *moved;
    throw exception("could not remap stco entry");
}

ByteVector load_box(file_reader& file, const box_layout& box) {
    // Moves the file position, and the bytes returned include the box's header.
    file.seek(box.source);
    atom_reader whole(file, box.size);
    return read_rest(whole);
}

}  // namespace KvMetaData::lib4pm
