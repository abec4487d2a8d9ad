#include "mp4tags/lib4pm/Placement.h"

#include <algorithm>

#include "mp4tags/lib4pm/FilePatch.h"
#include "mp4tags/lib4pm/Remap.h"

namespace KvMetaData::lib4pm {
namespace {

constexpr uint64_t kMaxWastedSpace = 64 * KiB;  // more than this is worth a relayout
constexpr uint64_t kPaddingAfterRelayout = 512;
constexpr std::string_view kFreeType = "free";

/// A run of replaceable boxes.
struct InsertionPoint {
    size_t nextContent;
    uint64_t offset;
    uint64_t gap;
};

struct FrontSpace {
    std::optional<InsertionPoint> best;
    uint64_t replaceableTotal = 0;
};

box_layout_list ListCheckedBoxes(file_reader& file, const movie_position& expected) {
    box_layout_list layout = list_top_level_boxes(file);
    const auto movie = std::ranges::find(layout, "moov"_box, &box_layout::type);
    if (movie == layout.end() || movie->source != expected.offset || movie->size != expected.size ||
        layout.back().source_end() != expected.file_end) {
        throw qrt::exception_bug_check();
    }
    return layout;
}

/// The run behind `ftyp` serves even when it is empty; a later one only when it is larger.
FrontSpace FindFrontSpace(const box_layout_list& layout) {
    FrontSpace space;
    uint64_t previousEnd = 0;
    bool fileTypeSeen = false;
    for (size_t i = 0; i < layout.size(); ++i) {
        const box_layout& box = layout[i];
        if (box.is_replaceable_box()) {
            space.replaceableTotal += box.size;
            continue;
        }
        const uint64_t gap = box.source - previousEnd;
        if (space.best ? gap > space.best->gap : fileTypeSeen || gap > 0) space.best = {i, previousEnd, gap};
        if (box.type == "mdat"_box || box.among_fragments) break;
        fileTypeSeen = fileTypeSeen || box.type == "ftyp"_box;
        previousEnd = box.source_end();
    }
    return space;
}

uint64_t MovieBoxSize(const movie_replacement& movie) {
    return box_size_for_payload("moov"_box, movie.payload.size());
}

uint64_t NewBoxesSize(const movie_replacement& movie) {
    const size_t packetSize = movie.xmp_packet.size();
    return MovieBoxSize(movie) + (packetSize == 0 ? 0 : box_size_for_payload(kXmpBox, kUuidTailSize + packetSize));
}

void WriteNewBoxes(stream_writer& out, const movie_replacement& movie, uint64_t padding) {
    write_box(out, "moov"_box, movie.payload);
    if (!movie.xmp_packet.empty()) {
        write_box_header(out, kXmpBox, kUuidTailSize + movie.xmp_packet.size());
        out.write(kXmpUuidTail);
        out.write(movie.xmp_packet);
    }
    if (padding > 0) write_free_box(out, padding);
}

uint64_t ContentEnd(const box_layout_list& layout) {
    const auto last = std::find_if_not(layout.rbegin(), layout.rend(), std::mem_fn(&box_layout::is_replaceable_box));
    return last == layout.rend() ? 0 : last->source_end();
}

/// The old boxes that are not overwritten become padding, but only once the new ones exist.
void WriteInPlace(file_reader_writer& file, const box_layout_list& layout, movie_replacement& movie, uint64_t offset,
                  uint64_t padding) {
    const uint64_t oldPayloadOffset = movie.position.offset + movie.position.size - movie.old_payload.size();
    check_auxiliary_data_stays({movie.old_payload, oldPayloadOffset}, {movie.payload, offset + kBoxHeaderSize});

    memory_writer boxes;
    boxes.bytes().reserve(NewBoxesSize(movie) + padding);
    WriteNewBoxes(boxes, movie, padding);
    const uint64_t end = offset + boxes.size();
    const uint64_t fileEnd = std::max(end, ContentEnd(layout));

    file_patch patch;
    patch.write(offset, boxes.bytes());
    // A box that ran to the end of the file would take in the new boxes behind it, and before the old movie box goes.
    const box_layout& last = layout.back();
    const ByteVector statedSize = last.runs_to_end && offset >= last.source_end() ? last.stated_size() : ByteVector();
    if (!statedSize.empty()) patch.write(last.source, statedSize);
    for (const box_layout& box : layout) {
        const bool survives = box.source < offset || (box.source >= end && box.source < fileEnd);
        if (box.is_superseded() && survives) patch.write(box.source + kBoxTypeOffset, AsBytes(kFreeType));
    }
    patch.apply(file, fileEnd);
    movie.position = {.offset = offset, .size = MovieBoxSize(movie), .file_end = fileEnd};
}

/// Returns where the movie box goes.
movie_position AssignTargets(box_layout_list& layout, size_t nextContent, const movie_replacement& movie) {
    movie_position position{.size = MovieBoxSize(movie)};
    for (size_t i = 0; i < layout.size(); ++i) {
        if (i == nextContent) {
            position.offset = position.file_end;
            position.file_end += NewBoxesSize(movie) + kPaddingAfterRelayout;
        }
        layout[i].target = position.file_end;
        if (!layout[i].is_replaceable_box()) position.file_end += layout[i].size;
    }
    return position;
}

void CopyBox(file_reader& file, const box_layout& box, const offset_remapper& remapper, stream_copier& copier,
             stream_writer& output) {
    if (box.type != "moof"_box && box.type != "mfra"_box && !box.is_superseded()) {
        // A box that ran to the end of the file is given its size wherever it goes.
        const uint64_t copied = box.runs_to_end ? kBoxTypeOffset : 0;
        if (box.runs_to_end) output.write(box.stated_size());
        file.seek(box.source + copied);
        return copier.copy_stream_exact(file, output, box.size - copied);
    }
    ByteVector bytes = load_box(file, box);
    if (box.is_superseded())
        std::ranges::copy(kFreeType, bytes.begin() + kBoxTypeOffset);
    else
        remapper.patch_fragment_box(bytes);
    output.write(bytes);
}

void Relayout(file_reader& file, temporary_file_server& server, box_layout_list& layout, size_t nextContent,
              movie_replacement& movie) {
    check_relayout_possible(file, layout, movie.payload);
    if (layout.back().runs_to_end) layout.back().check_size_can_be_stated();
    const movie_position position = AssignTargets(layout, nextContent, movie);
    offset_remapper remapper(layout);
    remapper.walk_moov_chunk_offsets(movie.payload);

    server.run_with_temporary_file([&](file_reader_writer& output) {
        output.seek(0);
        output.set_size(0);
        stream_copier copier;
        for (size_t i = 0; i < layout.size(); ++i) {
            if (i == nextContent) WriteNewBoxes(output, movie, kPaddingAfterRelayout);
            qrt::dynamic_assert(output.get_position() == layout[i].target);
            if (!layout[i].is_replaceable_box()) CopyBox(file, layout[i], remapper, copier, output);
        }
    });
    movie.position = position;
}

}  // namespace

void place_movie_box(file_reader_writer& file, temporary_file_server& server, movie_replacement& movie) {
    box_layout_list layout = ListCheckedBoxes(file, movie.position);
    const auto [point, replaceableTotal] = FindFrontSpace(layout);
    if (!point) throw exception("could not figure moov insertion point, giving up");

    // What is left over must be able to hold a `free` box.
    const uint64_t needed = NewBoxesSize(movie);
    const bool fits = point->gap == needed || point->gap >= needed + kBoxHeaderSize;
    if (fits && replaceableTotal <= needed + kMaxWastedSpace) {
        WriteInPlace(file, layout, movie, point->offset, point->gap - needed);
    } else {
        Relayout(file, server, layout, point->nextContent, movie);
    }
}

void place_movie_box_last(file_reader_writer& file, movie_replacement& movie) {
    const box_layout_list layout = ListCheckedBoxes(file, movie.position);
    // The XMP box of an earlier save does not keep the movie box from being the last, or each save would add one.
    const bool isLast = movie.position.offset >= ContentEnd(layout);
    WriteInPlace(file, layout, movie, isLast ? movie.position.offset : movie.position.file_end, 0);
}

}  // namespace KvMetaData::lib4pm
