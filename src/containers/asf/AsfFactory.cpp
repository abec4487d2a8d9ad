// Describes WMA, WMV, plain ASF and DVR-MS files, and writes their attributes by path.

#include "containers/asf/AsfFactory.h"

#include "base/Ascii.h"
#include "base/Table.h"
#include "containers/Factories.h"
#include "containers/asf/AttributeAccess.h"
#include "containers/asf/AttributeTable.h"
#include "containers/asf/Pictures.h"
#include "containers/asf/Streams.h"
#include "containers/asf/WmvCoreLibrary.h"
#include "foundation/ComException.h"
#include "foundation/Uri.h"
#include "lib/BitRate.h"
#include "lib/FormatFactory.h"
#include "mp4tags/MovieDescription.h"
#include "mp4tags/StreamIo.h"
#include "mp4tags/TrackFormat.h"

namespace KvMetaData::Asf {
namespace {

constexpr char16_t kWma[] = u"audio/x-ms-wma";
constexpr char16_t kWmv[] = u"video/x-ms-wmv";
constexpr char16_t kDvr[] = u"video/x-ms-dvr";

// WritesFile checks against these MIME types too, so adding one here also makes its files
// writable.
constexpr FactoryRules kRules{.capabilities = kCanExtract | kCanWriteToUri,
                              .mimeTypes = {kWma, kWmv, u"video/x-ms-asf", kDvr},
                              .match = MimeMatch::IgnoreCase,
                              .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}}};

/// One extraction. The runtime's reader gives tags and streams; when it cannot open the stream, the runtime's editor
/// may still give the tags, and the container library the streams.
class Describer {
public:
    Describer(const CWmvCoreLibrary& library, CStream& stream, const Description& file, bool ignoreCoverArt)
        : m_library(library), m_stream(stream), m_file(file), m_ignoreCoverArt(ignoreCoverArt) {
        // A failed query leaves an empty name, which turns off the steps that work by file name:
        // retyping by extension, the editor and the protection test.
        if (FAILED(StatusOf(*stream.Get(), m_status))) m_status = {};
    }

    // Once the reader has opened the stream, its result is final, even when reading the streams
    // fails. The other route runs only if the reader cannot be created or opened.
    HRESULT Describe(Effort effort) {
        // This comes before any attributes are read, because SetContainerFormat chooses between
        // DVR_MS and ASF by the MIME type.
        if (m_status.name.ends_with(u".dvr-ms") && !HasType(kDvr)) RetypeAsMovie(kDvr);

        std::unique_ptr<SyncReader> reader;
        HRESULT result = m_library.CreateSyncReader(reader);
        if (SUCCEEDED(result)) result = reader->OpenStream(*m_stream.Get());
        if (SUCCEEDED(result)) return ReadAsfWithSyncReader(*reader, effort);

        // Without a name the reader's failure stays in the result, for ReadWithContainerLibrary to
        // return if it finds nothing better.
        if (!m_status.name.empty()) result = ReadWithEditor();
        CompleteBitRate();
        return ReadWithContainerLibrary(result);
    }

private:
    HRESULT ReadAsfWithSyncReader(const SyncReader& reader, Effort effort) {
        // The attributes come first because they yield m_duration, which both stream passes take.
        ReadAttributes(reader.Attributes());
        StreamFindings findings;
        // The result is kept rather than returned at once, so that the protection, bit rate and
        // video type below are still settled when a stream pass fails.
        const HRESULT result = CatchAsResult([&] {
            ReadAsfVideoStreams(reader, m_file, m_duration, effort, findings);
            ReadAsfAudioStreams(reader, m_file, m_duration, findings);
            return S_OK;
        });
        // Must come before the comparison with IsProtected: a marker in a file that the reader
        // calls unprotected makes the two differ, and so leads to the test by name.
        if (findings.hasPlayReadyMarker) {
            m_file.Set(Property::ProtectedContent, true);
            m_file.Set(Property::ProtectionScheme, u"PlayReady");
        }
        CompleteBitRate();
        if (findings.videoCount > 0) NoteVideo();
        // The test would read the header again, only to say what the reader knows.
        if (m_file.Get(Property::ProtectedContent) != reader.IsProtected()) TestProtection();
        return result;
    }

    // The editor outlives this call in m_editor, since DescribeVideoTrack later reads pixel aspect
    // ratios from its attributes.
    HRESULT ReadWithEditor() {
        HRESULT result = m_library.CreateMetadataEditor(m_editor);
        if (SUCCEEDED(result)) result = m_editor->OpenEx(m_status.name, FileAccess::Read);
        if (SUCCEEDED(result)) ReadAttributes(m_editor->Attributes());
        return result;
    }

    /// Without tracks, the result is that of the attempt before.
    HRESULT ReadWithContainerLibrary(HRESULT result) {
        const ContainerFileHolder container(m_stream.Get(), {Mp4::ContainerMode::ReadHeaders});
        if (!container.Get()) {
            // The container library could not open the stream either, so the detected MIME type is
            // withdrawn.
            m_file.Set(Property::MimeType, u"");
            return result;
        }
        // A success here can only be the editor's, and then ReadAttributes has already set the
        // format.
        if (FAILED(result)) SetContainerFormat();
        TestProtection();
        Mp4::MovieInfo movie;
        if (Failed(ContainerGetMovieInfo(*container.Get(), movie)) || movie.kind != Mp4::ContainerFileKind::Asf) {
            return E_FAIL;
        }
        SetMp4MovieTimes(m_file, movie);
        for (const Mp4::TrackInfo& track : ContainerGetTracks(*container.Get(), Mp4::HandlerType::Video)) {
            // Each track replaces the result, so the editor's failure no longer counts once a
            // track is described, and the last track decides what is returned.
            result = CatchAsResult([&] { return DescribeVideoTrack(track); });
            NoteVideo();
        }
        for (const Mp4::TrackInfo& track : ContainerGetTracks(*container.Get(), Mp4::HandlerType::Sound)) {
            result = CatchAsResult([&] { return DescribeAudioTrack(track); });
        }
        return result;
    }

    HRESULT DescribeVideoTrack(const Mp4::TrackInfo& track) const {
        const Properties stream = AddTrack(track, u"VIDEO");
        if (track.width > 0 && track.height > 0) {
            const auto pixelAspectRatio =
                m_editor ? ReadPixelAspectRatioAttributes(m_editor->Attributes(), kWholeFile) : std::nullopt;
            stream.SetResolution(track.width, track.height);
            // Stretches the width by the pixel shape, with square pixels as the default: 720 x 576
            // at 1.0667 gives about 1.333.
            stream.Set(Property::AspectRatio, track.width * pixelAspectRatio.value_or(1) / track.height);
        }
        if (track.timeScale != 0 && track.sampleCount != 0 && track.duration != 0) {
            // Duration divided by time scale is seconds, so 300 samples over 10000 units at 1000 a
            // second give 30. The leading cast keeps the product out of integer arithmetic.
            stream.Set(Property::FrameRate, double(track.sampleCount) * track.timeScale / double(track.duration));
        }
        return S_OK;
    }

    HRESULT DescribeAudioTrack(const Mp4::TrackInfo& track) const {
        const Properties stream = AddTrack(track, u"AUDIO");
        if (track.channels != 0) stream.Set(Property::NumberOfChannels, track.channels);
        if (track.samplingRate != 0) stream.Set(Property::SamplingRate, track.samplingRate);
        return S_OK;
    }

    Properties AddTrack(const Mp4::TrackInfo& track, const char16_t* type) const {
        const Properties stream = m_file.AddStream();
        stream.Set(Property::StreamType, type);
        SetMp4TrackFormatProperties(stream, track, Mp4::ContainerFileKind::Asf);
        // This is the play time of the whole file, as ReadAttributes found it, not the track's own
        // duration.
        m_duration.StoreIfKnown(stream);
        return stream;
    }

    // Serves the reader and the editor alike. The duration is read back from the description, so
    // that line must follow ReadAsfAttributes, which fills it.
    void ReadAttributes(const HeaderInfo& view) {
        SetContainerFormat();
        ReadAsfAttributes(view, m_file, m_ignoreCoverArt, m_stream);
        m_duration = PlayTime::StoredIn(m_file);
    }

    // A bit rate that is already there is kept; otherwise it is worked out from the file size,
    // which needs the precise duration.
    void CompleteBitRate() const {
        if (m_file.Has(Property::BitRate) || !m_file.Has(Property::DurationPrecise)) return;
        ComputeBitRate(m_file, int64_t(m_status.size), m_file.Get(Property::DurationPrecise));
    }

    // Refines an earlier finding and never makes the first one: without a ProtectedContent value
    // nothing is tested. If the library has no answer, the value stays.
    void TestProtection() const {
        if (!m_file.Has(Property::ProtectedContent) || m_status.name.empty()) return;
        if (const auto isProtected = m_library.IsContentProtected(m_status.name)) {
            m_file.Set(Property::ProtectedContent, *isProtected);
        }
    }

    // Asks the description, not a saved copy, so the answer changes after RetypeAsMovie.
    bool HasType(const char16_t* mimeType) const { return EqualsNoCase(m_file.Get(Property::MimeType), mimeType); }
    void SetContainerFormat() const { m_file.Set(Property::ContainerFormat, HasType(kDvr) ? u"DVR_MS" : u"ASF"); }

    /// Detection takes every ASF file for audio.
    void NoteVideo() const {
        // Other types, such as DVR, are left alone, and a second video stream changes nothing
        // more.
        if (HasType(kWma)) RetypeAsMovie(kWmv);
    }

    void RetypeAsMovie(const char16_t* mimeType) const {
        m_file.Set(Property::MimeType, mimeType);
        m_file.Set(Property::UPnPMediaClass, u"object.item.videoItem.movie");
    }

    // The three references are borrowed and must outlive the object, which lives for a single
    // Describe call.
    const CWmvCoreLibrary& m_library;
    CStream& m_stream;
    const Description& m_file;
    const bool m_ignoreCoverArt;
    StreamStatus m_status;
    PlayTime m_duration;
    // Stays null when the reader opened the stream or the file has no name.
    std::unique_ptr<MetadataEditor> m_editor;
};

// Keeps the library for its whole life but makes a new Describer for each extraction, so no
// duration, status or editor carries over to the next file.
class CMetaDataFactoryAsf final : public CFormatFactory {
public:
    explicit CMetaDataFactoryAsf(const Runtime* runtime) : CFormatFactory(kRules), m_library(runtime) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        // Thorough wins if both modes are on.
        const Effort effort = IsThoroughExtraction() ? Effort::Thorough
                              : IsFastExtraction()   ? Effort::Fast
                                                     : Effort::Normal;
        return Describer(m_library, stream, file, IsIgnoreCoverArtOn()).Describe(effort);
    }

    bool WritesFile(const Description& file) const override {
        return Contains(kRules.mimeTypes, file.Get(Property::MimeType));
    }

    HRESULT WriteFile(const char16_t* uri, const Description& source) const override {
        // The editor opens files by path, so a URI without a local path fails before anything is
        // opened.
        const auto path = LocalPathOfUri(uri);
        if (!path || !WritesFile(source)) return E_FAIL;

        std::unique_ptr<MetadataEditor> editor;
        HRESULT result = m_library.CreateMetadataEditor(editor);
        if (SUCCEEDED(result)) result = editor->OpenEx(*path, FileAccess::ReadWrite);
        if (SUCCEEDED(result)) result = WriteAsfAttributes(editor->Attributes(), source);
        if (SUCCEEDED(result) && !IsIgnoreCoverArtOn()) result = WriteAsfPictures(editor->Attributes(), source);
        // Flush runs only after the attributes and, unless cover art is ignored, the pictures were
        // written without failure; otherwise the first failure is returned.
        return FAILED(result) ? result : editor->Flush();
    }

    const CWmvCoreLibrary m_library;
};

}  // namespace

// Takes the runtime as a parameter, so a caller can supply another than the built-in one that
// CreateMetaDataFactoryAsf passes.
IMetaDataFactory* CreateAsfFactory(IMetaDataHandler* handler, const Runtime* runtime) {
    return CreateFactory<CMetaDataFactoryAsf>(handler, runtime);
}

}  // namespace KvMetaData::Asf

namespace KvMetaData {

IMetaDataFactory* CreateMetaDataFactoryAsf(IMetaDataHandler* handler) {
    return Asf::CreateAsfFactory(handler, &Asf::kBuiltInRuntime);
}

}  // namespace KvMetaData
