// The tree of typed objects that every opened file becomes, and the way to a box by its id.
#pragma once

#include "mp4container/BoxId.h"
#include "mp4container/boxes/Fragments.h"
#include "mp4container/boxes/Headers.h"
#include "mp4container/boxes/PortableProfile.h"
#include "mp4container/boxes/SampleEntry.h"
#include "mp4container/boxes/SampleTables.h"
#include "mp4container/boxes/UserData.h"

namespace KvMetaData::Mp4 {

struct SampleTable {
    Slot<SampleDescription> stsd;
    Slot<SampleTimeTable> stts;
    Slot<CompositionOffsetTable> ctts;
    Slot<SampleToChunkTable> stsc;
    Slot<SampleSizeTable> stsz;
    Slot<ChunkOffsetTable> stco;
    Slot<SyncSampleTable> stss;

    /// Whether the four tables that locate and time a sample are there.
    bool IsComplete() const { return stts && stsc && stsz && stco; }
};

struct DataInformation {
    Slot<DataReference> dref;
};

struct MediaInformation {
    Slot<VideoMediaHeader> vmhd;
    Slot<SoundMediaHeader> smhd;
    Slot<HintMediaHeader> hmhd;
    Slot<NullMediaHeader> nmhd;
    Slot<DataInformation> dinf;
    Slot<SampleTable> stbl;
};

struct MediaBox {
    Slot<MediaHeader> mdhd;
    Slot<HandlerBox> hdlr;
    Slot<MediaInformation> minf;
};

struct EditBox {
    Slot<EditList> elst;
};

/// Where the next sample to read lies in each table.
struct TrackCursor {
    uint32_t nextSample = 0;  // 0 when none is left
    SampleToChunkTable::Position place;
    uint64_t offset = 0;
    uint64_t decodeTime = 0;
    RunPosition time;
    RunPosition composition;
    size_t syncIndex = 0;
};

/// What the writer knows of the samples that a track was given since the open.
struct TrackWriteState {
    bool isPcm = false;
    bool wasEmpty = false;
    uint64_t firstDecodeTime = 0;
    uint64_t lastDecodeTime = 0;
    int64_t smallestComposition = 0;
    int64_t secondLargestComposition = 0;
    int64_t largestComposition = 0;
    uint32_t durationOfLargest = 0;
};

struct Track {
    Slot<TrackHeader> tkhd;
    Slot<TrackReference> tref;
    Slot<EditBox> edts;
    Slot<MediaBox> mdia;
    Slot<UserMetadata> userMetadata;

    bool hasFragments = false;
    Slot<TrackCursor> cursor;          // in the read mode
    Slot<TrackWriteState> writeState;  // from the first sample written
};

struct Movie {
    Slot<MovieHeader> mvhd;
    Slot<InitialObjectDescriptor> iods;
    std::vector<std::unique_ptr<Track>> tracks;
    Slot<MovieExtends> mvex;
    Slot<UserMetadata> userMetadata;
    Slot<UserData> udta;
    Slot<MetaBox> meta;
};

struct RootBox {
    Slot<FileTypeBox> ftyp;
    Slot<ProfileBox> profile;
    Slot<Movie> moov;
};

/// The child of a parent that may itself be missing.
template <class Parent, class T>
T* Below(const Parent* parent, Slot<T> Parent::*slot) {
    return parent ? (parent->*slot).get() : nullptr;
}

// clang-format off
/// The object of a box, or null. An id that names no box of the movie does not compile.
template <BoxId kId>
auto* MovieGetBox(const RootBox& root) {
    [[maybe_unused]] const Movie* movie = root.moov.get();
    if constexpr (kId == BoxId::Ftyp)              return root.ftyp.get();
    else if constexpr (kId == BoxId::Profile)      return root.profile.get();
    else if constexpr (kId == BoxId::Moov)         return root.moov.get();
    else if constexpr (kId == BoxId::Iods)         return Below(movie, &Movie::iods);
    else if constexpr (kId == BoxId::Mvhd)         return Below(movie, &Movie::mvhd);
    else if constexpr (kId == BoxId::Mvex)         return Below(movie, &Movie::mvex);
    else if constexpr (kId == BoxId::Udta)         return Below(movie, &Movie::udta);
    else if constexpr (kId == BoxId::UserMetadata) return Below(movie, &Movie::userMetadata);
    else if constexpr (kId == BoxId::Mtdf)         return Below(Below(movie, &Movie::userMetadata), &UserMetadata::mtdf);
    else if constexpr (kId == BoxId::Mtdt)         return Below(Below(movie, &Movie::userMetadata), &UserMetadata::mtdt);
    else if constexpr (kId == BoxId::Vxrm)         return Below(Below(movie, &Movie::udta), &UserData::vxrm);
}

/// The same for a track. 'stz2' goes by the id of 'stsz' and 'co64' by that of 'stco'.
template <BoxId kId>
auto* TrackGetBox(const Track& track) {
    [[maybe_unused]] MediaInformation* minf = Below(track.mdia.get(), &MediaBox::minf);
    [[maybe_unused]] SampleTable* stbl = Below(minf, &MediaInformation::stbl);
    if constexpr (kId == BoxId::Tkhd)              return track.tkhd.get();
    else if constexpr (kId == BoxId::Tref)         return track.tref.get();
    else if constexpr (kId == BoxId::Edts)         return track.edts.get();
    else if constexpr (kId == BoxId::Mdia)         return track.mdia.get();
    else if constexpr (kId == BoxId::UserMetadata) return track.userMetadata.get();
    else if constexpr (kId == BoxId::Mtdf)         return Below(track.userMetadata.get(), &UserMetadata::mtdf);
    else if constexpr (kId == BoxId::Mtdt)         return Below(track.userMetadata.get(), &UserMetadata::mtdt);
    else if constexpr (kId == BoxId::Elst)         return Below(track.edts.get(), &EditBox::elst);
    else if constexpr (kId == BoxId::Mdhd)         return Below(track.mdia.get(), &MediaBox::mdhd);
    else if constexpr (kId == BoxId::Hdlr)         return Below(track.mdia.get(), &MediaBox::hdlr);
    else if constexpr (kId == BoxId::Minf)         return minf;
    else if constexpr (kId == BoxId::Vmhd)         return Below(minf, &MediaInformation::vmhd);
    else if constexpr (kId == BoxId::Smhd)         return Below(minf, &MediaInformation::smhd);
    else if constexpr (kId == BoxId::Hmhd)         return Below(minf, &MediaInformation::hmhd);
    else if constexpr (kId == BoxId::Nmhd)         return Below(minf, &MediaInformation::nmhd);
    else if constexpr (kId == BoxId::Dinf)         return Below(minf, &MediaInformation::dinf);
    else if constexpr (kId == BoxId::Dref)         return Below(Below(minf, &MediaInformation::dinf), &DataInformation::dref);
    else if constexpr (kId == BoxId::Stbl)         return stbl;
    else if constexpr (kId == BoxId::Stsd)         return Below(stbl, &SampleTable::stsd);
    else if constexpr (kId == BoxId::Stts)         return Below(stbl, &SampleTable::stts);
    else if constexpr (kId == BoxId::Ctts)         return Below(stbl, &SampleTable::ctts);
    else if constexpr (kId == BoxId::Stsc)         return Below(stbl, &SampleTable::stsc);
    else if constexpr (kId == BoxId::Stsz)         return Below(stbl, &SampleTable::stsz);
    else if constexpr (kId == BoxId::Stco)         return Below(stbl, &SampleTable::stco);
    else if constexpr (kId == BoxId::Stss)         return Below(stbl, &SampleTable::stss);
}
// clang-format on

/// Reads a whole file of boxes into the file's root.
Status ReadBoxFile(ContainerFile& file);

}  // namespace KvMetaData::Mp4
