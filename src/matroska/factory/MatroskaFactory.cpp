// Describes Matroska and WebM files, and writes the tags of Matroska files by path.

#include <cmath>

#include "base/Numbers.h"
#include "foundation/Uri.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"
#include "matroska/Factories.h"
#include "matroska/factory/Adapters.h"
#include "matroska/factory/FrameStatistics.h"
#include "matroska/factory/ParameterSets.h"
#include "matroska/factory/TagMap.h"
#include "matroska/factory/TrackDescription.h"
#include "platform/SystemError.h"

namespace KvMetaData::Matroska {
namespace {

constexpr char16_t kAudioMimeType[] = u"audio/x-matroska";

constexpr FactoryRules kRules{.capabilities = kCanExtract | kCanWriteToUri,
                              .mimeTypes = {u"video/x-matroska", kAudioMimeType},
                              .extract = {.checks = {Check::NoStreams, Check::MimeType}}};

// Rounds halves up, so 2.5 gives 3 and -2.5 gives -2. The result is empty when Truncate has no
// int32_t for it.
std::optional<int32_t> Rounded(double value) {
    return Truncate<int32_t>(std::floor(value + 0.5));
}

/// Publishes an open file. Of the sources for a stream's rates, the frames outrank the tags, and those the TrackEntry.
class Describer {
public:
    Describer(CMatroskaParser& parser, const Description& file) : m_parser(parser), m_file(file) {}

    // Has to run before the tracks are described, since it sets the duration that their streams
    // fall back on.
    void DescribeSegment() {
        const MkvSegment& segment = m_parser.Segment();
        m_file.Set(Property::ContainerFormat, u"MATROSKA");
        // The stated duration is in ticks: 5000 ticks of 1,000,000 ns are 5 seconds.
        m_seconds = double(segment.info.NanosecondsPerTick()) / 1e9 * EbmlGetDouble(segment.info.duration);
        SetRoundedDuration(m_file, m_seconds);
        // Without a duration the division below has no meaning, and a segment of unknown size has
        // no byte count to divide.
        if (m_seconds == 0 || EbmlIsUnknownSize(segment)) return;
        const auto bitRate = Rounded(double(m_parser.Header().dataSize + segment.dataSize) * 8 / m_seconds);
        // An empty optional compares as less than 0, so this one test also covers a rate that did
        // not fit.
        if (bitRate > 0) m_file.Set(Property::BitRate, *bitRate);
    }

    /// Only a measure over all clusters replaces the durations that the file states.
    bool MeasureFrames(bool thorough) {
        // The result stays in the describer for DescribeTiming, which falls back on tags and the
        // TrackEntry when no scan was made.
        m_statistics = ScanMatroskaFrameStatistics(m_parser, thorough);
        if (!m_statistics) return false;
        m_measuredWhole = thorough;
        if (thorough && m_statistics->largestDuration > 0) {
            m_seconds = m_statistics->largestDuration;
            SetRoundedDuration(m_file, m_seconds);
        }
        return true;
    }

    // Streams are added by kind: video, then audio, then subtitles, whatever their order in the
    // file. A false result can leave streams already added, and the caller turns it into a
    // failure.
    bool DescribeTracks() {
        const std::vector<MkvTrackEntry>& tracks = m_parser.Tracks();
        // One reader serves all video tracks, so that what it remembers of the first frames is
        // shared between them.
        ParameterSetReader parameterSets(m_parser);
        for (const MkvTrackEntry& track : tracks) {
            if (track.Type() != MkvTrackType::Video || IsMultiLayerHevcTrack(track)) continue;
            const Properties stream = m_file.AddStream();
            if (!parameterSets.Describe(stream, track)) return false;
            // Called after the parameter sets, so a frame rate from the TrackEntry replaces the
            // one from the SPS.
            DescribeMatroskaVideoTrack(stream, track);
            DescribeTiming(stream, track, RateTags::BitRateAndFrameRate);
        }
        // This has to stand between the loops: at this point a count of 0 means that no video
        // stream was described. A file whose only video is multi-layer HEVC therefore counts as
        // audio too.
        if (m_file.StreamCount() == 0) {
            m_file.Set(Property::MimeType, kAudioMimeType);
            m_file.Set(Property::UPnPMediaClass, u"object.item.audioItem.musicTrack");
        }
        for (const MkvTrackEntry& track : tracks) {
            if (track.Type() != MkvTrackType::Audio) continue;
            const Properties stream = m_file.AddStream();
            DescribeMatroskaAudioTrack(stream, track);
            DescribeTiming(stream, track, RateTags::BitRate);
        }
        for (const MkvTrackEntry& track : tracks) {
            if (track.Type() == MkvTrackType::Subtitle) DescribeMatroskaSubtitleTrack(m_file.AddStream(), track);
        }
        return true;
    }

private:
    // Sources are applied from the lowest rank to the highest, each replacing what the one before
    // it set. A missing or zero value leaves the earlier one in place.
    void DescribeTiming(const Properties& stream, const MkvTrackEntry& track, RateTags rates) const {
        SetRoundedDuration(stream, m_seconds);
        ApplyMatroskaTrackRateTags(stream, m_parser.Segment().tags, uint32_t(track.trackUid.value), rates);
        if (!m_statistics) return;

        // The index comes from the address, so `track` has to be a reference into the parser's
        // Tracks() and not a copy.
        const MatroskaTrackStatistics& measured = m_statistics->tracks[size_t(&track - m_parser.Tracks().data())];
        if (measured.bitRate > 0) stream.Set(Property::BitRate, measured.bitRate);
        // Audio asks for the bit rate alone, so its count of frames per second is not published as
        // a frame rate.
        if (measured.frameRate > 0 && rates != RateTags::BitRate) stream.Set(Property::FrameRate, measured.frameRate);
        // A sampled scan sees just the start of a longer file, so its duration would be too short.
        // Its rates are still usable as averages.
        if (measured.duration > 0 && m_measuredWhole) SetRoundedDuration(stream, measured.duration);
    }

    CMatroskaParser& m_parser;
    const Description& m_file;
    double m_seconds = 0;
    // Stays empty in fast extraction, where the frames are not scanned.
    std::optional<MatroskaFrameStatistics> m_statistics;
    bool m_measuredWhole = false;
};

class CMetaDataFactoryMatroska final : public CFormatFactory {
public:
    CMetaDataFactoryMatroska() : CFormatFactory(kRules) {}

private:
    // Opens the segment, describes it, measures the frames unless extraction is fast, then
    // describes the tracks and reads the tags. A failure in the tracks outranks the result of the
    // tags.
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        CMatroskaStream input(stream);
        CMatroskaParser parser;
        if (!parser.MatroskaOpen(input)) return E_FAIL;

        Describer describer(parser, file);
        describer.DescribeSegment();
        // A file without tracks is valid and skips the scan, which would fail if there were no
        // cluster either.
        const bool described =
            parser.Tracks().empty() ||
            ((IsFastExtraction() || describer.MeasureFrames(IsThoroughExtraction())) && describer.DescribeTracks());
        // Also when the tracks fail, since the next write removes every tag that the host was not given.
        const HRESULT tags = ReadMatroskaTags(file, parser.Segment().tags);
        return described ? tags : E_FAIL;
    }

    // Edits go from the source into the editor, from there through Commit into the file object,
    // and Apply completes them. Once Commit has been tried, each failure calls Undo before it
    // returns.
    HRESULT WriteFile(const char16_t* uri, const Description& source) const override {
        const auto path = LocalPathOfUri(uri);
        if (!path) return E_FAIL;
        CMatroskaFile file;
        if (const HRESULT opened = file.Open(*path); FAILED(opened)) return opened;
        CMatroskaTagEditor editor;
        if (!editor.Load(file)) {
            // The editor changes Matroska files alone; the tags of WebM files are only read.
            if (EbmlValueOr(editor.Header().docType, std::string_view()) == "webm")
                return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            return FailureOf(file, editor.IsDamaged() ? HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT) : E_FAIL);
        }
        bool unreadable = false;
        // Checked before the update, because UpdateMatroskaTags removes the tags of properties
        // that the source lacks and could not tell "deleted by the host" from "never shown to it".
        if (WouldLoseUnreadTags(editor, file, source, &unreadable)) {
            return FailureOf(file, unreadable ? HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT) : E_FAIL);
        }

        // The update is given the editor and not the file, so a failure here returns without Undo.
        const HRESULT result = UpdateMatroskaTags(editor, source);
        if (FAILED(result)) return result;
        if (editor.Commit()) {
            const HRESULT applied = file.Apply();
            // Tested before the general success case, which would turn this code into S_OK or
            // S_FALSE and hide it from the caller.
            if (applied == KV_S_KEPT_OLD_COPY) return applied;
            // S_FALSE tells the caller that the tags already said what the source does.
            if (SUCCEEDED(applied)) return editor.HasChanges() ? S_OK : S_FALSE;
            file.Undo();
            return applied;
        }
        file.Undo();
        if (editor.IsDamaged()) return FailureOf(file, HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
        // The order of reasons is the file's own failure, then damage, then lack of room, and
        // E_FAIL when none of them applies.
        return FailureOf(file, editor.LacksRoom() ? HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) : E_FAIL);
    }

    /// Why the file refused, where it said; else `otherwise`.
    static HRESULT FailureOf(const CMatroskaFile& file, HRESULT otherwise) {
        return FAILED(file.FirstFailure()) ? file.FirstFailure() : otherwise;
    }
};

}  // namespace
}  // namespace KvMetaData::Matroska

namespace KvMetaData {

IMetaDataFactory* CreateMetaDataFactoryMatroska(IMetaDataHandler* handler) {
    return CreateFactory<Matroska::CMetaDataFactoryMatroska>(handler);
}

}  // namespace KvMetaData
