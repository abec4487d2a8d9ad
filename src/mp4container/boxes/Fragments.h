// Movie fragments, which are folded into the tracks' ordinary sample tables. They are never written.
#pragma once

#include <map>

#include "mp4container/boxes/Fields.h"

namespace KvMetaData::Mp4 {

struct RootBox;

struct SampleDefaults {
    uint32_t descriptionIndex = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

struct TrackExtendsRecord {
    VersionAndFlags full;
    uint32_t trackId = 0;
    SampleDefaults defaults;
};

struct MovieExtends {
    std::map<uint32_t, TrackExtendsRecord> tracks;  // the first record of each track id
    uint64_t sampleCount = 0;                       // of the tracks that fragments have added to
};

const TrackExtendsRecord* FindTrackExtends(const RootBox& root, uint32_t trackId);

Status ReadMovieExtendsBox(ContainerFile& file, const BoxHeader& header, MovieExtends& box);
Status ReadMovieFragmentBox(ContainerFile& file, const BoxHeader& header, RootBox& root);

}  // namespace KvMetaData::Mp4
