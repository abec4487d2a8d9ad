// The parts of the tag library that the adapter does not show: streams, headers, tracks and the chapter setters.
#include "mp4tags/TagBoxes.h"
#include "mp4tags/lib4pm/Mp4File.h"
#include "mp4tags/lib4pm/Remap.h"

namespace KvMetaData::lib4pm {
namespace {

using namespace Testing;
using namespace Testing::TagBoxes;

// A file in memory with one position shared by reading and writing. Reads come back short at the
// end instead of failing, which the truncation tests build on.
struct MemoryFile final : file_reader_writer {
    explicit MemoryFile(ByteVector content = {}) : bytes(std::move(content)) {}

    size_t read(MutableBytes buffer) override {
        const size_t count = payload_reader(Slice(bytes, position)).read(buffer);
        position += count;
        return count;
    }

    void write(Bytes added) override {
        // Grows the content when the write passes the end but never shortens it. This has to
        // precede the copy, which needs the room and an iterator that is still valid.
        bytes.resize(std::max(bytes.size(), position + added.size()));
        std::ranges::copy(added, bytes.begin() + std::exchange(position, position + added.size()));
    }

    uint64_t get_position() override { return position; }
    void seek(uint64_t target) override { position = target; }
    uint64_t get_size() override { return bytes.size(); }
    void set_size(uint64_t size) override { bytes.resize(size); }

    ByteVector bytes;
    size_t position = 0;
};

struct MemoryServer final : temporary_file_server {
    // The receiver gets the member itself, so the test can look at the temporary file after the
    // call.
    void run_with_temporary_file(const temporary_file_receiver& receiver) override { receiver(file); }
    MemoryFile file;
};

// The file is gone when this returns, so the tests can use the result just for what was loaded
// while opening; reading a frame takes a file as an argument.
mp4_file Open(const ByteVector& bytes, bool seekable = true, uint32_t options = kReadEverything) {
    MemoryFile file(bytes);
    mp4_file opened;
    opened.open(file, seekable, options);
    return opened;
}

// Gives the message of the exception, or an empty string when nothing was thrown, so an empty
// expected text in a table means success.
template <typename Operation>
std::string FailureOf(Operation operation) {
    try {
        operation();
        return {};
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

TEST(Lib4pm, BoundedReadersAndCopiesStopAtTheEnd) {
    MemoryFile file(Noise(30));
    atom_reader box(file, 10);
    ByteVector buffer(16);
    // The 16 bytes asked for exceed the 10 of the box. The failure must not consume anything, as
    // the next read still gets the 10, and the skip then finds 20 of the 30 left.
    EXPECT_EQ(FailureOf([&] { box.read_object(buffer); }), "attempting to read past end of atom");
    EXPECT_EQ(box.read(buffer), 10u);
    EXPECT_EQ(file.skip(100), 20u);

    MemoryFile source(Noise(MiB + 5));
    MemoryFile target;
    // One byte more than the source has: the copy throws, but what was there has already arrived
    // in the target.
    EXPECT_THROW(stream_copier().copy_into_file(source, target, MiB + 6), exception_truncation);
    EXPECT_TRUE(Equal(Bytes(target.bytes).first(MiB + 5), source.bytes));

    memory_writer out;
    EXPECT_THROW(append_box_from(out, source, 1, "free"_box), exception_truncation);
    // Each length byte adds 7 bits, and a set top bit announces another. The fourth byte, 85,
    // still has it set, but a length ends after four bytes: the result is 5, and the 07 is left
    // for the next read.
    const ByteVector length = Hex("80 80 80 85 07");
    payload_reader in(length);
    EXPECT_EQ(read_descriptor_length(in), 5u);
    EXPECT_EQ(read_u8(in), 7);
}

TEST(Lib4pm, BoxHeaders) {
    // In order: a 64-bit size that fits, a zero byte inside the type, a size of 9 in 8 bytes, a
    // uuid box too short for its identifier, and a 64-bit size of 17 in 16 bytes. Both overruns
    // fail, but with different messages.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"00000001 66726565 0000000000000010", ""},
        {"00000008 66006565", "invalid box/atom header"},
        {"00000009 66726565", "invalid box/atom header"},
        {"0000000A 75756964 00000000", "invalid box/atom header"},
        {"00000001 66726565 0000000000000011", "atom size bigger than expected"}};
    for (const auto& [hex, failure] : cases) {
        EXPECT_EQ(FailureOf([bytes = Hex(hex)] { walk_child_atoms(bytes, [](const atom&) {}); }), failure) << hex;
    }
    memory_writer out;
    // With the 12 header bytes of the short form the box would have 0x80000000 bytes. That still
    // fits 32 bits, yet the wide form is used from here on, and its 8 additional bytes make
    // 0x80000008.
    write_box_header(out, kXmpBox, 0x80000000 - 12);
    EXPECT_EQ(out.bytes(), Hex("00000001 75756964 0000000080000008 BE7ACFCB"));

    // Size 0 ends the box with its parent, except inside a tag item; a copy states the size.
    const ByteVector toEnd = Hex("00000000 66726565 0102");
    size_t payloadSize = 0;
    walk_child_atoms(toEnd, [&](const atom& box) { payloadSize += box.payload.size(); });
    EXPECT_EQ(payloadSize, 2u);
    EXPECT_EQ(FailureOf([&] { walk_stated_atoms(toEnd, [](const atom&) {}); }), "invalid box/atom header");
    memory_writer copy;
    copy_box(copy, toEnd);
    EXPECT_EQ(copy.bytes(), Hex("0000000A 66726565 0102"));
}

TEST(Lib4pm, OpensOnlyWhatItIsAskedFor) {
    const ByteVector tags = Box("udta", {ItemList({TextItem("\251nam", "T"), Box("covr", {Data(Raw("x"), 13)})})});
    // With cover art alone asked for, the title in the same item list is left out, and the track
    // has a kind but no channel count.
    const mp4_file coversOnly = Open(File({tags}), true, kReadCoverArt);
    EXPECT_TRUE(coversOnly.get_global_tags().empty());
    EXPECT_EQ(coversOnly.covers().size(), 1u);
    EXPECT_EQ(coversOnly.get_track_kind(0), track_kind::aac);
    EXPECT_EQ(coversOnly.get_track_info(0).channels, 0u);

    EXPECT_EQ(FailureOf([&] { Open(File({}), false); }), "attempting to stream a non-optimized file");
    // With the movie box in front a file can be opened without seeking. The XMP box behind the
    // media data is then not reached, and that is no error.
    EXPECT_TRUE(Open(Join({FileType(), AudioMovie(0), Box("mdat"), XmpBox("x")}), false).get_xmp_packet().empty());
}

TEST(Lib4pm, AddressesFrames) {
    // The six frames have 1, 2, 3, 1, 2 and 4 bytes. The first two chunks hold two frames and the
    // others one, so the frames start at 24, 24 + 1, 28, 28 + 3, 32 and 34. Three frames last 1024
    // and three 512, which puts them at 0, 1024, 2048, 3072, 3584 and 4096, with the end at 4608.
    // The composition offsets cover just the first three frames.
    const ByteVector track =
        Track(AacEntry(),
              {FullBox("stts", {Words({2, 3, 1024, 3, 512})}), FullBox("ctts", {Words({2, 1, 2112, 2, 7})}),
               FullBox("stsc", {Words({2, 1, 2, 1, 3, 1, 1})}), FullBox("stsz", {Words({0, 6, 1, 2, 3, 1, 2, 4})}),
               FullBox("stco", {Words({4, 24, 28, 32, 34})}), FullBox("stss", {Words({3, 1, 3, 6})})});
    MemoryFile file(Join({FileType(), Box("mdat", {AsBytes(kMedia)}), Movie({track})}));
    const mp4_file movie = Open(file.bytes);

    const track_summary summary = movie.get_track_info(0);
    // 13 is the sum of the frame sizes, and the encoder delay is the composition offset of the
    // first frame.
    EXPECT_EQ(std::tuple(summary.sample_rate, summary.channels, summary.sample_count, summary.bit_rate,
                         summary.encoder_delay),
              std::tuple(44100u, 2u, 6u, 13u * 8 / 5, 2112u));
    EXPECT_EQ(movie.get_track_object_type(0), 0x40u);
    EXPECT_EQ(movie.get_track_stream_priority(0), 7u);

    const uint64_t offsets[] = {24, 25, 28, 31, 32, 34};
    sample_iterator iterator = movie.start_frame_iterator(0);
    for (uint32_t frame = 0; frame < 6; ++frame) {
        movie.move_frame_iterator(iterator, frame);
        const sample_info info = movie.describe_frame_at_iterator(iterator);
        EXPECT_EQ(info.offset, offsets[frame]);
        EXPECT_EQ(movie.get_frame_offset(0, frame), offsets[frame]);
        EXPECT_EQ(info.presentation_time,
                  movie.get_frame_time(0, frame) + movie.get_frame_composition_offset(0, frame));
        EXPECT_EQ(info.duration, movie.get_frame_duration(0, frame));
    }
    // Frame 6 is one past the last, as frames count from 0.
    EXPECT_EQ(FailureOf([&] { movie.move_frame_iterator(iterator, 6); }), "error advancing iterator");

    uint32_t remainder = 0;
    EXPECT_EQ(movie.get_frame_time(0, 4), 3584u);
    // Frame 3 starts at 3072, and the remainder is the 28 units from there to 3100. The end, 4608,
    // belongs to no frame and throws.
    EXPECT_EQ(movie.find_frame_for_time(0, 3100, remainder), 3u);
    EXPECT_EQ(remainder, 28u);
    EXPECT_THROW(movie.find_frame_for_time(0, 4608, remainder), exception_out_of_range);
    // The table lists frames 1, 3 and 6 counted from 1, so 0, 2 and 5 here. A sync frame finds
    // itself; otherwise the flag chooses between searching forward and backward.
    EXPECT_EQ(movie.find_sync_frame(0, 2, true), 2u);
    EXPECT_EQ(movie.find_sync_frame(0, 4, false), 2u);
    EXPECT_EQ(movie.find_sync_frame(0, 3, true), 5u);

    ByteVector frame(3);
    // Frame 2 fills the 3-byte buffer exactly, while frame 5 has 4 bytes and is refused.
    EXPECT_EQ(movie.read_frame(0, 2, file, frame), 3u);
    EXPECT_EQ(AsText(frame), "med");
    EXPECT_EQ(FailureOf([&] { movie.read_frame(0, 5, file, frame); }), "passed buffer too small");
}

TEST(Lib4pm, ReadsSampleEntriesAndWideMediaHeaders) {
    const ByteVector avc = Box("avc1", {ByteVector(24), Hex("0140 00F0"), ByteVector(50),
                                        Box("avcC", {Hex("01640028FF E1 0002 6764 01 0001 68")})});
    const ByteVector amr = Box("samr", {ByteVector(24), Hex("3E80 0000"), Box("damr", {ByteVector(9)})});
    // A version 1 header has 64-bit times: after the 16 bytes of dates come the time scale 600 and
    // a duration in two words, 1 and 0, which is 2^32.
    const ByteVector wide =
        Box("trak", {Box("mdia", {Box("mdhd", {Hex("01000000"), ByteVector(16), Words({600, 1, 0, 0})})})});
    // An ES descriptor that announces a dependency, a URL and a clock stream.
    const ByteVector dependent =
        Box("mp4a", {Hex("000000000000 0001 0000000000000000 0002 0010 00000000 AC440000"),
                     FullBox("esds", {Hex("03 21 0001 E3 0002 03 616263 0005  04 11 40 15000000 00020000 0001F400"),
                                      Hex("05 02 1210  06 01 02")})});
    const mp4_file movie = Open(Movie({Track(avc, {}), Track(amr, {}), wide, Track(dependent, {})}));
    EXPECT_EQ(movie.get_track_info(0).width, 320u);
    // The parameter sets keep their 16-bit lengths, but the counts in front of them, E1 and 01,
    // are dropped.
    EXPECT_EQ(ToVector(movie.get_track_decoder_config(0)), Hex("0002 6764 0001 68"));
    // The entry states 0x3E80, which is 16000, but narrow-band AMR runs at 8000 and that is what
    // is reported.
    EXPECT_EQ(movie.get_track_info(1).sample_rate, 8000u);
    EXPECT_EQ(movie.get_track_info(2).duration, 1ull << 32);
    // The optional fields have to be stepped over to reach the object type. The flags byte E3 has
    // its three upper bits set for them, and the lower five give the priority 3.
    EXPECT_EQ(std::tuple(movie.get_track_object_type(3), movie.get_track_stream_priority(3)), std::tuple(0x40u, 3u));
    EXPECT_EQ(ToVector(movie.get_track_decoder_config(3)), Hex("1210"));
}

TEST(Lib4pm, ReportsWhetherTheItemListSuffices) {
    // The first two cases carry the same numbers. As separate track and totaltracks fields they
    // lose bit 0x02, which the joined 3/9 keeps.
    const std::pair<ByteVector, uint32_t> cases[] = {
        {FileWithUserData({ItemList({Freeform("track", "3"), Freeform("totaltracks", "9")})}), 0x01},
        {FileWithUserData({ItemList({Freeform("track", "3/9")})}), 0x03},
        {FileWithUserData({ItemList({Freeform("totaldiscs", "2")})}, "MSNV"), 0x0B},
        {FileWithUserData({Location("", 1, 2)}, "3g2a"), 0x13},
        {FileWithUserData({ChapterList({"a", "b"})}, "3ge6"), 0x03}};
    for (const auto& [file, capabilities] : cases) EXPECT_EQ(Open(file).get_capabilities(), capabilities);
}

TEST(Lib4pm, WritesWhatChaptersHaveInCommonAsTheFileTags) {
    MemoryFile file(File({}));
    mp4_file movie = Open(file.bytes);
    movie.set_chapter_count(2);
    movie.set_chapter_tags(0, {{"artist", {.values = {"Ann"}}}, {"title", {.values = {"One"}}}});
    // Field names are compared without regard to case, so both chapters have the same artist. It
    // moves to the file's item list, while the differing titles stay with the chapters.
    movie.set_chapter_tags(1, {{"ARTIST", {.values = {"Ann"}}}, {"title", {.values = {"Two"}}}});
    movie.set_chapter_start_seconds(1, 1.0);
    movie.set_index_map_entry(1, {7, {8, 9}});
    EXPECT_EQ(FailureOf([&] { movie.set_index_map_entry(2, {}); }), "invalid chapter index");
    movie.write_in_place(file, 0x1F);

    const mp4_file written = Open(file.bytes);
    EXPECT_EQ(Occurrences(file.bytes, ItemList({TextItem("\251ART", "Ann")})), 1u);
    EXPECT_EQ(Occurrences(file.bytes, ChapterList({"One", "Two"})), 1u);
    // The segment of the second chapter, index 1, has its title left but no artist, since that is
    // already a tag of the file.
    EXPECT_EQ(
        Occurrences(file.bytes, Box("tseg", {Box("tshd", {Words({1})}), MakerMeta({MakerField("title", "Two")})})), 1u);
    EXPECT_EQ(written.get_index_map(), (index_map{{}, {7, {8, 9}}}));

    MemoryServer server;
    movie.relocate_movie(file, server);
    EXPECT_EQ(TopLevelTypes(server.file.bytes), "ftyp moov free mdat");
    // Moving the movie box shifts the media data, so the offsets in `movie` must now point into
    // the new file.
    EXPECT_TRUE(HasAt(server.file.bytes, movie.get_track(0).chunk_offsets.at(0), kMedia));
}

TEST(Lib4pm, RemapsOffsetsBeyondFourGigabytesOnlyInWideTables) {
    // Offsets inside the mdat box move by 1008 - 8 = 1000. The free box has no target, so an
    // offset that falls into it, such as 4, cannot be remapped.
    const box_layout_list layout{{.type = "free"_box, .source = 0, .size = 8},
                                 {.type = "mdat"_box, .source = 8, .size = 1ull << 33, .target = 1008}};
    const auto remap = [&](const ByteVector& table) {
        ByteVector movie = Track(AacEntry(), {table});
        offset_remapper(layout).walk_moov_chunk_offsets(movie);
        return movie;
    };
    const auto wide = [](uint64_t offset) { return FullBox("co64", {Words({1}), Words({offset}, 8)}); };
    EXPECT_EQ(remap(wide(0xFFFFFFFF)), Track(AacEntry(), {wide(0xFFFFFFFFull + 1000)}));
    // The table is changed in place and cannot widen its entries, so a result beyond 32 bits is an
    // error.
    EXPECT_EQ(FailureOf([&] { remap(FullBox("stco", {Words({1, 0xFFFFFFFF})})); }), "Overflow");
    EXPECT_EQ(FailureOf([&] { remap(wide(4)); }), "could not remap stco entry");
    // The table announces three entries but holds two.
    EXPECT_EQ(FailureOf([&] { remap(FullBox("stco", {Words({3, 8, 8})})); }), "invalid stco atom");
}

}  // namespace
}  // namespace KvMetaData::lib4pm
