/*
 * Opens a media file by trying the known formats in turn, and closes it again. OpenContainerFile
 * creates the file object, Open connects the I/O and prepares the writer, and then one branch for
 * the mode parses an existing file or starts a new one. The caller's pointer is set only when that
 * whole chain succeeds. ContainerClose lets the writer finish first, and frees the object last.
 */
#include "mp4container/Container.h"

#include <new>

#include "mp4container/asf/AsfReader.h"
#include "mp4container/avi/AviReader.h"
#include "mp4container/writer/FileLayout.h"

namespace KvMetaData::Mp4 {
namespace {

// What a compressed movie header may add to the number of boxes that its file has room for.
constexpr uint64_t kSpareBoxes = 16384;

// One mark is enough. The boxes may be missing, so each pointer is tested before use, and of the
// data references only the first one counts.
bool HasQuickTimeMarks(const Track& track) {
    const HandlerBox* handler = TrackGetBox<BoxId::Hdlr>(track);
    const SampleEntry* entry = TrackGetSampleEntry(track);
    const DataReference* references = TrackGetBox<BoxId::Dref>(track);
    return (handler && (handler->manufacturer == "appl"_4cc || handler->componentType != 0)) ||
           (entry && entry->visual.vendor != 0) ||
           (references && !references->entries.empty() &&
            references->entries.front().kind == DataReferenceEntry::Kind::Alias);
}

bool IsQuickTimeMovie(const RootBox& root) {
    return (root.ftyp && root.ftyp->majorBrand == "qt  "_4cc) ||
           std::ranges::any_of(ContainerTracks(root), [](const auto& track) { return HasQuickTimeMarks(*track); });
}

Status ParseBoxFile(ContainerFile& file) {
    // A box takes at least its header, so the file's size bounds how many can be stored in it. The
    // budget has to be set before the parse, as its default is UINT64_MAX.
    file.boxesLeft = file.io.FileSize() / kBoxHeaderSize + kSpareBoxes;
    if (const Status status = ReadBoxFile(file); Failed(status)) return status;
    if (IsQuickTimeMovie(file.root)) file.kind = ContainerFileKind::QuickTime;

    // Not in an update: written back, the shifted offsets would move the picture against the sound.
    if (file.mode == ContainerMode::Read) {
        for (const auto& track : ContainerTracks(file.root)) {
            CompositionOffsetTable* offsets = TrackGetBox<BoxId::Ctts>(*track);
            if (offsets && offsets->SmallestOffset() < 0) offsets->Normalize();
        }
    }
    return ContainerUpdateDurations(file);
}

// The mode limits what is accepted after the box format: AVI in every mode but Update, ASF only in
// ReadHeaders. An AVI file opened for update thus falls through to UnknownFormat, although it was
// recognised.
Status ContainerParse(ContainerFile& file, const ContainerFileParams& params) {
    if (ContainerIsBoxFile(file.io)) return ParseBoxFile(file);
    if (ContainerIsAviFile(file.io) && file.mode != ContainerMode::Update) {
        file.kind = ContainerFileKind::Avi;
        return ReadAviFile(file, params);
    }
    if (file.mode == ContainerMode::ReadHeaders && IsAsfFile(file.io)) {
        file.kind = ContainerFileKind::Asf;
        return ReadAsfFile(file);
    }
    return Status::UnknownFormat;
}

Status OpenForReading(ContainerFile& file, const ContainerFileParams& params) {
    if (const Status status = ContainerParse(file, params); Failed(status)) return status;
    for (const auto& track : ContainerTracks(file.root)) {
        // Both drops come before the cursors are built, so that the cursors see only the tables
        // that stay.
        StssDropIfAllSync(*track);
        CttsDropIfSingle(*track);
    }
    return ContainerBuildCursors(file);
}

// The headers are rewritten from the tree, so a file is refused when the tree does not hold all that they say.
Status OpenForUpdate(ContainerFile& file, const ContainerFileParams& params) {
    if (const Status status = ContainerParse(file, params); Failed(status)) return status;
    if (file.isLossy) return Status::UnknownFormat;
    ContainerUpdateNextTrackId(file.root);
    // The last region is the one without an end, so new media data can grow there. If the last box
    // left out ends at 1400, writing goes on at 1400. There must be at least one region by now.
    file.writer.position = file.writer.regions.back().start;
    return Status::Ok;
}

Status Open(ContainerFile& file, const ContainerFileParams& params) {
    // Tested before the I/O is opened, because stdio's "wb" would already have emptied an existing
    // file.
    if (file.mode == ContainerMode::Create && params.fileType.compatibleBrands.empty()) return Status::BadArgument;
    // ContainerFile declares ownCallbacks before io, so io is destroyed first and can still close
    // through them.
    if (!params.io) file.ownCallbacks = std::make_unique<Stdio>(params.path);
    if (const Status status = file.io.Open(params.io ? *params.io : *file.ownCallbacks, file.mode); Failed(status)) {
        return status;
    }
    // Must precede the switch: OpenForUpdate reads the writer's regions.
    if (IsWriteMode(file.mode)) PrepareWriter(file, params);

    switch (file.mode) {
        case ContainerMode::Read: return OpenForReading(file, params);
        case ContainerMode::ReadHeaders: return ContainerParse(file, params);
        case ContainerMode::Create: return StartNewFile(file, params);
        case ContainerMode::Update: return OpenForUpdate(file, params);
    }
    return Status::BadArgument;
}

}  // namespace

Status OpenContainerFile(std::unique_ptr<ContainerFile>& file, const ContainerFileParams& params, ContainerMode mode) {
    // Whatever the pointer held is closed here without being finished, so a file being written
    // needs ContainerClose first.
    file.reset();
    try {
        auto opened = std::make_unique<ContainerFile>();
        opened->mode = mode;
        opened->flags = params.flags;
        opened->noBuffering = params.noBuffering;
        const Status status = Open(*opened, params);
        if (!Failed(status)) file = std::move(opened);
        return status;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

Status ContainerClose(std::unique_ptr<ContainerFile>& file) {
    if (!file) return Status::BadArgument;
    Status status = Status::Ok;
    if (IsWriteMode(file->mode)) {
        // The early return keeps the object, its tree and its open I/O.
        if (status = FinishFile(*file); Failed(status)) return status;
        // Closed explicitly to get the result, which the destructor would drop. Io forgets its
        // callbacks here, so the destructor does not close them twice. The file is freed even when
        // this fails.
        status = file->io.Close();  // buffered writes fail only now
    }
    file.reset();
    return status;
}

}  // namespace KvMetaData::Mp4
