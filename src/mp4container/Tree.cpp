// Which boxes exist and where each one hangs, and the readers and writers of the containers among them.
#include "mp4container/Tree.h"

#include "foundation/Zlib.h"
#include "mp4container/BoxList.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr uint64_t kMaxBufferedMovieSize = 256 * MiB;
constexpr size_t kMaxTracks = 4096;  // tracks are found by searching

// Declared early because the reading is recursive: the movie's list names ReadCompressedMovieBox,
// which inflates another 'moov' and hands it back to ReadMovieBox.
Status ReadMovieBox(ContainerFile& file, const BoxHeader& header, Movie& movie);

template <class Box>
Status ReadContainer(ContainerFile& file, const BoxHeader& header, Box& box) {
    return BoxReadChildren(file, header, box, ChildrenOf<Box>());
}

template <class Box>
Status WriteContainer(BoxWriter& out, const Box& box) {
    return BoxWriteChildren(out, box, ChildrenOf<Box>());
}

template <auto kSlot>
constexpr auto ContainerRow(FourCC type, BoxId id) {
    using Box = typename Detail::SlotOf<decltype(kSlot)>::Object;
    return Row<kSlot, ReadContainer<Box>, WriteContainer<Box>>(type, id);
}

// A table that stays empty when only the headers are read.
template <class Table, Status (*kRead)(BoxReader&, Table&)>
Status ReadTable(ContainerFile& file, const BoxHeader& header, Table& table) {
    return file.mode == ContainerMode::ReadHeaders ? Status::Ok : ReadLeaf<kRead, nullptr>(file, header, table);
}

Status ReadSampleTableBox(ContainerFile& file, const BoxHeader& header, SampleTable& box) {
    // An update writes the tables back, so it must have them as they are in the file.
    const Status status = ReadContainer(file, header, box);
    // The expansion works on the track's tables together, so it waits until the container has been
    // read. With ReadHeaders there is nothing to expand, as ReadTable leaves the tables empty.
    return Failed(status) || file.mode != ContainerMode::Read ? status
                                                              : ExpandQuickTimeSoundTables(file.TrackBeingRead());
}

// Chunk offsets and sync samples have no writer in kSampleTableChildren, so they are added here.
// The first failure stops the writing and is returned.
Status WriteSampleTableBox(BoxWriter& out, const SampleTable& box) {
    Status status = WriteContainer(out, box);
    // One slot serves both widths, and the box type is chosen on writing, whatever type was read.
    // A chunk at 5 GiB, for example, is beyond the 32-bit entries of 'stco'.
    if (!Failed(status) && box.stco) {
        status = out.Box(box.stco->Needs64Bit() ? "co64"_4cc : "stco"_4cc,
                         [&] { return WriteChunkOffsets(out, *box.stco); });
    }
    if (!Failed(status) && box.stss) status = out.Box("stss"_4cc, [&] { return WriteStss(out, *box.stss); });
    return status;
}

// A track that cannot be read is dropped; the others still describe the file.
Status MovieFallback(ContainerFile& file, const BoxHeader& child, Movie& movie) {
    // Tracks arrive here because they fill a vector and not a slot, so kMovieChildren has no row
    // for them. Once 4096 are held, a further 'trak' is skipped like an unknown box.
    if (child.type != "trak"_4cc || movie.tracks.size() == kMaxTracks) return SkipUnknownBox(file, child);
    // Id 0 appends, which keeps the tracks in file order; the real id is known only once 'tkhd'
    // has been read.
    Track& track = ContainerInsertTrack(movie, 0);
    if (Failed(ReadContainer(file, child, track))) {
        ContainerRemoveTrack(movie, track);
        return file.NoteLoss();
    }
    // A track of unknown handler type stays in the movie, but WriteMovieBox leaves it out, so a
    // rewrite would lose it.
    return TrackGetHandlerType(track) == HandlerType::Unknown ? file.NoteLoss() : Status::Ok;
}

Status InflateMovie(ContainerFile& file, const BoxHeader& header, Bytes& inflated) {
    constexpr uint64_t kBestDeflateRatio = 1032;
    BoxHeader child;
    if (!NextChild(file, header, Overrun::IsCut, child) || child.type != "dcom"_4cc) return Status::Malformed;
    if (ReadStartOfBody(file, child, 4).FourCc() != "zlib"_4cc) return Status::UnsupportedCompression;
    // Only four bytes of 'dcom' were read, and the next child is looked for from the current
    // position, so the rest must be passed first.
    SkipToBoxEnd(file.io, child);
    if (!NextChild(file, header, Overrun::IsCut, child) || child.type != "cmvd"_4cc) return Status::Malformed;

    return ParseBody(file, child, [&](BoxReader& in) {
        const uint64_t declaredSize = in.U32Be();
        if (in.AtEnd()) return Status::Malformed;
        // The declared size is only one of three bounds. Deflate expands by at most about 1032 to
        // 1, so 1,000 compressed bytes get a limit of 1,032,000 even when 4 GB are declared. The
        // third, inflatedBytesLeft, is shared by the compressed movies of the file.
        const uint64_t limit = std::min({declaredSize, file.inflatedBytesLeft, in.Remaining() * kBestDeflateRatio});
        std::optional<ByteVector> bytes = Inflate(in.Rest(), limit);
        if (!bytes) return Status::InflateFailed;
        file.inflatedBytesLeft -= bytes->size();
        // The file owns the bytes from here on and the result only views them, so it outlasts this
        // function.
        inflated = file.inflatedMovies.emplace_back(std::move(*bytes));
        return Status::Ok;
    });
}

Status ReadCompressedMovieBox(ContainerFile& file, const BoxHeader& header, Movie& movie) {
    constexpr size_t kMaxCompressedMovies = 4;  // which also bounds their nesting
    // Each inflated movie adds to this list and none is taken off here, so nested movies and
    // movies side by side count alike; a fifth is Malformed.
    if (file.inflatedMovies.size() == kMaxCompressedMovies) return Status::Malformed;
    Bytes inflated;
    if (const Status status = InflateMovie(file, header, inflated); Failed(status)) return status;

    // While the scope lives, file.io reads the inflated bytes with positions counted from 0, so
    // the made-up parent header below needs only a size.
    const Io::MemoryScope scope(file.io, inflated, 0);
    BoxHeader inner;
    if (!NextChild(file, {.size = inflated.size()}, Overrun::IsCut, inner) || inner.type != "moov"_4cc) {
        return Status::Malformed;
    }
    // The inflated movie replaces whatever the boxes before 'cmov' had filled in, so the metadata
    // items collected so far go too. Assigning in place keeps the caller's reference valid.
    movie = {};
    ContainerFreeMetadataItems(file);
    return ReadMovieBox(file, inner, movie);
}

bool IsWorthBuffering(const ContainerFile& file, const BoxHeader& header) {
    // The InMemory test keeps a movie that is already in memory, such as an inflated one, from
    // being buffered again.
    return file.mode == ContainerMode::Read && !file.noBuffering && !file.io.InMemory() &&
           header.size <= kMaxBufferedMovieSize;
}

Status ReadMovieBox(ContainerFile& file, const BoxHeader& header, Movie& movie) {
    std::optional<Io::MemoryScope> scope;
    if (IsWorthBuffering(file, header)) {
        // The header has been read, so this is the start of the body. Giving it to the scope keeps
        // positions those of the file, and header.End() means the same with or without the buffer.
        const uint64_t start = file.io.Tell();
        const std::optional<Bytes> body = file.io.Keep(file.io.LeftBefore(header.End()));
        if (!body) return Status::IoFailure;
        scope.emplace(file.io, *body, start);
        file.loadedMovie = *body;
        file.loadedMovieStart = start;
    }
    return BoxReadChildren(file, header, movie, ChildrenOf<Movie>(), MovieFallback);
}

Status WriteMovieBox(BoxWriter& out, const Movie& movie) {
    // What follows the tracks, which is why the movie's own list does not write it.
    constexpr BoxDescriptor<Movie> kTrailingChildren[] = {
        ContainerRow<&Movie::userMetadata>("uuid"_4cc, BoxId::UserMetadata).WithUuid(UserMetadata::kUuid),
        ContainerRow<&Movie::udta>("udta"_4cc, BoxId::Udta),
    };
    Status status = WriteContainer(out, movie);
    for (const auto& track : movie.tracks) {
        if (Failed(status) || TrackGetHandlerType(*track) == HandlerType::Unknown) continue;
        status = out.Box("trak"_4cc, [&] { return WriteContainer(out, *track); });
    }
    return Failed(status) ? status : BoxWriteChildren(out, movie, kTrailingChildren);
}

// An update puts its boxes between the file type box and the media data, and after the media data.
Status ReadFileType(ContainerFile& file, const BoxHeader& header, FileTypeBox& box) {
    if (file.mode == ContainerMode::Update) {
        // The result of NoteLoss is dropped, so a file type box that is not at the start does not
        // stop the reading here.
        if (header.start != 0) file.NoteLoss();
        file.writer.regions.back().start = header.End();
    }
    return ReadLeaf<ReadFileTypeBox, nullptr>(file, header, box);
}

Status ReadMediaDataBox(ContainerFile& file, const BoxHeader& header, RootBox&) {
    if (file.mode != ContainerMode::Update) return Status::Ok;
    file.writer.LeaveOut(header);
    file.io.Seek(header.start);
    // This is the raw size field, where 0 means that the box runs to the end of the file. A box
    // that states its size needs nothing more.
    if (file.io.ReadU32BE() != 0) return Status::Ok;
    // A box that runs to the end of the file would take in whatever is put after it, so the close states its size.
    if (header.size > UINT32_MAX) return file.NoteLoss();
    // Reached only when the size fits the 32-bit field that now holds 0, so it can be filled in
    // without moving the media data.
    file.writer.unsizedMediaData = header;
    return Status::Ok;
}

Status FileFallback(ContainerFile& file, const BoxHeader& child, RootBox& root) {
    // A 'udta' beside the movie is read as the movie's own, but only after 'moov'; an earlier one
    // is just skipped. The status is ignored, so a bad one does not fail the file.
    if (child.type == "udta"_4cc && root.moov) ReadUserDataBox(file, child, Ensure(root.moov->udta));
    return SkipUnknownBox(file, child);
}

constexpr BoxDescriptor<RootBox> kFileChildren[] = {
    Row<&RootBox::ftyp, ReadFileType>("ftyp"_4cc, BoxId::Ftyp),
    Row<&RootBox::profile, ReadProfileBox, WriteProfileBox>("uuid"_4cc, BoxId::Profile).WithUuid(ProfileBox::kUuid),
    Row<&RootBox::moov, ReadMovieBox, WriteMovieBox>("moov"_4cc, BoxId::Moov),
    ActionRow("mdat"_4cc, BoxId::Mdat, ReadMediaDataBox),
    ActionRow("moof"_4cc, BoxId::Moof, ReadMovieFragmentBox).NeverWritten(),
};

// 'trak' has no row because MovieFallback takes it. 'udta' and 'uuid' have no writer because
// WriteMovieBox puts both after the tracks; a writer here would write them twice.
constexpr BoxDescriptor<Movie> kMovieChildren[] = {
    FieldsRow<&Movie::mvhd>("mvhd"_4cc, BoxId::Mvhd),
    Row<&Movie::iods, ReadInitialObjectDescriptor>("iods"_4cc, BoxId::Iods).NeverWritten(),
    ActionRow("cmov"_4cc, BoxId::Cmov, ReadCompressedMovieBox).NeverWritten(),
    Row<&Movie::mvex, ReadMovieExtendsBox>("mvex"_4cc, BoxId::Mvex).NeverWritten(),
    Row<&Movie::udta, ReadUserDataBox>("udta"_4cc, BoxId::Udta),
    Row<&Movie::userMetadata, ReadContainer<UserMetadata>>("uuid"_4cc, BoxId::UserMetadata)
        .WithUuid(UserMetadata::kUuid),
    Row<&Movie::meta, ReadMovieMetaBox>("meta"_4cc, BoxId::Meta).NeverWritten(),
};

constexpr BoxDescriptor<Track> kTrackChildren[] = {
    FieldsRow<&Track::tkhd>("tkhd"_4cc, BoxId::Tkhd),
    Row<&Track::tref, ReadTrackReferenceBox, WriteTrackReferenceBox>("tref"_4cc, BoxId::Tref),
    ContainerRow<&Track::edts>("edts"_4cc, BoxId::Edts),
    ContainerRow<&Track::mdia>("mdia"_4cc, BoxId::Mdia),
    ContainerRow<&Track::userMetadata>("uuid"_4cc, BoxId::UserMetadata).WithUuid(UserMetadata::kUuid),
};

constexpr BoxDescriptor<EditBox> kEditChildren[] = {
    Row<&EditBox::elst, ReadEditList, WriteEditList>("elst"_4cc, BoxId::Elst),
};

constexpr BoxDescriptor<MediaBox> kMediaChildren[] = {
    FieldsRow<&MediaBox::mdhd>("mdhd"_4cc, BoxId::Mdhd),
    Row<&MediaBox::hdlr, ReadHandlerBox, WriteHandlerBox>("hdlr"_4cc, BoxId::Hdlr),
    ContainerRow<&MediaBox::minf>("minf"_4cc, BoxId::Minf),
};

// 'stbl' has functions of its own, since its reading may end with the expansion and its writing
// adds boxes that its list leaves out.
constexpr BoxDescriptor<MediaInformation> kMediaInformationChildren[] = {
    FieldsRow<&MediaInformation::vmhd>("vmhd"_4cc, BoxId::Vmhd),
    FieldsRow<&MediaInformation::smhd>("smhd"_4cc, BoxId::Smhd),
    FieldsRow<&MediaInformation::hmhd>("hmhd"_4cc, BoxId::Hmhd),
    FieldsRow<&MediaInformation::nmhd>("nmhd"_4cc, BoxId::Nmhd),
    ContainerRow<&MediaInformation::dinf>("dinf"_4cc, BoxId::Dinf),
    Row<&MediaInformation::stbl, ReadSampleTableBox, WriteSampleTableBox>("stbl"_4cc, BoxId::Stbl),
};

constexpr BoxDescriptor<DataInformation> kDataInformationChildren[] = {
    Row<&DataInformation::dref, ReadDataReferenceBox, WriteDataReferenceBox>("dref"_4cc, BoxId::Dref),
};

// 'stz2' shares the slot of 'stsz' and 'co64' that of 'stco', so other code sees one form of each
// table. Sizes read from 'stz2' go out as 'stsz'. The rows without a writer for offsets and sync
// samples leave these to WriteSampleTableBox.
constexpr BoxDescriptor<SampleTable> kSampleTableChildren[] = {
    Row<&SampleTable::stsd, ReadSampleDescription, WriteSampleDescription>("stsd"_4cc, BoxId::Stsd),
    Row<&SampleTable::stts, ReadTable<SampleTimeTable, ReadStts>, WriteStts>("stts"_4cc, BoxId::Stts),
    Row<&SampleTable::ctts, ReadTable<CompositionOffsetTable, ReadCtts>, WriteCtts>("ctts"_4cc, BoxId::Ctts),
    Row<&SampleTable::stsc, ReadTable<SampleToChunkTable, ReadStsc>, WriteStsc>("stsc"_4cc, BoxId::Stsc),
    Row<&SampleTable::stsz, ReadTable<SampleSizeTable, ReadStsz>, WriteStsz>("stsz"_4cc, BoxId::Stsz),
    Row<&SampleTable::stsz, ReadStz2>("stz2"_4cc, BoxId::Stz2),
    Row<&SampleTable::stco, ReadTable<ChunkOffsetTable, ReadStco>>("stco"_4cc, BoxId::Stco),
    Row<&SampleTable::stco, ReadCo64>("co64"_4cc, BoxId::Co64),
    Row<&SampleTable::stss, ReadTable<SyncSampleTable, ReadStss>>("stss"_4cc, BoxId::Stss),
};

constexpr BoxDescriptor<UserMetadata> kUserMetadataChildren[] = {
    Row<&UserMetadata::mtdf, ReadMtdfBox, WriteUserMetadataList>("MTDF"_4cc, BoxId::Mtdf),
    Row<&UserMetadata::mtdt, ReadMtdtBox, WriteUserMetadataList>("MTDT"_4cc, BoxId::Mtdt),
};

}  // namespace

// clang-format off
template <> BoxList<RootBox> ChildrenOf() { return kFileChildren; }
template <> BoxList<Movie> ChildrenOf() { return kMovieChildren; }
template <> BoxList<Track> ChildrenOf() { return kTrackChildren; }
template <> BoxList<EditBox> ChildrenOf() { return kEditChildren; }
template <> BoxList<MediaBox> ChildrenOf() { return kMediaChildren; }
template <> BoxList<MediaInformation> ChildrenOf() { return kMediaInformationChildren; }
template <> BoxList<DataInformation> ChildrenOf() { return kDataInformationChildren; }
template <> BoxList<SampleTable> ChildrenOf() { return kSampleTableChildren; }
template <> BoxList<UserMetadata> ChildrenOf() { return kUserMetadataChildren; }
// clang-format on

Status ReadBoxFile(ContainerFile& file) {
    // The whole file is treated as the body of one box as large as the file, so the walk used for
    // nested boxes serves the top level too.
    return BoxReadChildren(file, {.size = file.io.FileSize()}, file.root, kFileChildren, FileFallback);
}

}  // namespace KvMetaData::Mp4
