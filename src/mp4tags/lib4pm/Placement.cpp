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

/// Whether boxes of `needed` bytes fill `room`, or leave enough of it for a free box to hold the rest.
bool Fits(uint64_t room, uint64_t needed) {
    return room == needed || room >= needed + kBoxHeaderSize;
}

/// Data that the movie box holds and points into cannot move with it: for a movie box at `offset`.
void CheckAuxiliaryDataStays(const movie_replacement& movie, uint64_t offset) {
    const uint64_t oldPayloadOffset = movie.position.offset + movie.position.size - movie.old_payload.size();
    const uint64_t newPayloadOffset = offset + MovieBoxSize(movie) - movie.payload.size();
    check_auxiliary_data_stays({movie.old_payload, oldPayloadOffset}, {movie.payload, newPayloadOffset});
}

/// The old boxes that are not overwritten become padding, but only once the new ones exist.
void WriteInPlace(file_reader_writer& file, const box_layout_list& layout, movie_replacement& movie, uint64_t offset,
                  uint64_t padding) {
    CheckAuxiliaryDataStays(movie, offset);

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

/// The change of old bytes that makes boxes hidden behind the end of the file current: a call at `offset`.
struct Reveal {
    uint64_t offset;
    ByteVector bytes;
};

/// Where the old movie box ends the file, with the free space and XMP box around it: the whole tail becomes one free
/// box, which takes in the header of the box that hides the new ones.
Reveal RevealBehindTail(uint64_t tailStart, uint64_t fileEnd) {
    const uint64_t size = fileEnd - tailStart + kBoxHeaderSize;
    if (size > UINT32_MAX) throw exception("the free space at the end of the file is too large to mark");
    memory_writer header;
    write_u32_be(header, size);
    write_box_type(header, "free"_box);
    return {tailStart, std::move(header.bytes())};
}

/// Where other boxes follow the old movie box, as the media: the bytes from its type up to the size of the last box of
/// the file change in one call, which marks it, and an XMP box among them, free, and grows that last box over the
/// header of the box that hides the new ones. Nothing where they lie too far apart for one call, or the last box cannot
/// grow.
std::optional<Reveal> RevealAheadOfContent(file_reader& file, const box_layout_list& layout, uint64_t movieOffset) {
    constexpr uint64_t kLargestReveal = 16 * MiB;  // the most old bytes that a stream changes in place in one go
    const box_layout& last = layout.back();
    if (last.among_fragments || last.source - movieOffset > kLargestReveal) return std::nullopt;
    ByteVector bytes(last.source + kBoxHeaderSize - movieOffset);
    file.seek(movieOffset);
    file.read_object(bytes);
    const bool large = LoadBe<uint32_t>(Bytes(bytes).last(kBoxHeaderSize)) == kLargeSizeFollows;
    const uint64_t grown = last.size + kBoxHeaderSize;
    if (large) {
        bytes.resize(bytes.size() + kLargeSizeLength);
        file.read_object(MutableBytes(bytes).last(kLargeSizeLength));
        StoreBe(MutableBytes(bytes).last(kLargeSizeLength), grown);
    } else {
        if (grown > UINT32_MAX) return std::nullopt;
        StoreBe(MutableBytes(bytes).subspan(last.source - movieOffset, kBoxTypeOffset), uint32_t(grown));
    }
    for (const box_layout& box : layout) {
        if (box.source < movieOffset || box.source > last.source || !box.is_superseded()) continue;
        std::ranges::copy(kFreeType, bytes.begin() + (box.source - movieOffset) + kBoxTypeOffset);
    }
    return Reveal{movieOffset + kBoxTypeOffset, ByteVector(bytes.begin() + kBoxTypeOffset, bytes.end())};
}

/// New boxes go behind the end of the file inside a free box, so that readers still find the old movie box; once they
/// are on the disk, one call makes them current and the old boxes free. At no moment does the file hold two movie
/// boxes, or none.
void AppendHidden(file_reader_writer& file, movie_replacement& movie, uint64_t fileEnd, const Reveal& reveal) {
    CheckAuxiliaryDataStays(movie, fileEnd + kBoxHeaderSize);
    memory_writer appended;
    appended.bytes().reserve(kBoxHeaderSize + NewBoxesSize(movie) + kPaddingAfterRelayout);
    write_box_header(appended, "free"_box, NewBoxesSize(movie));
    WriteNewBoxes(appended, movie, kPaddingAfterRelayout);

    file_patch patch;
    patch.write(fileEnd, appended.bytes());
    patch.write(reveal.offset, reveal.bytes);
    const uint64_t newEnd = fileEnd + appended.size();
    patch.apply(file, newEnd);
    movie.position = {.offset = fileEnd + kBoxHeaderSize, .size = MovieBoxSize(movie), .file_end = newEnd};
}

}  // namespace

void place_movie_box(file_reader_writer& file, temporary_file_server& server, movie_replacement& movie) {
    box_layout_list layout = ListCheckedBoxes(file, movie.position);
    const auto [point, replaceableTotal] = FindFrontSpace(layout);
    if (!point) throw exception("could not figure moov insertion point, giving up");

    const uint64_t needed = NewBoxesSize(movie);
    if (Fits(point->gap, needed) && replaceableTotal <= needed + kMaxWastedSpace) {
        WriteInPlace(file, layout, movie, point->offset, point->gap - needed);
    } else {
        Relayout(file, server, layout, point->nextContent, movie);
    }
}

void place_movie_box_last(file_reader_writer& file, movie_replacement& movie) {
    const box_layout_list layout = ListCheckedBoxes(file, movie.position);
    const uint64_t needed = NewBoxesSize(movie);
    // The boxes that end the file and that a save may write over; the XMP box of an earlier save is among them, so
    // that it does not keep the movie box from counting as the last, or each save would add one.
    const uint64_t tailStart = ContentEnd(layout);
    const uint64_t fileEnd = layout.back().source_end();
    const uint64_t offset = movie.position.offset;
    if (offset < tailStart) {
        if (const auto reveal = RevealAheadOfContent(file, layout, offset))
            return AppendHidden(file, movie, fileEnd, *reveal);
        // Readers then find the new movie box behind the old one until the old one is marked free.
        return WriteInPlace(file, layout, movie, fileEnd, 0);
    }
    // Where the movie box is, so that a save that changes nothing writes nothing; else from the start of the tail.
    for (const uint64_t start : {offset, tailStart}) {
        if (Fits(fileEnd - start, needed)) return WriteInPlace(file, layout, movie, start, fileEnd - start - needed);
    }
    AppendHidden(file, movie, fileEnd, RevealBehindTail(tailStart, fileEnd));
}

}  // namespace KvMetaData::lib4pm
