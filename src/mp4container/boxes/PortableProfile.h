// The two 'uuid' boxes of files for portable players: the profile box, which sums up the file and its tracks, and
// the user metadata of the movie and of each track.
#pragma once

#include "mp4container/boxes/Headers.h"

namespace KvMetaData::Mp4 {

/// What an audio and a video row have in common.
struct TrackProfile {
    static constexpr uint32_t kRatesFilledIn = 2;

    VersionAndFlags full;
    uint32_t trackId = 0;
    FourCC codec = 0;
    uint32_t codecValue = 0;
    uint32_t attributes = 0;
    uint32_t avgKbps = 0;
    uint32_t maxKbps = 0;

    static void Layout(auto& io, auto& row) {
        io(row.full, row.trackId, row.codec, row.codecValue, row.attributes, row.avgKbps, row.maxKbps);
    }
};

struct AudioProfile : TrackProfile {
    uint32_t samplingRate = 0;
    uint32_t channels = 0;

    static void Layout(auto& io, auto& row) {
        TrackProfile::Layout(io, row);
        io(row.samplingRate, row.channels);
    }
};

struct VideoProfile : TrackProfile {
    uint32_t avgFrameRate = 0;  // 16.16, like the largest
    uint32_t maxFrameRate = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t pixelWidth = 0;
    uint16_t pixelHeight = 0;

    static void Layout(auto& io, auto& row) {
        TrackProfile::Layout(io, row);
        io(row.avgFrameRate, row.maxFrameRate, row.width, row.height, row.pixelWidth, row.pixelHeight);
    }
};

struct ProfileBox {
    static constexpr Uuid kUuid = {'P',  'R',  'O',  'F',  0x21, 0xD2, 0x4F, 0xCE,
                                   0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

    struct FileProfile {
        VersionAndFlags full;
        std::array<uint32_t, 2> values{};

        static void Layout(auto& io, auto& row) { io(row.full, row.values); }
    };

    VersionAndFlags full;
    FileProfile file;
    std::vector<AudioProfile> audio;
    std::vector<VideoProfile> video;
};

/// An entry of 'MTDF', whose data is a short text with its terminator, or of 'MTDT'.
struct UserMetadataEntry {
    uint32_t type = 0;
    bool flag = false;
    PackedLanguage language;
    uint16_t encoding = 0;
    ByteVector data;
};

struct UserMetadataList {
    std::vector<UserMetadataEntry> entries;
};

struct UserMetadata {
    static constexpr Uuid kUuid = {'U',  'S',  'M',  'T',  0x21, 0xD2, 0x4F, 0xCE,
                                   0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

    Slot<UserMetadataList> mtdf;
    Slot<UserMetadataList> mtdt;
};

Status ReadProfileBox(ContainerFile& file, const BoxHeader& header, ProfileBox& box);
Status WriteProfileBox(BoxWriter& out, const ProfileBox& box);
Status ReadMtdfBox(BoxReader& in, UserMetadataList& list);
Status ReadMtdtBox(BoxReader& in, UserMetadataList& list);
/// Of both 'MTDF' and 'MTDT'.
Status WriteUserMetadataList(BoxWriter& out, const UserMetadataList& list);

}  // namespace KvMetaData::Mp4
