// Describes a movie of the container library and gives each of its tracks a stream.
#pragma once

#include "lib/Description.h"
#include "mp4container/Container.h"

namespace KvMetaData {

/// From seconds since 1904-01-01.
FILETIME Mp4TimeToFileTime(uint64_t seconds);
/// MP4CreationTime and MP4ModificationTime.
void SetMp4MovieTimes(const Properties& file, const Mp4::MovieInfo& movie);

class MovieDescriber {
public:
    MovieDescriber(Mp4::ContainerFile& container, const Mp4::MovieInfo& movie, const Description& file);

    /// The file's duration and bit rate.
    void DescribeLength(int64_t fileSize) const;
    /// By kind, whatever the order in the file: video, audio, slide shows, interleaved DV, then the subtitles.
    HRESULT DescribeTracks();
    /// Makes the MIME type and the UPnP class say what the tracks turned out to be, and names the digital profile.
    void Classify() const;

private:
    void DescribeVideo(const Mp4::TrackInfo& track);
    void DescribeDvVideo(const Mp4::TrackInfo& track);
    void DescribeAudio(const Mp4::TrackInfo& track);
    void DescribePictures(const Mp4::TrackInfo& track, std::u16string_view type) const;
    void DescribeSubtitles() const;
    Properties AddTimedStream(const Mp4::TrackInfo& track, std::u16string_view type) const;
    void SetDuration(const Properties& target) const;
    bool IsStillImageTrack(const Mp4::TrackInfo& track) const;

    Mp4::ContainerFile& m_container;
    Mp4::MovieInfo m_movie;
    const Description& m_file;
    double m_seconds;
    uint32_t m_videoCount = 0;
    uint32_t m_audioCount = 0;
};

}  // namespace KvMetaData
