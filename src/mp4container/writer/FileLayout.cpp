/*
 * Decides where everything goes in the file: the file type box, room reserved for headers, the
 * media data, and at the close the remaining boxes. PrepareWriter resets the writer state and so
 * must come before StartNewFile, which records where the region for boxes and the media data
 * begin. WriteMediaData then appends at the shared write position, opening the media data box at
 * the first call. FinishFile completes that box and has the other boxes planned into the regions
 * around it, with free boxes filling what is left over.
 */
#include "mp4container/writer/FileLayout.h"

#include "mp4container/BoxList.h"
#include "mp4container/writer/Writer.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr uint32_t kDefaultSamplesPerChunk = 16;
constexpr uint32_t kProfileBoxRoom = 148;  // for one video and one audio track

Status WriteAt(Io& io, uint64_t position, Bytes bytes) {
    io.Seek(position);
    return bytes.empty() ? Status::Ok : io.Write(bytes);
}

Status WriteFreeBox(ContainerFile& file, uint64_t start, uint64_t end) {
    if (start >= end) return Status::Ok;
    // The box is never shorter than its header, so a range of 1 to 7 bytes would be overrun.
    // Callers must avoid such ranges, as PlanRegions and WriteLastRegion do.
    BoxHeader header{.size = std::max(end - start, kBoxHeaderSize), .type = "free"_4cc};
    // One zero byte stands in for an empty name, because the loop below would never end if it
    // appended nothing.
    const std::string creator = file.writer.creator.empty() ? std::string(1, '\0') : file.writer.creator;
    std::string filling;
    while (filling.size() < std::min<uint64_t>(header.size, 64 * KiB)) filling += creator;

    file.io.Seek(start);
    Status status = WriteBoxHeader(file.io, header);
    while (!Failed(status) && file.io.Tell() < header.End()) {
        status = file.io.Write(Slice(AsBytes(filling), 0, file.io.LeftBefore(header.End())));
    }
    return status;
}

// Before anything goes behind the media data box that ran to the end of the file.
Status StateMediaDataSize(ContainerFile& file) {
    std::optional<BoxHeader>& box = file.writer.unsizedMediaData;
    if (!box) return Status::Ok;
    const Status status = WriteAt(file.io, box->start, ByteWriter().U32Be(box->size).View());
    if (!Failed(status)) box.reset();
    return status;
}

// The header always takes 16 bytes, so that the close can turn it into the 64-bit form.
Status StartMediaData(ContainerFile& file) {
    WriterState& writer = file.writer;
    // The size is provisional until the close. The cap keeps the sum from wrapping around for a
    // huge expected size.
    BoxHeader header{.size = std::min<uint64_t>(writer.expectedMediaSize, INT64_MAX) + kLargeBoxHeaderSize,
                     .type = "mdat"_4cc};
    Status status = StateMediaDataSize(file);
    file.io.Seek(writer.position);
    if (!Failed(status)) status = WriteBoxHeader(file.io, header);
    // A size that fits 32 bits makes an 8-byte header, so 8 zero bytes follow; a larger one has
    // already written its 64-bit field there.
    if (!Failed(status) && header.size <= UINT32_MAX) status = file.io.WriteU64BE(0);
    if (Failed(status)) return status;
    writer.mdat = header;
    writer.position = file.io.Tell();
    return Status::Ok;
}

// What goes into each region.
Status PlanRegions(const ContainerFile& file, std::vector<ByteVector>& contents) {
    const std::vector<WriteRegion>& regions = file.writer.regions;
    contents.resize(regions.size());
    size_t index = 0;
    for (const BoxDescriptor<RootBox>& row : ChildrenOf<RootBox>()) {
        BoxWriter box(file);
        if (const Status status = BoxWriteChild(box, file.root, row); Failed(status)) return status;
        if (box.Size() == 0) continue;
        // The index only moves forward, which keeps the boxes in order. A box must fill the room
        // exactly or leave space for a free box: with 100 bytes of room, 100 and 92 fit but 95
        // does not. The last region takes whatever comes.
        for (; index + 1 < regions.size(); ++index) {
            const uint64_t room = regions[index].end - regions[index].start - contents[index].size();
            if (box.Size() == room || box.Size() + kBoxHeaderSize <= room) break;
        }
        Append(contents[index], box.View());
    }
    for (size_t i = 0; i + 1 < regions.size(); ++i) {
        const uint64_t gap = regions[i].end - regions[i].start - contents[i].size();
        // Only a region that was this small from the start can get here. No region has been
        // written yet.
        if (gap > 0 && gap < kBoxHeaderSize) return Status::NotFound;
    }
    return Status::Ok;
}

// Whatever makes the file grow is written first: on a full disk, the old headers are then still whole.
Status WriteLastRegion(ContainerFile& file, uint64_t start, ByteVector bytes) {
    const uint64_t fileSize = std::max(file.io.FileSize(), start);
    // A remainder of 1 to 7 bytes cannot hold a free box, so one is appended and the file grows.
    // With 1000 old bytes and 995 new ones, the result is 1003 bytes; the last 3 are written
    // first.
    if (start + bytes.size() < fileSize && fileSize - start - bytes.size() < kBoxHeaderSize) {
        Append(bytes, ByteWriter().U32Be(kBoxHeaderSize).FourCc("free"_4cc).View());
    }
    Status status = WriteAt(file.io, fileSize, Slice(bytes, fileSize - start));
    if (!Failed(status)) status = WriteAt(file.io, start, Slice(bytes, 0, fileSize - start));
    return Failed(status) ? status : WriteFreeBox(file, start + bytes.size(), fileSize);
}

}  // namespace

void PrepareWriter(ContainerFile& file, const ContainerFileParams& params) {
    file.writer = {
        .regions = {WriteRegion{}},
        .creator = params.creator,
        .maxSamplesPerChunk = params.maxSamplesPerChunk != 0 ? params.maxSamplesPerChunk : kDefaultSamplesPerChunk,
        .expectedMediaSize = params.expectedMediaSize};
}

Status StartNewFile(ContainerFile& file, const ContainerFileParams& params) {
    Movie& movie = Ensure(file.root.moov);
    Ensure(movie.mvhd).timeScale = params.movieTimeScale;
    Ensure(file.root.ftyp) = params.fileType;
    if (file.Has(ContainerFlag::kProfile)) Ensure(file.root.profile);
    if (file.Has(ContainerFlag::kUserData)) Ensure(Ensure(movie.udta).vxrm);

    BoxWriter fileType(file);
    fileType.Box("ftyp"_4cc, [&] { return WriteFileTypeBox(fileType, *file.root.ftyp); });
    if (const Status status = WriteAt(file.io, 0, fileType.View()); Failed(status)) return status;

    // The profile box made above counts here: a request for 100 bytes becomes 148. Room of 8 bytes
    // or less is dropped, since it would hold nothing but a free box header.
    const uint32_t reserved = std::max(params.reservedHeaderSize, file.root.profile ? kProfileBoxRoom : 0);
    file.writer.regions.back().start = fileType.Size();
    file.writer.position = fileType.Size() + (reserved > kBoxHeaderSize ? reserved : 0);
    return WriteFreeBox(file, fileType.Size(), file.writer.position);
}

Status WriteMediaData(ContainerFile& file, Bytes data, uint64_t& position) {
    if (!file.writer.mdat) {
        if (const Status status = StartMediaData(file); Failed(status)) return status;
    }
    position = file.writer.position;
    if (const Status status = WriteAt(file.io, position, data); Failed(status)) return status;
    // Moves on only after a successful write, so the next call after a failure writes over the
    // same place.
    file.writer.position += data.size();
    return Status::Ok;
}

Status FinishFile(ContainerFile& file) {
    WriterState& writer = file.writer;
    if (!writer.finalised) {
        if (const Status status = ContainerFinalize(file); Failed(status)) return status;
    }
    if (writer.mdat) {
        BoxHeader header = *writer.mdat;
        file.io.Seek(writer.position);
        if (const Status status = FinishBoxHeader(file.io, header); Failed(status)) return status;
        // The regions must be settled before the boxes are planned into them below.
        writer.LeaveOut(header);
        writer.mdat.reset();
    }
    return BoxWriteChildrenToRegions(file);
}

Status BoxWriteChildrenToRegions(ContainerFile& file) {
    const std::vector<WriteRegion>& regions = file.writer.regions;
    std::vector<ByteVector> contents;
    Status status = PlanRegions(file, contents);
    if (!Failed(status)) status = StateMediaDataSize(file);
    if (Failed(status)) return status;

    // A region that gets no box may hold the old movie box, which must stay until the new one is in place.
    for (const bool withBoxes : {true, false}) {
        // Goes from the last region to the first, because only the last can make the file grow and
        // so fail for want of space. The first pass writes the regions that have boxes, the second
        // turns the empty ones into free space.
        for (size_t i = regions.size(); i-- > 0 && !Failed(status);) {
            if (contents[i].empty() == withBoxes) continue;
            if (i + 1 == regions.size()) {
                status = WriteLastRegion(file, regions[i].start, contents[i]);
            } else if (status = WriteAt(file.io, regions[i].start, contents[i]); !Failed(status)) {
                status = WriteFreeBox(file, regions[i].start + contents[i].size(), regions[i].end);
            }
        }
    }
    return status;
}

}  // namespace KvMetaData::Mp4
