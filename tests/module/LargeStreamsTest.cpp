// Streams beyond 4 GiB: a small sample with a long run of zeros in its media.

#include <sys/statvfs.h>

#include <cstring>

#include "lib/Stream.h"
#include "module/Writers.h"
#include "platform/asf/Objects.h"

namespace KvMetaData::Testing {
namespace {

constexpr uint64_t kGap = 4200 * MiB;

/// Keeps only the pages that hold something other than zeros, so that gigabytes can be moved in it.
class SparseStream final : public CStreamBase {
public:
    HRESULT SetSize(uint64_t size) override {
        m_pages.erase(m_pages.upper_bound(size / kPageSize), m_pages.end());
        if (const auto last = m_pages.find(size / kPageSize); last != m_pages.end()) {
            std::memset(&last->second[size % kPageSize], 0, kPageSize - size % kPageSize);
        }
        m_size = size;
        return S_OK;
    }

private:
    static constexpr size_t kPageSize = 64 * KiB;

    HRESULT ReadAt(uint64_t position, MutableBytes buffer, size_t& read) override {
        const size_t total = std::min(buffer.size(), m_size - std::min(position, m_size));
        for (read = 0; read < total;) {
            const size_t offset = (position + read) % kPageSize;
            const size_t count = std::min(total - read, kPageSize - offset);
            const auto page = m_pages.find((position + read) / kPageSize);
            std::memcpy(&buffer[read], &(page == m_pages.end() ? m_zeros : page->second)[offset], count);
            read += count;
        }
        return S_OK;
    }

    HRESULT WriteAt(uint64_t position, Bytes bytes) override {
        while (!bytes.empty()) {
            const Bytes piece = Slice(bytes, 0, kPageSize - position % kPageSize);
            if (m_pages.contains(position / kPageSize) ||
                std::memcmp(piece.data(), m_zeros.data(), piece.size()) != 0) {
                ByteVector& page = m_pages.try_emplace(position / kPageSize, m_zeros).first->second;
                std::memcpy(&page[position % kPageSize], piece.data(), piece.size());
            }
            position += piece.size();
            bytes = bytes.subspan(piece.size());
        }
        m_size = std::max(m_size, position);
        return S_OK;
    }

    HRESULT Measure(STATSTG& status) override {
        status.cbSize = m_size;
        return S_OK;
    }

    const ByteVector m_zeros = ByteVector(kPageSize);
    std::map<uint64_t, ByteVector> m_pages;
    uint64_t m_size = 0;
};

/// `head`, the gap and `tail`; `inside` lies in the gap, at `insideAt` from its start.
struct LargeFile {
    ByteVector head;
    ByteVector tail;
    double seconds;
    uint64_t gap = kGap;
    ByteVector inside = {};
    uint64_t insideAt = 0;
};

ByteVector Repeated(Bytes bytes, size_t times) {
    ByteVector all;
    while (times-- > 0) Append(all, bytes);
    return all;
}

/// Frames of 32 kbit/s, more than are counted, and no tag yet.
LargeFile LargeMp3() {
    const ByteVector frames = Repeated(Slice(DataFile("tags/tone.mp3"), 337, 1008), 100);
    return {frames, frames, double(kGap + 2 * frames.size()) * 8 / 32000};
}

LargeFile LargeFlac() {
    constexpr uint64_t kSamples = 5'000'000'000;
    ByteWriter head;
    head.Put(DataFile("tags/tone.flac")).PatchBe(21, uint64_t{0xF0} << 32 | kSamples, 5);
    return {head.Take(), {}, kSamples / 8000.0};
}

/// An empty box before `mdat` is the room for its 64-bit size.
LargeFile LargeMovie(const char* name, size_t emptyBox, double seconds) {
    const ByteVector sample = DataFile(name);
    const size_t mediaEnd = emptyBox + 8 + LoadBe<uint32_t>(sample, emptyBox + 8);
    ByteWriter head;
    head.Put(Slice(sample, 0, emptyBox)).U32Be(1).Text("mdat").U64Be(mediaEnd - emptyBox + kGap);
    head.Put(Slice(sample, head.Size(), mediaEnd - head.Size()));
    return {head.Take(), ToVector(Slice(sample, mediaEnd)), seconds};
}

/// The gap is a Void element at the end of the Segment.
LargeFile LargeMatroska() {
    constexpr size_t kSegmentData = 52;
    ByteWriter head;
    head.Put(DataFile("matroska/clip.mkv")).U8(0xEC).U8(1).UBe(kGap, 7);
    head.PatchBe(kSegmentData - 7, head.Size() - kSegmentData + kGap, 7);
    return {head.Take(), {}, 0.328};
}

/// As long as its 32-bit sizes allow, nearly.
LargeFile LargeWav() {
    constexpr uint64_t kSound = 4000 * MiB;
    ByteWriter head;
    head.Put(Slice(DataFile("audio/tone.wav"), 0, 80)).U32Le(kSound).PatchLe(4, head.Size() - 8 + kSound, 4);
    return {head.Take(), {}, kSound / 16000.0, kSound};
}

/// A recorder that went on past 4 GiB: the sizes of the form and of the sound, which runs to the end, have wrapped.
LargeFile WrappedWav() {
    constexpr uint64_t kSound = 1600 + kGap;
    ByteWriter head;
    head.Put(DataFile("audio/tone.wav"))
        .PatchLe(80, uint32_t(kSound), 4)
        .PatchLe(4, uint32_t(head.Size() - 8 + kGap), 4);
    return {head.Take(), {}, kSound / 16000.0};
}

/// Cameras append films to photos.
LargeFile LargeJpeg() {
    return {DataFile("exif/photo.jpg"), {}, 0};
}

/// The gap lies before the last page, which tells the duration.
LargeFile LargeOgg() {
    constexpr size_t kLastPage = 3321;
    const ByteVector sample = DataFile("ogg/tone.ogg");
    return {ToVector(Slice(sample, 0, kLastPage)), ToVector(Slice(sample, kLastPage)), 1.6};
}

/// The gap ends the data object, behind the packets that are there; padding in the header keeps the write in place.
LargeFile LargeAsf() {
    constexpr size_t kHeaderEnd = 658;
    constexpr size_t kPadding = 32 * KiB;
    constexpr size_t kFileSizeAt = 70;
    const ByteVector sample = DataFile("asf/tone.wma");
    ByteWriter head;
    head.Put(Slice(sample, 0, kHeaderEnd)).Guid(Asf::ObjectId::Padding).U64Le(kPadding).Zeros(kPadding - 24);
    head.PatchLe(16, head.Size(), 8).PatchLe(24, LoadLe<uint32_t>(sample, 24) + 1, 4);
    head.Put(Slice(sample, kHeaderEnd))
        .PatchLe(head.Size() - (sample.size() - kHeaderEnd) + 16, sample.size() - kHeaderEnd + kGap, 8);
    head.PatchLe(kFileSizeAt, head.Size() + kGap, 8);
    return {head.Take(), {}, 1.0};
}

/// A recorder that went on past 4 GiB: the sizes of the form and of the sound have wrapped, the frame count has not.
LargeFile LargeAiff() {
    constexpr size_t kSoundChunk = 50;
    constexpr size_t kTagChunk = 1666;
    const ByteVector sample = DataFile("audio/tone.aiff");
    const uint64_t sound = LoadBe<uint32_t>(sample, kSoundChunk + 4) - 8 + kGap;
    ByteWriter head;
    head.Put(Slice(sample, 0, kTagChunk)).PatchBe(34, sound / 2, 4).PatchBe(kSoundChunk + 4, uint32_t(8 + sound), 4);
    head.PatchBe(4, uint32_t(sample.size() - 8 + kGap), 4);
    return {head.Take(), ToVector(Slice(sample, kTagChunk)), sound / 16000.0};
}

/// The strip of the second page, as long as 32 bits can tell, reaches past 4 GiB, where no directory can go.
LargeFile LargeTiff() {
    constexpr size_t kStripOffset = 354;
    constexpr size_t kStripSize = 402;
    ByteWriter head;
    head.Put(DataFile("exif/pages.tif")).PatchBe(kStripOffset, head.Size(), 4).PatchBe(kStripSize, UINT32_MAX, 4);
    return {head.Take(), {}, 0};
}

/// Copies of the last frame, far behind the others, tell the duration. The first of them stands between the second and
/// the gap, whose end is no tag that the second's back pointer could lead to.
LargeFile LargeFlv() {
    constexpr size_t kLastTag = 242;
    constexpr uint32_t kLastTime = 3'000'000;
    constexpr uint32_t kFrameTime = 200;
    const ByteVector sample = DataFile("images/clip.flv");
    ByteWriter tail;
    tail.Put(Slice(sample, kLastTag)).PatchBe(4, kLastTime - kFrameTime, 3);
    tail.Put(Slice(sample, kLastTag)).PatchBe(tail.Size() / 2 + 4, kLastTime, 3);
    return {sample, tail.Take(), (kLastTime + kFrameTime) / 1000.0};
}

/// Two more RIFF forms hold the frames past the first: the second begins inside the gap, and the tail is a frame.
LargeFile LargeAvi() {
    constexpr size_t kFrame = 5782;
    constexpr size_t kFrameChunkSize = 74;
    constexpr uint64_t kSecondFormAt = 3072 * MiB;
    const auto form = [](ByteWriter& out, uint64_t end) {
        const uint64_t start = out.Size();
        out.Text("RIFF").U32Le(end - start - 8).Text("AVIX").Text("LIST").U32Le(end - start - 20).Text("movi");
    };
    const ByteVector sample = DataFile("images/clip.avi");
    ByteWriter head;
    head.Put(sample);
    form(head, head.Size() + 24 + kSecondFormAt);
    ByteWriter inside;
    form(inside, kGap - kSecondFormAt + kFrameChunkSize);
    return {head.Take(), ToVector(Slice(sample, kFrame, kFrameChunkSize)), 0.2, kGap, inside.Take(), kSecondFormAt};
}

enum class Written { ByStream, ByPath, Refused };

struct LargeCase {
    const char* label;
    LargeFile (*make)();
    Written written = Written::ByStream;
    StringProperty text = Property::Title;
};

void PrintTo(const LargeCase& row, std::ostream* out) {
    *out << row.label;
}

constexpr LargeCase kLargeCases[] = {
    {"Mp3", LargeMp3},
    {"Flac", LargeFlac},
    {"Ogg", LargeOgg, Written::Refused},
    {"Wav", LargeWav},
    {"WrappedWav", WrappedWav, Written::Refused},
    {"Jpeg", LargeJpeg},
    {"Mp4", [] { return LargeMovie("mp4tags/book.m4a", 28, 2.5); }},
    {"QuickTime", [] { return LargeMovie("images/clip.mov", 20, 0.2); }, Written::ByPath, Property::HeadwordList},
    {"Matroska", LargeMatroska, Written::ByPath},
    {"Asf", LargeAsf, Written::ByPath},
    {"Aiff", LargeAiff, Written::Refused},
    {"Tiff", LargeTiff, Written::Refused},
    {"Flv", LargeFlv, Written::ByPath},
    {"Avi", LargeAvi, Written::Refused},  // the new title does not fit before the movie data
};

class LargeStreams : public testing::TestWithParam<LargeCase> {
protected:
    static constexpr size_t kMarkSize = 64;

    void SetUp() override {
        if (IsByPath()) {
            ASSERT_TRUE(HasRoomForCopy()) << "no room beside the file for a copy of it";
        }
        CStream stream(Open().Get());
        ASSERT_TRUE(stream.WriteAll(file.head) && stream.WriteAt(file.head.size() + file.gap, file.tail) &&
                    stream.WriteAt(file.head.size() + file.insideAt, file.inside));
        for (const uint64_t mark : Marks()) ASSERT_TRUE(stream.WriteAt(file.head.size() + mark, MarkAt(mark)));
    }

    static bool IsByPath() { return GetParam().written == Written::ByPath; }

    /// Writers by path may put a new file in the old one's place, and that takes as much room as there is data.
    bool HasRoomForCopy() const {
        struct statvfs disk {};
        const uint64_t size = file.head.size() + file.gap + file.tail.size();
        return statvfs(folder.Path().c_str(), &disk) == 0 && uint64_t(disk.f_bavail) * disk.f_frsize > 2 * size;
    }

    Ref<IStream> Open() const {
        Ref<IStream> stream = simulated;
        if (IsByPath()) OpenFileStream(FileNameToText(path), FileAccess::ReadWrite, stream.Put());
        return stream;
    }

    /// Places in the gap that show whether it has moved as a whole, or was written where a wrapped size ends.
    std::vector<uint64_t> Marks() const {
        return {0, kGap % (4096 * MiB), 2048 * MiB - 9, file.gap - 104 * MiB - 9, file.gap - kMarkSize};
    }
    static ByteVector MarkAt(uint64_t mark) { return Noise(kMarkSize, uint32_t(mark / MiB)); }

    void ExpectMediaIntact() const {
        CStream stream(Open().Get());
        const size_t start = AsText(stream.ReadAt(0, MiB)).find(AsText(MarkAt(0)));
        ASSERT_NE(start, std::string_view::npos);
        for (const uint64_t mark : Marks()) EXPECT_EQ(stream.ReadAt(start + mark, kMarkSize), MarkAt(mark)) << mark;
    }

    const LargeFile file = GetParam().make();
    const TempFolder folder;
    const std::string path = folder.Put("large", {});
    const Ref<IStream> simulated{MakeRef<SparseStream>().Get()};
};

TEST_P(LargeStreams, AreMeasuredAndWrittenRight) {
    const Extracted values = Extract(*Open());
    EXPECT_NEAR(values.Get(Property::DurationPrecise), file.seconds, 0.1);

    const bool refused = GetParam().written == Written::Refused;
    values.Set(GetParam().text, kLongText);
    const HRESULT result = IsByPath() ? WriteByPath(path, values) : Write(*Open(), values);
    EXPECT_TRUE(refused ? FAILED(result) : result == S_OK);
    const Extracted written = Extract(*Open());
    EXPECT_EQ(written.Get(GetParam().text) == kLongText, !refused);
    EXPECT_NEAR(written.Get(Property::DurationPrecise), file.seconds, 0.1);
    ExpectMediaIntact();
}

INSTANTIATE_TEST_SUITE_P(, LargeStreams, testing::ValuesIn(kLargeCases), testing::PrintToStringParamName());

}  // namespace
}  // namespace KvMetaData::Testing
