#include "Exercises.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "DiscTray.h"
#include "FailingAllocations.h"
#include "Input.h"
#include "KvMetaData/KvMetaData.h"
#include "audio/cd/CdTextBuilder.h"
#include "audio/cd/CdTextInfo.h"
#include "audio/cd/CdTextPack.h"
#include "audio/cd/DiscManager.h"
#include "base/ByteWriter.h"
#include "images/exif/ExifInfo.h"
#include "lib/Description.h"
#include "lib/Stream.h"
#include "platform/MemoryStream.h"
#include "platform/Time.h"
#include "streams/analysers/Analyser.h"
#include "streams/mpeg/DvdTitleSet.h"

namespace KvMetaData::Fuzz {
namespace {

using namespace std::string_view_literals;

// By bit of `Input::options`.
constexpr const char16_t* kOptions[] = {
    Option::ThoroughExtraction, Option::FastExtraction,
    Option::FromExtension,      Option::DisableID3v2UnsyncOnExtract,
    Option::IgnoreCoverArt,     Option::DisableID3v2UnsyncOnWrite,
    Option::WriteVXCoverArt,    Option::CreateXMPSideCar,
};

void Require(bool condition, const char* complaint) {
    if (!condition) throw std::logic_error(complaint);
}

/// Puts the input into the drive of the stand-in disc manager, for a track file that a fuzzer holds in memory: each
/// input replaces the disc of the one before, so that no input reads a disc that another left behind.
void InsertDisc(const Input& input) {
    const Ref<Cd::IDiscManager> manager = Cd::GetDiscManager();
    void* tray = nullptr;
    if (!manager || FAILED(manager->QueryInterface(IID_IFuzzDiscTray, &tray))) return;
    Ref<IFuzzDiscTray>::Adopt(static_cast<IFuzzDiscTray*>(tray))->Insert(input.file.data(), input.file.size());
}

/// The input in memory, named as a file in a folder that does not exist, or nameless.
class InputStream final : public CMemoryStream {
public:
    explicit InputStream(const Input& input)
        : CMemoryStream(ToVector(input.file)),
          m_name(input.named ? FileNameToText("/nonexistent/" + input.fileName) : std::u16string()) {
        InsertDisc(input);
    }

private:
    std::u16string_view Name() const override { return m_name; }

    std::u16string m_name;
};

/// The input as the only file of a new folder.
class DiskFile {
public:
    explicit DiskFile(const Input& input) : m_folder(std::filesystem::temp_directory_path() / "kvfuzz-XXXXXX") {
        Require(mkdtemp(m_folder.data()), "no temporary folder");
        m_path = m_folder + '/' + input.fileName;
        std::ofstream(m_path, std::ios::binary) << AsText(input.file);
    }
    ~DiskFile() { std::filesystem::remove_all(m_folder); }

    std::u16string Path() const { return FileNameToText(m_path); }

    Ref<IStream> Open() const {
        Ref<IStream> stream;
        Require(SUCCEEDED(OpenFileStream(Path(), FileAccess::Read, stream.Put())), "the file cannot be opened");
        return stream;
    }

    ByteVector Contents() const {
        ByteVector bytes(std::filesystem::file_size(m_path));
        Require(ReadExactAt(*Open(), 0, bytes), "the file cannot be read");
        return bytes;
    }

private:
    std::string m_folder;
    std::string m_path;
};

/// A handler with the input's options.
class Host {
public:
    explicit Host(const Input& input) : m_mimeType(FromUtf8(input.mimeType)) {
        const Properties options = Properties::Create();
        for (size_t bit = 0; bit < std::size(kOptions); ++bit) {
            if (input.options >> bit & 1) options.Set(StringProperty{kOptions[bit]}, Option::On);
        }
        Handler().SetOptions(&options.Container());
    }

    static IMetaDataHandler& Handler() {
        static const std::unique_ptr<IMetaDataHandler, decltype(&ReleaseMetaDataHandler2)> handler(
            GetMetaDataHandler2(), ReleaseMetaDataHandler2);
        return *handler;
    }

    Description Extract(IStream& stream) const { return ExtractAs(m_mimeType, stream); }

    /// The type is preset, because a mangled file may well look like another format once its bytes have moved.
    static void RequireSameMedia(const Description& before, IStream& written) {
        const Description after = ExtractAs(before.Get(Property::MimeType), written);
        Require(after.StreamCount() >= before.StreamCount(), "the write lost a stream");
    }

    /// Into values made beforehand, so that nothing but the library's own work takes memory.
    HRESULT ExtractInto(const Description& file, IStream& stream) const {
        return Handler().Extract(nullptr, &stream, &file.MetaData());
    }

    Description Blank() const { return Blank(m_mimeType); }

private:
    static Description Blank(const std::u16string& mimeType) {
        const Description file = Description::Create();
        if (!mimeType.empty()) file.Set(Property::MimeType, mimeType);
        return file;
    }

    static Description ExtractAs(const std::u16string& mimeType, IStream& stream) {
        const Description file = Blank(mimeType);
        Require(SUCCEEDED(Handler().Extract(nullptr, &stream, &file.MetaData())), "the extraction failed");
        return file;
    }

    std::u16string m_mimeType;
};

/// A write that succeeded must leave a file of the same media, and one that failed the bytes as they were.
void RequireSoundWrite(HRESULT result, const Description& values, IStream& written, Bytes contents, Bytes original) {
    if (result == S_OK) {
        Host::RequireSameMedia(values, written);
    } else {
        Require(Equal(contents, original), "a refused write changed the file");
    }
}

void RemoveTags(const Description& file) {
    CopyTags(&Properties::Create().Container(), &file.Container());
}

void SetShortValues(const Description& file) {
    file.Set(Property::Title, u"T\u00EFtle");
    file.Set(Property::Creator, u"A");
    file.Set(Property::Genre, u"Jazz");
    file.Set(Property::TrackNumber, 7);
    file.Set(Property::Rating, 60);
}

void SetLongValues(const Description& file) {
    constexpr size_t kBeyondUsualPadding = 5000;
    file.Set(Property::Comment, std::u16string(kBeyondUsualPadding, u'\u266B'));
    file.Set(Property::Album, std::u16string(300, u'a'));
}

void SetPictures(const Description& file) {
    const Bytes jpeg = AsBytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0\xFF\xD9"sv);
    file.Set(Property::CoverArtFrontCount, 1);
    file.Set(Property::CoverArtFrontMimeType[0], u"image/jpeg");
    file.Set(Property::CoverArtFrontImage[0], jpeg);
    file.Set(Property::Exif::ThumbnailFile, jpeg);
}

void SetChapters(const Description& file) {
    file.Set(Property::ChapterCount, 2);
    for (const uint32_t index : {0, 1}) {
        file.Set(Property::ChapterStart[index], index * 0.05);
        file.Set(Property::ChapterDescription[index], u"Chapter");
    }
}

/// What a photo manager sets: where and when the picture was taken.
void SetPlaceAndDate(const Description& file) {
    constexpr int64_t kTaken = 1577934245;  // 2020-01-02 03:04:05
    file.Set(Property::Exif::GPSLatitude, 48.1374);
    file.Set(Property::Exif::GPSLatitudeRef, u"N");
    file.Set(Property::Exif::GPSLongitude, 11.5755);
    file.Set(Property::Exif::GPSLongitudeRef, u"W");
    file.Set(Property::Exif::DateTimeOriginal, UnixTimeToFileTime(kTaken));
}

/// The bits of `edit` pick the changes. Without any, as for a plain file, a few values are set.
void Edit(const Description& file, uint8_t edit) {
    if (edit & 0x01) RemoveTags(file);
    if (!(edit & 0x02)) SetShortValues(file);
    if (edit & 0x04) SetLongValues(file);
    if (edit & 0x08) SetPictures(file);
    if (edit & 0x10) SetChapters(file);
    if (edit & 0x20) SetPlaceAndDate(file);
}

/// A drive's answer in packs, as the library reads it.
ByteVector Response(const Cd::CdTextPackList& packs) {
    ByteWriter out;
    out.U16Be(2 + packs.size() * Cd::kPackSize).Zeros(2);
    for (const Cd::CdTextPack& pack : packs) out.Put(Cd::EncodeCdTextPack(pack));
    return out.Take();
}

/// The same answer with every pack's CRC set right, so that the fuzzer's changes to texts get past the check.
ByteVector WithSoundCrcs(Bytes response) {
    constexpr size_t kHeaderSize = 4;
    ByteVector mended = ToVector(Slice(response, 0, kHeaderSize));
    for (Cd::CdTextPack pack : Cd::DecodeCdTextPacks(Slice(response, kHeaderSize))) {
        Cd::SetCdTextPackCrc(pack);
        Append(mended, Cd::EncodeCdTextPack(pack));
    }
    return mended;
}

/// Built into packs, which are read again as a drive would give them back.
void BuildAndReadAgain(const Cd::CAbstractCDTextInfo& info, bool useCache) {
    Cd::CdTextPackList packs;
    if (Cd::BuildCdTextPacks(packs, &info, useCache))
        Cd::CDTextInfo(Cd::kEnglish, 0, 0).ParseCdTextPacks(Response(packs));
}

void RequireNothingOutside(const Cd::CAbstractCDTextInfo& info) {
    for (const int index : {-1, info.GetTrackCount()}) {
        Require(!*info.GetTrackTitle(index) && !*info.GetTrackPerformer(index) && !*info.GetTrackExtraText(index) &&
                    info.GetTrackExtraValue(index) == 0,
                "a track beyond the disc has texts");
    }
}

/// Edited as a burning program would, with texts of the disc: tracks are added where they fit and refused elsewhere.
void EditCdText(Cd::CDTextInfo& edited, const Cd::CDTextInfo& read, bool doubleByte) {
    const int tracks = read.GetTrackCount();
    Require(edited.SetSizeInfo(doubleByte ? Cd::kJapanese : Cd::kEnglish, 0, doubleByte),
            "a copy's settings are fixed");
    edited.SetAlbumInfo(read.GetTrackTitle(0), read.GetAlbumPerformer(), read.GetAlbumTitle(), tracks);
    const std::u16string extraText = edited.GetAlbumExtraText();
    const int extraValue = edited.GetAlbumExtraValue();
    edited.SetAlbumInfo(read.GetAlbumTitle(), read.GetTrackTitle(0), nullptr, 0);
    Require(edited.GetAlbumExtraText() == extraText && edited.GetAlbumExtraValue() == extraValue,
            "setting the album's texts without extras lost the old ones");
    Require(!edited.InsertTrack(u"", nullptr, -1, nullptr, 0) && !edited.InsertTrack(u"", u"", tracks + 1, u"", 1),
            "a track was inserted beyond the disc");
    edited.InsertTrack(read.GetAlbumTitle(), read.GetTrackPerformer(tracks - 1), tracks / 2, read.GetTrackExtraText(0),
                       read.GetAlbumExtraValue());
    edited.AddTrack(read.GetTrackTitle(tracks - 1), nullptr, read.GetAlbumExtraText(), read.GetTrackExtraValue(0));
    Require(!edited.SetTrackPerformer(-1, u"P") && edited.SetTrackPerformer(tracks, read.GetAlbumTitle()),
            "a performer was set beyond the disc, or not on it");
}

/// A double-byte copy with a track whose title needs more packs than one block can number: its texts go on in the
/// next block, where the English placeholders would otherwise stand.
void BuildOverflowingBlock(const Cd::CDTextInfo& read) {
    constexpr size_t kSequenceNumbers = 256;
    constexpr size_t kBeyondOneBlock = kSequenceNumbers * Cd::kPackDataSize + 1;
    const auto copy = read.Clone();
    auto* edited = dynamic_cast<Cd::CDTextInfo*>(copy.get());
    if (!edited) return;
    edited->SetSizeInfo(Cd::kJapanese, 0, true);
    const std::u16string title(kBeyondOneBlock, u'\x82');
    edited->AddTrack(title.c_str(), read.GetAlbumPerformer(), nullptr, 0);
    BuildAndReadAgain(*edited, false);
}

/// The texts that were read are edited, in single-byte and in double-byte blocks, and built into packs again.
void ReadAndBuildCdText(Bytes response) {
    Cd::CDTextInfo read(Cd::kEnglish, 0, 0);
    if (!read.ParseCdTextPacks(response)) return;
    Require(!read.GetSizeInfo(nullptr, nullptr, nullptr) && !read.SetSizeInfo(Cd::kEnglish, 0, 0),
            "the settings of a disc that was read are valid");
    RequireNothingOutside(read);
    BuildAndReadAgain(read, true);

    for (const bool doubleByte : {false, true}) {
        const auto copy = read.Clone();
        auto* edited = dynamic_cast<Cd::CDTextInfo*>(copy.get());
        if (!edited) return;
        EditCdText(*edited, read, doubleByte);
        RequireNothingOutside(*edited);
        BuildAndReadAgain(*edited, false);

        int size = 0;
        Require(!edited->GetPacks(nullptr), "packs without their size");
        const Bytes packs{edited->GetPacks(&size), size_t(size)};
        const auto again = edited->Clone();
        if (!again) {
            Require(FailingAllocations::AnyRefused(), "a copy failed with memory to spare");
            return;
        }
        int sizeAgain = 0;
        Require(Equal(packs, {again->GetPacks(&sizeAgain), size_t(sizeAgain)}), "a copy lost the packs");
        BuildAndReadAgain(*again, true);
        edited->Reset();
        BuildAndReadAgain(*edited, false);
    }
    BuildOverflowingBlock(read);
}

/// The same while memory runs out, after as many allocations as the first two bytes say: reading, editing and building
/// may give up anywhere, by throwing, but must leak nothing.
void ReadAndBuildCdTextShortOfMemory(Bytes bytes) {
    constexpr size_t kCountSize = 2;
    if (bytes.size() < kCountSize) return;
    const ByteVector response = WithSoundCrcs(bytes.subspan(kCountSize));
    const FailingAllocations shortage(LoadBe<uint16_t>(bytes, 0));
    try {
        ReadAndBuildCdText(response);
    } catch (const std::bad_alloc&) {
        Require(FailingAllocations::AnyRefused(), "memory ran out with memory to spare");
    }
}

/// The photo's tags as the engine reads them from its file.
bool ReadExif(CExifInfo& exif, Bytes file) {
    constexpr uint32_t kBlockSize = 16 * KiB;
    const auto stream = MakeRef<CMemoryStream>(ToVector(file));
    CBufferedStreamReader in(stream.Get(), kBlockSize);
    return exif.Read(in);
}

/// What the Exif engine offers beyond what the photo factory asks of it: every tag listed and looked up, arrays and a
/// position set, the tags taken over by another engine, and a JPEG header written and read again.
void ExerciseExifEngine(Bytes file) {
    CExifInfo exif;
    if (!ReadExif(exif, file)) return;
    for (const ExifTagEntry& entry : exif.EnumerateTags()) {
        exif.GetTag(entry.tag, entry.ifd, true);
        CExifInfo::GetTagInfo(entry.tag);
    }
    exif.SetLongArray(ExifTag::StripOffsets, {8, 16});
    exif.SetRationalArray(ExifTag::XResolution, {{72, 1}, {0, 0}});
    exif.SetGps(-33.5, 'S', 151.25, 'E');
    exif.GetSerializedSize();

    CExifInfo copy;
    if (ReadExif(copy, file)) copy.CopyFrom(exif);
    const auto header = MakeRef<CMemoryStream>();
    CStream target(header.Get());
    CExifInfo again;
    if (copy.WriteJpeg(target)) ReadExif(again, header->Contents());
    copy.Clear();
    copy.GetSerializedSize();
}

/// Fed in transport-packet payloads until it locks, as a stream parser would.
void AnalyseStream(EsAnalyzerKind kind, Bytes stream) {
    constexpr size_t kPieceSize = 184;
    const EsAnalyzerPtr analyzer = EsAnalyzerCreate({.kind = kind, .maxBufferedBytes = 1 * MiB});
    if (!analyzer) return;
    bool locked = false;
    for (size_t at = 0; at < stream.size() && !locked; at += kPieceSize) {
        if (EsAnalyzerFeed(*analyzer, Slice(stream, at, kPieceSize), &locked) != EsOk) return;
    }
    EsStreamInfo info;
    ByteVector extraData;
    EsAnalyzerGetInfo(*analyzer, info, extraData);
}

}  // namespace

void ParsePiece(Bytes bytes) {
    constexpr uint8_t kExifEngine = 3 + uint8_t(EsAnalyzerKind::Dts);
    constexpr uint8_t kPieces = kExifEngine + 2;
    if (bytes.empty()) return;
    const Bytes piece = bytes.subspan(1);
    switch (const uint8_t choice = bytes[0] % kPieces) {
        case 0: Mpeg::ParseDvdTitleSet(piece); return;
        case 1: ReadAndBuildCdText(piece); return;
        case 2: ReadAndBuildCdText(WithSoundCrcs(piece)); return;
        case kExifEngine: ExerciseExifEngine(piece); return;
        case kExifEngine + 1: ReadAndBuildCdTextShortOfMemory(piece); return;
        default: AnalyseStream(EsAnalyzerKind(choice - 2), piece); return;
    }
}

void Extract(Bytes bytes) {
    const Input input(bytes);
    const auto stream = MakeRef<InputStream>(input);
    Host(input).Extract(*stream);
    Require(Equal(stream->Contents(), input.file), "the extraction changed the file");
}

void WriteToStream(Bytes bytes) {
    const Input input(bytes);
    const Host host(input);
    const auto stream = MakeRef<InputStream>(input);
    const Description values = host.Extract(*stream);
    Edit(values, input.edit);

    const HRESULT result = Host::Handler().WriteToStream(stream.Get(), &values.MetaData());
    RequireSoundWrite(result, values, *stream, stream->Contents(), input.file);
}

void ShortOfMemory(Bytes bytes) {
    constexpr size_t kCountsSize = 4;
    if (bytes.size() < kCountsSize) return;
    const Input input(bytes.subspan(kCountsSize));
    const Host host(input);
    const auto stream = MakeRef<InputStream>(input);
    const Description values = host.Extract(*stream);
    Edit(values, input.edit);

    const Description blank = host.Blank();
    {
        const FailingAllocations shortage(LoadBe<uint16_t>(bytes, 0));
        host.ExtractInto(blank, *stream);
    }
    Require(Equal(stream->Contents(), input.file), "the extraction changed the file");

    HRESULT result = S_OK;
    {
        const FailingAllocations shortage(LoadBe<uint16_t>(bytes, 2));
        result = Host::Handler().WriteToStream(stream.Get(), &values.MetaData());
    }
    RequireSoundWrite(result, values, *stream, stream->Contents(), input.file);
}

void WriteByPath(Bytes bytes) {
    const Input input(bytes);
    const Host host(input);
    const DiskFile file(input);
    const Description values = host.Extract(*file.Open());
    Edit(values, input.edit);

    const HRESULT result = Host::Handler().WriteToUri(file.Path().c_str(), &values.MetaData());
    RequireSoundWrite(result, values, *file.Open(), file.Contents(), input.file);
}

}  // namespace KvMetaData::Fuzz
