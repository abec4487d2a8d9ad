/*
 * Checks how a MIME type is found from the content of a stream, from its name or from a type given
 * beforehand, and which properties two factories derive from it. Small byte builders make streams
 * that just meet or just miss a detector's conditions; Detected turns the dictionary's answer into
 * one text that tables can compare. The factory tests go one level up and look at the stored
 * properties, with the default album depending on a MIME type and a URI that are already set.
 */
#include "KvMetaData/KvMetaData.h"
#include "base/Text.h"
#include "foundation/Uri.h"
#include "mime/Factories.h"
#include "mime/detectors/Detectors.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using namespace std::string_view_literals;

// Joins the types with blanks in the order of the container, which the unique_ptr frees. An empty
// text means that no type was found.
std::string Detected(IStream& stream) {
    const std::unique_ptr<IKvUniqueStringContainer> types(GetMimeTypeDictionary()->DetectMimeTypes(&stream));
    std::string texts;
    for (uint32_t i = 0; i < types->GetCount(); ++i) texts += (i ? " " : "") + ToUtf8(types->GetAt(i));
    return texts;
}

// Also cuts: bytes beyond size are dropped, as resize works both ways. Starting from {} it gives
// nothing but filler.
ByteVector Padded(ByteVector bytes, size_t size = 64, uint8_t filler = 0xEE) {
    bytes.resize(size, filler);
    return bytes;
}

ByteVector Repeated(const ByteVector& frame, int count) {
    ByteVector bytes;
    while (count-- > 0) Append(bytes, frame);
    return bytes;
}

// An ID3v2 tag of size + 10 bytes. The size is stored with 7 bits a byte: 20000 becomes 1, 28, 32,
// as 1 * 16384 + 28 * 128 + 32 = 20000. The highest byte is fixed at 0, so size must stay below
// 2097152.
ByteVector Id3Tag(size_t size) {
    return ByteWriter()
        .Text("ID3\4\0\0"sv)
        .U8(0)
        .U8(size >> 14)
        .U8(size >> 7 & 0x7F)
        .U8(size & 0x7F)
        .Zeros(size)
        .Take();
}

// The header says MPEG-1 Layer III, 128 kbit/s, 44100 Hz, no padding: 144 * 128000 / 44100 gives
// 417 whole bytes. With any other length the next header would not stand where the frame before it
// ends.
ByteVector Mp3Frames(int count) {
    return Repeated(Padded(Hex("FF FB 90 00"), 417), count);
}

// Six blocks of 80 bytes, the block size of DV, each starting with its three ID bytes: one header
// block, two subcode blocks and three VAUX blocks.
ByteVector DvBlocks() {
    ByteVector bytes;
    for (const char* id : {"1F0700", "3F0700", "3F0701", "5F0700", "5F0701", "5F0702"})
        Append(bytes, Padded(Hex(id), 80));
    return bytes;
}

const ByteVector kAsfHeader = Padded(Hex("3026B275 8E66 CF11 A6D9 00AA0062CE6C"));
// The three bytes 0189C3 hold the mux rate. A row below differs from this pack in them alone,
// 049D43, and is expected as video/mp2p instead of video/mpeg.
const ByteVector kMpeg2Pack = Hex("000001BA 440004000401 0189C3 F8");
// The start of an ASF file does not tell these four apart, so all of them are expected, in this
// order.
constexpr char kAsfFamily[] = "audio/x-ms-wma video/x-ms-asf video/x-ms-dvr video/x-ms-wmv";

TEST(Detection, RecognisesContent) {
    // The header states its frame length in 13 bits; here they come to 0x04 << 3 = 32, the size of
    // the padded frame. The row with 40 instead of 80 in the fourth byte changes the channel count
    // in the middle frame, and three frames that disagree are no AAC stream.
    const ByteVector adts = Padded(Hex("FFF15080 04 1FFC"), 32);
    // Many rows come in pairs around a limit: ten transport packets of 188 bytes are recognised
    // and nine are not; MP3 frames are found behind 1000 bytes of filler but not behind 1100, and
    // behind an ID3 tag after 8191 bytes but not after 8192. In the 3g2a row the box size 1
    // announces a 64-bit size, so the brand stands 8 bytes further on. The name matters in few
    // rows: a.NEF turns TIFF into image/raw, while a.nefx does not.
    const struct {
        ByteVector bytes;
        std::string expected;
        std::u16string name;
    } cases[] = {
        {Padded(Raw("fLaC")), "audio/x-flac"},
        {Padded(Raw("fLaC"), 15), ""},
        {Join({Id3Tag(20000), Id3Tag(5), Padded(Raw("fLaC"))}), "audio/x-flac"},
        {Id3Tag(100), ""},
        {Padded(Raw("#!AMR-WB")), "audio/amr-wb"},
        {Padded(Hex("FFD8FFE1")), "image/jpeg"},
        {Padded(Hex("FFD8FF80")), ""},
        {kAsfHeader, kAsfFamily},
        {kAsfHeader, kAsfFamily, u"/a.raw"},
        {Padded(Raw("II*\0"sv)), "image/tiff"},
        {Padded(Raw("II*\0"sv)), "image/raw", u"/a.NEF"},
        {Padded(Raw("II*\0"sv)), "image/tiff", u"/a.nefx"},
        {DataFile("images/tiny.bmp"), "image/raw", u"/a.nef"},
        {Raw("RIFF\4\0\0\0WAVE"sv), "audio/wav"},
        {Raw("RIFF\4\0\0\0WAVESMV002000"sv), "video/x-smv"},
        {Raw("\0\0\0\20ftypisom"sv), "video/mp4"},
        {Raw("\0\0\0\20ftypiso"sv), ""},
        {Raw("\0\0\0\20ftyp3gp5"sv), "video/3gpp"},
        {Raw("\0\0\0\1ftyp\0\0\0\0\0\0\0\0303g2a"sv), "video/3gpp2"},
        {Raw("\0\0\0\10moov"sv), "video/quicktime"},
        {Raw("\0\0\0\20ftypheic"sv), "image/heic", u"/a.HEIF"},
        {Hex("EE 000001BA 2100010001 800001"), "video/mpeg"},
        {kMpeg2Pack, "video/mpeg"},
        {Hex("000001BA 440004000401 049D43 F8"), "video/mp2p"},
        {Join({Padded(Hex("EE 000001E0"), 5000), kMpeg2Pack}), "video/mpeg"},
        {Join({Padded({}, 2048), kMpeg2Pack}), ""},
        {Hex("000001E0 0010 80 C0 0A 3100010001 1100010001"), "video/mp2p"},
        {Hex("000001E0 0010 80 40 05 1100010001"), ""},
        {Join({Padded({}, 5), Repeated(Padded({0x47}, 188), 10)}), "video/mp2t"},
        {Repeated(Padded({0x47}, 188), 9), ""},
        {Repeated(Padded(Hex("00000000 47"), 192), 10), "video/vnd.dlna.mpeg-tts"},
        {Padded(Hex("EE 4156 0100 55 10 0000")), "video/mpeg2"},
        {Padded(Hex("EE 000001E0 4156 0100 55 10 0000")), ""},
        {Repeated(adts, 3), "audio/x-aac"},
        {Join({adts, Padded(Hex("FFF15040 04 1FFC"), 32), adts}), ""},
        {Hex("770B 0000 4035"), "audio/x-ac3"},
        {Hex("0B77 0000 3640"), ""},
        {Join({Padded({}, 1000), Mp3Frames(3)}), "audio/mpeg"},
        {Join({Padded({}, 1100), Mp3Frames(3)}), ""},
        {Mp3Frames(2), ""},
        {Join({Id3Tag(10), Padded(Hex("FF FB 90 00"), 8191), Mp3Frames(3)}), "audio/mpeg"},
        {Join({Id3Tag(10), Padded({}, 8192), Mp3Frames(3)}), ""},
        {DvBlocks(), "video/x-dv"},
        {Raw("<?xml version='1.0'?><KelvraScalableAudio/>"), "audio/x-vsla"},
        {Raw("<a><KelvraScalableAudio/></a>"), ""},
        {DataFile("elementary/clip.h263"), "video/h263"},
        {DataFile("elementary/clip.h264"), "video/h264"},
        {DataFile("elementary/clip.m2v"), "video/mpv"},
        {DataFile("elementary/clip.m4v"), "video/mp4v-es"},
        {DataFile("elementary/tone.latm"), "audio/mp4a-latm"},
        {DataFile("elementary/tone.mp2"), "audio/mp2"},
        {DataFile("images/tiny.pcx"), "image/pcx"},
        {DataFile("images/tiny.tga"), "image/x-tga"},
        {DataFile("images/tiny.ico"), "image/x-icon"},
        {DataFile("images/tiny.ppm"), "image/x-portable-pixmap"},
        {ToVector(Slice(DataFile("images/tiny.bmp"), 14)), "image/bmp"},
    };
    for (const auto& row : cases) {
        // A stream may return fewer bytes than asked for. With at most 3 bytes a read, a detector
        // that takes one read for the whole answer would miss its pattern.
        for (const ULONG longestRead : {~0u, 3u}) {
            const auto stream = MakeRef<TestStream>(row.bytes, row.name);
            stream->longestTransfer = longestRead;
            EXPECT_EQ(Detected(*stream), row.expected) << "case " << &row - cases;
        }
    }
}

TEST(Detection, ReadsLittleAndLeavesTheStreamBehindTheTags) {
    // Starts detection at the given position and gives the one where the stream stands afterwards.
    const auto positionAfter = [](TestStream& stream, int64_t start) {
        uint64_t position = 0;
        stream.Seek(start, STREAM_SEEK_SET, nullptr);
        Detected(stream);
        stream.Seek(0, STREAM_SEEK_CUR, &position);
        return position;
    };
    const auto song = MakeRef<TestStream>(Join({Id3Tag(200000), Padded({}, 7), Mp3Frames(1000)}));
    // The tag takes 10 + 200000 bytes and the filler 7, so 200017 is the first MP3 frame.
    EXPECT_EQ(positionAfter(*song, 0), 200017u);
    // The tag alone is larger than this limit, so it has to be skipped by seeking rather than
    // read.
    EXPECT_LT(song->bytesRead, 80 * KiB);
    // Without a tag the stream goes back to where it stood, not to its beginning.
    EXPECT_EQ(positionAfter(*MakeRef<TestStream>(Padded({})), 9), 9u);

    // A WAV file is looked at behind its RIFF chunk, which nearly always ends with the file.
    const auto wav = MakeRef<TestStream>(Padded(Join({Raw("RIFF"), Hex("F8FF0000"), Raw("WAVE")}), 64 * KiB));
    // The chunk size F8FF0000 is 65528 in little endian; with the 8 bytes of the chunk header that
    // makes 64 KiB, the whole file. Nothing lies behind the chunk, so a second read would be
    // wasted.
    EXPECT_EQ(Detected(*wav), "audio/wav");
    EXPECT_EQ(wav->reads, 1u);
}

TEST(Detection, TheDefaultDetectorTakesWhateverCanBeRead) {
    struct Anything : KvMimeType::CMimeTypeDetectorDefault {
        bool Supports(std::u16string_view) const override { return true; }
    };
    const auto stream = MakeRef<TestStream>(Raw("x"));
    // A list with one null is not an empty list: the first is the answer for a stream that can be
    // read, the second, below, for one that fails.
    EXPECT_EQ(Anything().Detect(*MakeRef<KvMimeType::Probe>(*stream, 0)), KvMimeType::MimeTypeList{nullptr});
    // Counted from the calls made so far, so that the third call of the next detection fails.
    stream->failingCall = stream->calls + 3;
    EXPECT_TRUE(Anything().Detect(*MakeRef<KvMimeType::Probe>(*stream, 0)).empty());
}

TEST(Detection, FromMemory) {
    CStringReceiver type;
    EXPECT_EQ(GetMimeTypeFromMemoryStream(kAsfHeader.data(), 16, &type), S_OK);
    EXPECT_EQ(ToUtf8(type), "audio/x-ms-wma");
    // One byte too few is no error: the call succeeds with an empty type. Only an empty buffer or
    // a missing receiver is refused.
    EXPECT_EQ(GetMimeTypeFromMemoryStream(kAsfHeader.data(), 15, &type), S_OK);
    EXPECT_EQ(ToUtf8(type), "");
    EXPECT_EQ(GetMimeTypeFromMemoryStream(kAsfHeader.data(), 0, &type), E_INVALIDARG);
    EXPECT_EQ(GetMimeTypeFromMemoryStream(kAsfHeader.data(), 16, nullptr), E_INVALIDARG);
}

// Without options a given type wins over the content, and the content over the extension. With
// FromExtension the extension wins over the content: FLAC data named a.mp3 becomes audio/mpeg, and
// under a name without extension it gets no type at all. Only when there is no name is the content
// still asked. An empty file gets neither type nor class.
TEST(MimeTypeFactory, TypesByContentOrExtension) {
    const ByteVector junk = Padded({});
    const ByteVector flac = Padded(Raw("fLaC"));
    const std::vector<const char16_t*> trust = {Option::FromExtension};
    constexpr char kTrack[] = "object.item.audioItem.musicTrack";
    constexpr char kMovie[] = "object.item.videoItem.movie";
    const struct {
        ByteVector bytes;
        How how;
        const char* mimeType;
        const char* upnpClass;
        // Set where MimeTypeExtensionFallback is expected beside the type. Not every type taken
        // from a name has it: a.flac over junk does not.
        bool isGuess = false;
    } cases[] = {
        {flac, {.name = u"/a.mp3"}, "audio/x-flac", kTrack},
        {flac, {.mimeType = u"video/x-xvid"}, "video/x-xvid", kMovie},
        {junk, {.name = u"/é #1.MP3"}, "audio/mpeg", kTrack, true},
        {junk, {.name = u"file:///a.flac"}, "audio/x-flac", kTrack},
        {junk, {.name = u"/a.mpg"}, "video/mp1s", kMovie},
        {junk, {.name = u"/a.ra"}, "audio/x-pn-realaudio", "object.container.playlistContainer"},
        {junk, {.name = u"/a.mp3/b"}, kAbsent, "object.item"},
        {junk, {.name = u"rtsp://host/a.mp3"}, kAbsent, "object.item"},
        {{}, {.name = u"/a.mp3"}, kAbsent, kAbsent},
        {flac, {.name = u"/a.mp3", .options = trust}, "audio/mpeg", kTrack, true},
        {kMpeg2Pack, {.name = u"/a.mpg", .options = trust}, "video/mpeg", kMovie},
        {flac, {.name = u"/a", .options = trust}, kAbsent, "object.item"},
        {flac, {.options = trust}, "audio/x-flac", kTrack},
    };
    for (const auto& row : cases) {
        How how = row.how;
        how.factory = CreateMetaDataFactoryMimeTypes;
        EXPECT_TRUE(Holds(Extract(row.bytes, how), {{"MimeType", row.mimeType},
                                                    {"UPnPMediaClass", row.upnpClass},
                                                    {"MimeTypeExtensionFallback", row.isGuess ? "" : kAbsent}}))
            << "case " << &row - cases;
    }
}

TEST(MimeTypeFactory, StoresClassAndTimesOnlyWhenWanted) {
    const TempFolder folder;
    Ref<IStream> stream;
    ASSERT_EQ(OpenFileStream(FromUtf8(folder.Put("a.txt", Raw("x"))), FileAccess::Read, stream.Put()), S_OK);
    const auto factory = Ref<IMetaDataFactory>::Adopt(CreateMetaDataFactoryMimeTypes(nullptr));
    const Description file = Description::Create();

    // The filter asks for the title alone, yet the MIME type is stored all the same; the class and
    // the file times are left out.
    KvMimeType::CUniqueStringContainer onlyTitle(&Property::Title.name, 1);
    EXPECT_EQ(factory->Extract(&onlyTitle, stream.Get(), &file.MetaData()), S_OK);
    EXPECT_EQ(FactsOf(file), (Facts{{"MimeType", "text/plain"}}));
    // A null filter wants everything. It is run on the same description, which already holds the
    // MIME type.
    EXPECT_EQ(factory->Extract(nullptr, stream.Get(), &file.MetaData()), S_FALSE);
    EXPECT_TRUE(file.Has(Property::UPnPMediaClass) && file.Has(Property::CreationTime) &&
                file.Has(Property::ModificationTime));
    EXPECT_EQ(factory->Extract(nullptr, nullptr, &file.MetaData()), E_FAIL);
    // The old drive form C| becomes C:, the doubled slash a single one, and the blank is escaped.
    EXPECT_EQ(ToUtf8(MakeFileUrl(u"FILE:///C|//a b")), "file:///C:/a%20b");
}

TEST(MimeTypeFactory, TypesAStreamThatRefusesToTellItsName) {
    struct Nameless final : CMemoryStream {
        using CMemoryStream::CMemoryStream;
        HRESULT Stat(STATSTG* status, DWORD flags) override {
            // Size and times can still be asked for with STATFLAG_NONAME; only a request that
            // includes the name fails. The factory must then go by the content.
            return flags == STATFLAG_NONAME ? CMemoryStream::Stat(status, flags) : E_NOTIMPL;
        }
    };
    const auto stream = MakeRef<Nameless>(ToVector(AsBytes("fLaC, and enough bytes"sv)));
    EXPECT_TRUE(Holds(Extract(*stream, {.factory = CreateMetaDataFactoryMimeTypes}), {{"MimeType", "audio/x-flac"}}));
}

// The album is the last folder of the path, with percent escapes decoded. None is set for a file
// in the root, for an rtsp address or for audio, nor for "Video/mp4", as the case of the type
// counts here.
TEST(DefaultAlbum, IsTheFolderOfAPictureOrVideo) {
    const struct {
        const char16_t* mimeType;
        const char16_t* uri;
        const char* album;
        const char16_t* before = u"";
    } cases[] = {
        {u"image/jpeg", u"file:///home/My%20Caf%C3%A9/a.jpg", "My Café"},
        {u"video/mp4", u"/clips/a.mp4", "clips"},
        {u"image/jpeg", u"C:\\Trip\\a.jpg", "Trip"},
        {u"image/jpeg", u"/trip/a.jpg", "Tagged", u"Tagged"},
        {u"image/jpeg", u"/a.jpg", ""},
        {u"image/jpeg", u"rtsp://host/trip/a.jpg", ""},
        {u"audio/mpeg", u"/music/a.mp3", ""},
        {u"Video/mp4", u"/clips/a.mp4", ""},
    };
    const auto factory = Ref<IMetaDataFactory>::Adopt(CreateMetaDataFactoryDefaultAlbum(nullptr));
    for (const auto& row : cases) {
        const Description file = Description::Create();
        file.Set(Property::MimeType, row.mimeType);
        file.Set(Property::OriginalURI, row.uri);
        // Most rows start with an empty album, which counts as none and may be filled; "Tagged"
        // has to stay.
        file.Set(Property::Album, row.before);
        // The result is S_OK even in the rows that get no album.
        EXPECT_EQ(factory->Extract(nullptr, MakeRef<TestStream>().Get(), &file.MetaData()), S_OK);
        EXPECT_TRUE(Holds(file, {{"Album", row.album}})) << ToUtf8(row.uri);
    }
}

}  // namespace
}  // namespace KvMetaData::Testing
