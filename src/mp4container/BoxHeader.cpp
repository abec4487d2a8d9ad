/*
 * Reads, writes and skips the headers of boxes, whose numbers are big-endian, and of RIFF chunks,
 * whose sizes are little-endian. Both kinds end up in a BoxHeader with a size that counts from the
 * first header byte, so End works alike for either. A writer calls WriteBoxHeader, then writes the
 * body, then calls FinishBoxHeader, which relies on the start that the first call stored.
 */
#include "mp4container/BoxHeader.h"

#include "base/ByteWriter.h"
#include "base/Table.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr uint32_t kSizeToParentEnd = 0;
constexpr uint32_t kSizeFollowsType = 1;

constexpr FourCC kFirstBoxTypes[] = {"ftyp"_4cc, "mdat"_4cc, "moov"_4cc, "wide"_4cc, "free"_4cc,
                                     "skip"_4cc, "moof"_4cc, "mfra"_4cc, "pnot"_4cc, "uuid"_4cc};

ByteWriter SizeAndType(const BoxHeader& header) {
    ByteWriter out;
    if (header.size > UINT32_MAX) {
        out.U32Be(kSizeFollowsType).FourCc(header.type).U64Be(header.size);
    } else {
        out.U32Be(header.size).FourCc(header.type);
    }
    return out;
}

}  // namespace

Status ReadBoxHeader(Io& io, BoxHeader& header, uint64_t parentEnd) {
    // Initialisers run from left to right, so the position is taken before the reads move it.
    header = {.start = io.Tell(), .size = io.ReadU32BE(), .type = io.ReadU32BE()};
    if (header.size == kSizeFollowsType) {
        header.size = std::min(io.ReadU64BE(), UINT64_MAX - header.start);
    } else if (header.size == kSizeToParentEnd && !io.HasError()) {
        // With a parent that ends at 500, a box at 100 gets the size 400.
        header.size = parentEnd > header.start ? parentEnd - header.start : 0;
    }
    if (header.type == "uuid"_4cc) io.Read(header.uuid);
    return io.HasError() ? Status::IoFailure : Status::Ok;
}

Status SkipToBoxEnd(Io& io, const BoxHeader& header) {
    // Seeking to the end of an empty box would lead back to its own header, and a walk would never
    // finish.
    if (header.size == 0) return Status::Malformed;
    io.Seek(header.End());
    return Status::Ok;
}

Status WriteBoxHeader(Io& io, BoxHeader& header) {
    header.start = io.Tell();
    ByteWriter out = SizeAndType(header);
    if (header.type == "uuid"_4cc) out.Put(header.uuid);
    return io.Write(out.View());
}

Status FinishBoxHeader(Io& io, BoxHeader& header) {
    const uint64_t end = io.Tell();
    // A preset size that proved right needs no second write.
    if (end == header.End()) return Status::Ok;
    header.size = end - header.start;
    io.Seek(header.start);
    const Status status = io.Write(SizeAndType(header).View());
    io.Seek(end);
    return status;
}

Status ReadRiffChunkHeader(Io& io, BoxHeader& header) {
    header = {.start = io.Tell()};
    header.type = io.ReadU32BE();
    header.size = io.ReadU32LE() + kBoxHeaderSize;
    // For a list the position is now 12 bytes past the start, not 8.
    if (header.type == "LIST"_4cc) header.type = io.ReadU32BE();
    return io.HasError() ? Status::IoFailure : Status::Ok;
}

Status SkipRiffChunk(Io& io, const BoxHeader& header) {
    // Eight zero bytes are taken as the end of usable data, not as an empty chunk.
    if (header.type == 0 && header.size == kBoxHeaderSize) return Status::Malformed;
    // Chunks start at even distances: 5 bytes of data give a size of 13, and the next header
    // follows 14 bytes after this one.
    io.Seek(header.End() + header.size % 2);
    return Status::Ok;
}

bool ContainerIsBoxFile(Io& io) {
    BoxHeader first;
    const bool isBoxFile = !Failed(ReadBoxHeader(io, first, io.GetSize())) && Contains(kFirstBoxTypes, first.type);
    io.Seek(0);
    return isBoxFile;
}

bool ContainerIsAviFile(Io& io) {
    BoxHeader first;
    const bool isAvi =
        !Failed(ReadRiffChunkHeader(io, first)) && first.type == "RIFF"_4cc && io.ReadU32BE() == "AVI "_4cc;
    io.Seek(0);
    return isAvi;
}

}  // namespace KvMetaData::Mp4
