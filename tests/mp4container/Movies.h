// Builds small box files and AVI files, and opens them from memory.
#pragma once

#include <gtest/gtest.h>

#include "mp4container/Container.h"
#include "support/Builders.h"

namespace KvMetaData::Mp4::Movies {

using namespace Testing;
using Pieces = std::initializer_list<Bytes>;

inline ByteVector Zeros(size_t count) {
    return ByteVector(count);
}

// Each word is written as 32 bits, big-endian. The elements are signed and 64 bits wide so that
// one list can hold both -1, written as FF FF FF FF, and unsigned values beyond int, such as
// 4'000'000'000.
inline ByteVector Words(std::initializer_list<int64_t> words) {
    ByteWriter out;
    for (const int64_t word : words) out.U32Be(uint64_t(word));
    return out.Take();
}

inline ByteVector Box(std::string_view type, Pieces pieces = {}) {
    const ByteVector body = Join(pieces);
    // The size field counts its own 4 bytes and the 4 of the type, so a box without pieces has
    // size 8. The fixed 8 holds only for types of four characters.
    return ByteWriter().U32Be(8 + body.size()).Text(type).Put(body).Take();
}

/// A full box of version 0 whose body is 32-bit words.
inline ByteVector Table(std::string_view type, std::initializer_list<int64_t> words) {
    return Box(type, {Zeros(4), Words(words)});
}

// The ten words and 38 zeros make up the 78 fixed bytes of a visual sample entry: data reference
// 1, 64 by 48 pixels, 72 dpi both ways. Child boxes are expected right after them, so their total
// must stay 78.
inline ByteVector VisualEntry(std::string_view format, Pieces children = {}) {
    return Box(format, {Words({0, 1, 0, 0, 0, 0, 64 << 16 | 48, 72 << 16, 72 << 16, 0}), Zeros(38), Join(children)});
}

/// Stereo, 16 bits, 44100 Hz.
inline ByteVector SoundEntry(std::string_view format, Pieces rest = {}, int version = 0, int64_t compression = 0) {
    // The rate is a 16.16 number, and 44100 shifted by 16 overflows an int, hence the `ll`.
    // `version` only sets the field: the extra fields of version 1 or 2 must come first in `rest`.
    return Box(format, {Words({0, 1, version << 16, 0, 2 << 16 | 16, compression << 16, 44100ll << 16}), Join(rest)});
}

inline ByteVector Esds(uint8_t objectType, Bytes config) {
    ByteWriter out;
    // Each length counts all that follows it in its descriptor. With a config of 2 bytes, the
    // outer one is 25 and the decoder's 17. Lengths take one byte here, whose top bit would mean
    // that more follow, so a config may have at most 104 bytes.
    out.Zeros(4).U8(3).U8(23 + config.size()).Zeros(3).U8(4).U8(15 + config.size()).U8(objectType).U8(0x15).Zeros(11);
    return Box("esds", {out.U8(5).U8(config.size()).Put(config).Put(Hex("06 01 02")).View()});
}

/// By default a video track of three samples of one second, in the first 12 bytes of the file.
struct TrackRecipe {
    uint32_t id = 1;
    std::string_view handler = "vide";
    ByteVector entry = VisualEntry("test");
    // One chunk at offset 0 holds three samples of 4 bytes. A test that sets `tables` replaces all
    // four boxes, not just the one it names.
    ByteVector tables =
        Join({Table("stts", {1, 3, 1000}), Table("stsc", {1, 1, 3, 1}), Table("stsz", {4, 3}), Table("stco", {1, 0})});
    ByteVector more;  // children of 'trak'
    uint32_t timeScale = 1000;
    // Three letters of 5 bits, each less 0x60: 21, 14 and 4 are "und".
    uint16_t language = 0x55C4;
    Matrix matrix = kIdentityMatrix;
};

// The durations in 'tkhd' and 'mdhd' stay 0, so a duration that a test sees was worked out from
// the tables, edits or fragments.
inline ByteVector Trak(const TrackRecipe& recipe = {}) {
    ByteWriter header;
    header.Put(Words({7, 0, 0, recipe.id})).Zeros(24);
    for (const int32_t value : recipe.matrix) header.U32Be(uint32_t(value));
    const ByteVector stsd = Box("stsd", {Words({0, 1}), recipe.entry});
    return Box("trak", {Box("tkhd", {header.Zeros(8).View()}), recipe.more,
                        Box("mdia", {Table("mdhd", {0, 0, recipe.timeScale, 0, recipe.language << 16}),
                                     Box("hdlr", {Zeros(8), Raw(recipe.handler), Zeros(12)}),
                                     Box("minf", {recipe.handler == "vide" ? Table("vmhd", {0, 0}) : ByteVector(),
                                                  Box("stbl", {stsd, recipe.tables})})})});
}

inline ByteVector NoSamples() {
    return Join({Table("stts", {0}), Table("stsc", {0}), Table("stsz", {0, 0}), Table("stco", {0})});
}

// The first four characters become the major brand, and the whole string, that brand included, the
// list of compatible ones.
inline ByteVector Ftyp(std::string_view brands = "isom") {
    return Box("ftyp", {Raw(brands.substr(0, 4)), Zeros(4), Raw(brands)});
}

inline ByteVector Moov(Pieces children, uint32_t timeScale = 1000) {
    return Box("moov", {Box("mvhd", {Words({0, 0, 0, timeScale}), Zeros(84)}), Join(children)});
}

inline ByteVector MovieFile(Pieces children) {
    return Join({Ftyp(), Moov(children)});
}

inline ByteVector LittleWords(std::initializer_list<int64_t> words) {
    ByteWriter out;
    for (const int64_t word : words) out.U32Le(uint64_t(word));
    return out.Take();
}

/// For "RIFF" and "LIST", the form or list type follows in `id`.
inline ByteVector Chunk(std::string_view id, Pieces pieces) {
    // "LISTstrl" becomes a LIST whose size includes the 4 bytes of "strl"; a plain id of four
    // characters adds nothing here.
    const ByteVector body = Join({Raw(id.substr(4)), Join(pieces)});
    // RIFF chunks start at even offsets. The padding byte after an odd body is not counted in the
    // size.
    return ByteWriter().Text(id.substr(0, 4)).U32Le(body.size()).Put(body).Zeros(body.size() % 2).Take();
}

/// `kind` is the stream's type and handler. Its rate is 25 and its length 2.
inline ByteVector AviStream(std::string_view kind, Bytes format, Bytes more = {}, int64_t start = 0) {
    return Chunk("LISTstrl", {Chunk("strh", {Raw(kind), LittleWords({0, 0, 0, 1, 25, start, 2, 0, 0, 0})}),
                              Chunk("strf", {format}), more});
}

inline ByteVector Bitmap(std::string_view compression, int height = 48) {
    return Join({LittleWords({40, 64, height, 24 << 16 | 1}), Raw(compression), Zeros(20)});
}

inline ByteVector AviFile(Pieces streams, Pieces rest) {
    return Chunk("RIFFAVI ", {Chunk("LISThdrl", {Chunk("avih", {Zeros(56)}), Join(streams)}), Join(rest)});
}

// The members' order matters: the stream is built over `m_bytes`, and the file, which was given a
// pointer to the stream, is destroyed before both.
class Opened {
public:
    explicit Opened(Bytes bytes, ContainerMode mode = ContainerMode::Read, ContainerFileParams params = {})
        : m_bytes(ToVector(bytes)), m_io(m_bytes) {
        params.io = &m_io;
        status = OpenContainerFile(m_file, params, mode);
    }

    /// These throw when there is no such thing, which fails the test.
    ContainerFile& File() const {
        return m_file ? *m_file : throw std::runtime_error("status " + std::to_string(int(status)));
    }
    Track& TrackAt(size_t index = 0) const { return *File().root.moov->tracks.at(index); }
    SampleTable& Tables(size_t index = 0) const { return *TrackGetBox<BoxId::Stbl>(TrackAt(index)); }

    TrackInfo Info(uint32_t trackId = 1) const {
        TrackInfo info;
        EXPECT_EQ(ContainerGetTrackInfo(File(), trackId, info), Status::Ok);
        return info;
    }

    MovieInfo Facts() const {
        MovieInfo info;
        EXPECT_EQ(ContainerGetMovieInfo(File(), info), Status::Ok);
        return info;
    }

    /// All that the cursor gives, each as "bytes@decode time+offset/duration", with a star for a sync sample.
    std::string Samples(uint32_t trackId = 1) const {
        std::string text;
        ByteVector buffer(64);
        // Any failure ends the loop, not just the end of the track: a sample of more than 64 bytes
        // cuts the text short too. The cursor belongs to the file, so a second call goes on from
        // where the first stopped.
        for (SampleBuffer s{.buffer = buffer}; !Failed(ContainerReadSample(File(), trackId, s));) {
            text += (text.empty() ? "" : " ") + std::string(AsText(s.Data())) + "@" + std::to_string(s.decodeTime);
            if (s.compositionOffset != 0) text += "+" + std::to_string(s.compositionOffset);
            text += "/" + std::to_string(s.duration) + (s.isSync ? "*" : "");
        }
        return text;
    }

    Status status;

private:
    ByteVector m_bytes;
    MemStream m_io;
    std::unique_ptr<ContainerFile> m_file;
};

}  // namespace KvMetaData::Mp4::Movies
