// Opening a file: finding the movie box, merging its tag sources, and working out duration and chapters.
#include <algorithm>
#include <stdexcept>

#include "mp4tags/lib4pm/Mp4File.h"
#include "mp4tags/qrt/NumberText.h"
#include "streams/audio/AacConfig.h"

namespace KvMetaData::lib4pm {
namespace {

// Positions count from 0 among the tokens of the text, which are separated by spaces.
constexpr size_t kGaplessDelayToken = 1;
constexpr size_t kGaplessSamplesToken = 3;
// All five bits of the AAC object type set, which means that six more bits follow with the real
// type.
constexpr uint8_t kEscapedObjectType = 0xF8;

/// In units of 100 ns.
struct Presentation {
    uint64_t start;
    uint64_t end;
};

brand_family ReadBrand(atom_reader& fileType) {
    std::array<uint8_t, 4> brand{};
    // Only the first four bytes, the major brand, are looked at. A prefix is enough for 3GPP, so
    // "3gp4" and "3gp5" both match.
    if (fileType.read(brand) < brand.size()) return brand_family::other;
    if (StartsWith(brand, "MSNV")) return brand_family::msnv;
    return StartsWith(brand, "3gp") || StartsWith(brand, "3g2") ? brand_family::three_gpp : brand_family::other;
}

qrt::shared_bytes LoadPayload(atom_reader& payload, uint64_t offset, placed_payload loaded) {
    // The caller's bytes are used only if both position and length match this payload; otherwise
    // it is read from the file. Borrowed bytes are not copied, so the caller has to keep them.
    if (loaded.offset == offset && loaded.bytes.size() == payload.left())
        return qrt::shared_bytes::borrow(loaded.bytes);
    return qrt::shared_bytes(read_rest(payload));
}

void read_xmp_uuid_box(qrt::shared_bytes& packet, atom_reader& payload) {
    // A box too short for the rest of its UUID leaves the packet as it was.
    if (payload.left() < kUuidTailSize) return;
    const qrt::shared_bytes bytes(read_rest(payload));
    packet = bytes.share(bytes.view().subspan(kUuidTailSize));
}

uint64_t ParseHexToken(std::string_view token) {
    uint64_t value = 0;
    for (const char c : token) {
        const size_t digit = std::string_view("0123456789abcdef").find(qrt::fold_case(c));
        // A character that is no hex digit counts as 0 but still takes a place, so "1g" gives 16.
        // Beyond 16 digits the leading ones are shifted out.
        value = value << 4 | (digit == qrt::kNotFound ? 0 : digit);
    }
    return value;
}

/// 0 unless the track is AAC with a configuration that names one of the usual rates.
uint32_t ConfiguredSamplingRate(const track_info& track) {
    const ByteVector& config = track.decoder_config;
    if (track.kind != track_kind::aac || config.size() < 2) return 0;
    const bool escaped = (config[0] & kEscapedObjectType) == kEscapedObjectType;
    // The four bits of the rate index follow the 5-bit type, or the 11 bits of an escaped one,
    // hence the shift by 7 or 1. The bytes 12 10 (hex) give 0x1210 >> 7 & 0x0F = 4, which stands
    // for 44,100 Hz.
    return AacSamplingRate(LoadBe<uint16_t>(config) >> (escaped ? 1 : 7) & 0x0F);
}

std::optional<Presentation> GaplessPresentation(const movie_box& movie) {
    const meta_entry* item =
        movie.item_list.content ? find_field(movie.item_list.content->entries, "ITUNSMPB") : nullptr;
    const auto gapless = item ? parse_gapless_info(first_value(*item)) : std::nullopt;
    const auto audio = std::ranges::find_if(movie.tracks, is_audio, &track_info::kind);
    const uint32_t rate = audio == movie.tracks.end() ? 0 : ConfiguredSamplingRate(*audio);
    // The item counts samples, so without a known rate it cannot be turned into time and
    // PlainPresentation takes over.
    if (!gapless || rate == 0) return std::nullopt;
    return Presentation{to_100ns(gapless->delay, rate), to_100ns(gapless->end, rate)};
}

/// The last audio track decides, or else the movie header.
Presentation PlainPresentation(const movie_box& movie) {
    Presentation audio{};
    for (const track_info& track : movie.tracks) {
        if (!is_audio(track.kind)) continue;
        audio = {to_100ns(encoder_delay(track), track.time_scale), to_100ns(track.duration, track.time_scale)};
    }
    // Without an audio track both values are 0, so the test fails and the header decides. The same
    // happens when the delay reaches the duration.
    return audio.start < audio.end ? audio : Presentation{0, to_100ns(movie.header.duration, movie.header.time_scale)};
}

}  // namespace

uint64_t to_100ns(uint64_t value, uint32_t scale) {
    // Adding half the scale rounds to the nearest unit: 1024 samples at 44,100 Hz give 232,200. A
    // scale of 0 gives 0 instead of a division by zero.
    return scale == 0 ? 0 : (value * kUnitsPerSecond + scale / 2) / scale;
}

std::optional<gapless_info> parse_gapless_info(std::string_view text) {
    std::array<uint64_t, kGaplessSamplesToken + 1> tokens{};
    for (uint64_t& token : tokens) {
        // When no token is left, the search finds nothing and the minimum removes all that
        // remains, so missing tokens become 0.
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        const std::string_view digits = text.substr(0, text.find(' '));
        token = ParseHexToken(digits);
        text.remove_prefix(digits.size());
    }
    // The text "0 840 0 1000" gives a delay of 2112 and 4096 samples, so the end is 6208.
    const gapless_info info{tokens[kGaplessDelayToken], tokens[kGaplessDelayToken] + tokens[kGaplessSamplesToken]};
    // This rejects a sample count of 0, and also a sum that has wrapped around.
    if (info.end <= info.delay) return std::nullopt;
    return info;
}

void mp4_file::open(file_reader& reader, bool seekable, uint32_t options, placed_payload loadedMovie) {
    Mp4LocateMovie(reader, seekable, options, loadedMovie);
    finish_open();
}

void mp4_file::Mp4LocateMovie(file_reader& reader, bool seekable, uint32_t options, placed_payload loadedMovie) {
    bool movieSeen = false;
    const auto visit = [&](const box_header& header, uint64_t offset, atom_reader& payload) {
        switch (header.type) {
            case "ftyp"_box: m_brand = ReadBrand(payload); break;
            case kXmpBox: read_xmp_uuid_box(m_xmp, payload); break;
            case "moov"_box:
                if (std::exchange(movieSeen, true)) throw exception("duplicate moov box");
                // The position is that of the whole box with its header, whereas LoadPayload is
                // given the offset behind the header.
                m_position = {.offset = offset, .size = header.size()};
                m_movie = qrt::make_rc_container<const movie_box>(
                    read_movie(LoadPayload(payload, offset + header.header_length, loadedMovie), options));
                break;
            case "mdat"_box:
                // A stream cannot come back to the media data once the movie box has been found
                // behind it.
                if (!seekable && !movieSeen) throw std::runtime_error("attempting to stream a non-optimized file");
                // A stream ends its walk here, so boxes after the media data are not seen; a
                // seekable file is walked to its end.
                return seekable;
            default: break;
        }
        return true;
    };
    const uint64_t walked = walk_streamed_atoms(reader, reader.get_size(), visit);
    if (!movieSeen) throw exception_no_movie();
    m_position.file_end = walked;
}

void mp4_file::finish_open() {
    m_tags = m_movie->merged_tags();
    m_covers = m_movie->merged_covers();
    // This needs m_tags for the titles. Chapters that are already there stay, and so does
    // m_duration, which build_chapters sets.
    if (m_chapters.empty()) build_chapters();
    // An index is taken only if it has one record per chapter, so the chapters must be settled
    // first.
    m_index = m_movie->index.size() == m_chapters.size() ? m_movie->index : index_map();
}

void mp4_file::build_chapters() {
    const auto gapless = GaplessPresentation(*m_movie);
    const Presentation presentation = gapless ? *gapless : PlainPresentation(*m_movie);
    m_duration = presentation.end;

    const auto& stored = m_movie->chapters;
    // With gapless information a single stored chapter does not make a list, as 1 > 1 is false;
    // without it, 1 > 0 makes it one.
    m_chaptersListed = stored.size() > (gapless ? 1 : 0);
    // One chapter without a title of its own, such as the one that holds the encoder delay, stands for the whole file
    // and bears the file's title.
    const meta_entry* title = find_field(m_tags, kTitleField);
    m_titleFollowsFile =
        !m_chaptersListed || (stored.size() == 1 &&
                              (stored.front().title.empty() || (title && stored.front().title == first_value(*title))));
    if (!m_chaptersListed) return m_chapters.push_back({.start = presentation.start});

    m_chapters.resize(stored.size());
    const auto& maker = m_movie->maker.content;
    // Backwards, so that the first segment of a chapter counts.
    for (size_t i = maker ? maker->segments.size() : 0; i-- > 0;) {
        const chapter_segment& segment = maker->segments[i];
        // Segments count chapters from 0; those beyond the stored list are ignored.
        if (segment.chapter < m_chapters.size()) m_chapters[segment.chapter].entries = segment.entries;
    }
    for (size_t i = 0; i < stored.size(); ++i) {
        entry_map& entries = m_chapters[i].entries;
        m_chapters[i].start = stored[i].start;
        // Runs after the segments were assigned, so a title from the maker's box wins over the one
        // in the chapter list.
        supply_chapter_field(entries, m_tags, kTitleField, stored[i].title);
        // Track numbers, counted from 1, are supplied only to several chapters of a movie without
        // a maker's box that was read.
        if (stored.size() > 1 && !maker) supply_chapter_field(entries, m_tags, kTrackField, qrt::print_uint(i + 1));
    }
}

}  // namespace KvMetaData::lib4pm
