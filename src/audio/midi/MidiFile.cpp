/*
 * Works out the playing time by walking the events of each track and turning its last tick into
 * seconds. The tempo map links the steps: meta events extend it while a track is read, and the
 * conversion looks up the tempo in force at a tick. Parallel tracks share the map of the first
 * track and the longest one counts, whereas sequential tracks each start with a new map and their
 * times add up.
 */
#include "audio/midi/MidiFile.h"

#include "base/ByteReader.h"

namespace KvMetaData::Midi {
namespace {

constexpr uint32_t kDefaultTempo = 500000;
constexpr uint16_t kSmpteDivision = 0x8000;
constexpr size_t kHeaderSize = 6;

constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kChannelPressure = 0xD0;
constexpr uint8_t kSysEx = 0xF0;
constexpr uint8_t kSysExEscape = 0xF7;
constexpr uint8_t kMetaEvent = 0xFF;

constexpr uint8_t kNameEvent = 0x03;
constexpr uint8_t kTempoEvent = 0x51;
constexpr size_t kTempoSize = 3;
constexpr uint32_t kLongestMetaEvent = 65535;

struct ChunkHeader {
    FourCC id = 0;
    uint32_t size = 0;
};

// A header cut short gives the id 0, which matches no chunk, so the track loop ends there.
ChunkHeader ReadMidiChunkHeader(CStream& stream) {
    const auto bytes = stream.ReadUpTo<8>();
    return bytes.Full() ? ChunkHeader{LoadBe<FourCC>(bytes), LoadBe<uint32_t>(bytes, 4)} : ChunkHeader();
}

/// Of an SMPTE division; 0 for one without ticks.
double TicksPerSecond(uint16_t division) {
    // The high byte holds the frame rate as a negative number. For 0xE728 that is 25 frames of 40
    // ticks, or 1000 ticks per second; 29 stands for 29.97.
    const int frames = -int8_t(division >> 8);
    return (frames == 29 ? 29.97 : frames) * (division & 0xFF);
}

double ComputeTrackSeconds(const MidiFileInfo& info, uint64_t ticks) {
    if (info.division & kSmpteDivision) return double(ticks) / TicksPerSecond(info.division);
    // The last event at or before `ticks`. One always exists, because the map begins at tick 0.
    // With 480 ticks per quarter note and a tempo of 500000, tick 960 lies at 1.0 second.
    const MidiTempoEvent& last = *std::prev(std::ranges::upper_bound(info.tempoMap, ticks, {}, &MidiTempoEvent::tick));
    return last.seconds + double(ticks - last.tick) * last.tempo / (info.division * 1e6);
}

HRESULT ReadMidiHeader(CStream& stream, MidiFileInfo& info) {
    ChunkHeader chunk = ReadMidiChunkHeader(stream);
    if (chunk.id == "RIFF"_4cc) {
        if (stream.Seek(sizeof(FourCC), STREAM_SEEK_CUR) < 0) return E_FAIL;  // the form type
        chunk = ReadMidiChunkHeader(stream);
        // In a RIFF form the MIDI header may be wrapped in a data chunk, whose content begins with
        // the real chunk header.
        if (chunk.id == "data"_4cc) chunk = ReadMidiChunkHeader(stream);
    }
    if (chunk.id != "MThd"_4cc || chunk.size < kHeaderSize) return E_FAIL;

    const auto bytes = stream.ReadUpTo<kHeaderSize>();
    ByteReader in(bytes);
    info.format = Format(in.U16Be());
    in.Skip(2);  // number of tracks
    info.division = in.U16Be();
    if (info.format > Format::SequentialTracks || info.division == 0) return E_FAIL;
    // Without ticks per frame the conversion to seconds would divide by zero.
    if ((info.division & kSmpteDivision) && TicksPerSecond(info.division) == 0) return E_FAIL;
    // A header may be longer than the six bytes known here; the surplus is skipped so that the
    // first track is found.
    return stream.Seek(int64_t(chunk.size - kHeaderSize), STREAM_SEEK_CUR) < 0 ? E_FAIL : S_OK;
}

uint32_t ReadVariableLengthQuantity(ByteReader& in) {
    uint32_t value = 0;
    for (uint8_t byte = 0x80; byte & 0x80;) {
        byte = in.U8();
        // Seven bits per byte, the highest first: 0x81 0x48 gives 1 * 128 + 72 = 200. Bits beyond
        // 32 are shifted out.
        value = value << 7 | (byte & 0x7F);
    }
    return value;
}

void SkipSysExData(ByteReader& in) {
    in.Skip(ReadVariableLengthQuantity(in));
}

void SkipChannelEventData(ByteReader& in, uint8_t status) {
    const uint8_t kind = status & 0xF0;
    in.Skip(kind == kProgramChange || kind == kChannelPressure ? 1 : 2);
}

HRESULT ReadMidiMetaEvent(ByteReader& in, MidiFileInfo& info, uint64_t tick) {
    const uint8_t type = in.U8();
    const uint32_t size = ReadVariableLengthQuantity(in);
    if (size > kLongestMetaEvent) return E_FAIL;
    const Bytes data = in.Take(size);
    // An event that overruns the track is no failure: its data is ignored and the ticks so far
    // still count.
    if (!in.Ok()) return S_OK;

    if (type == kNameEvent && info.format == Format::SingleTrack) info.sequenceName = AsText(UntilNul(data));
    // `tracksDone` is still 0 while the first track is read, so in a parallel file only that track
    // sets the tempo for all.
    const bool setsTempo = info.format != Format::ParallelTracks || info.tracksDone == 0;
    if (type == kTempoEvent && setsTempo && size >= kTempoSize) {
        info.AddTempoEvent(tick, LoadBe<uint32_t, kTempoSize>(data));
    }
    return S_OK;
}

/// The tick of the last event. One that overruns the track ends it.
std::optional<uint64_t> ReadTrack(Bytes track, MidiFileInfo& info) {
    ByteReader in(track);
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    while (true) {
        const uint32_t delta = ReadVariableLengthQuantity(in);
        // Checked after the delta, so a delta with no event behind it does not lengthen the track.
        if (in.AtEnd()) return tick;
        tick += delta;

        // Before there is a status to run on, a data byte is passed over.
        const uint8_t status = (in.Rest()[0] & kStatusBit) || runningStatus == 0 ? in.U8() : runningStatus;
        if (status == kMetaEvent) {
            if (FAILED(ReadMidiMetaEvent(in, info, tick))) return std::nullopt;
        } else if (status == kSysEx || status == kSysExEscape) {
            SkipSysExData(in);
        } else if (status >= kStatusBit && status < kSysEx) {
            // Only channel events set the running status; meta and SysEx events leave it as it
            // was. A status that matches no branch is passed over without data.
            runningStatus = status;
            SkipChannelEventData(in, status);
        }
    }
}

}  // namespace

void MidiFileInfo::AddTempoEvent(uint64_t tick, uint32_t tempo) {
    // Once an event lies before the last one, the map takes no more until it is reset, since the
    // lookup needs ascending ticks. Equal ticks are fine: the later event wins.
    tempoMapClosed |= tick < tempoMap.back().tick;
    // The seconds are computed before the new entry is added, so they rest on the tempo that held
    // up to this tick.
    if (!tempoMapClosed) tempoMap.push_back({tick, tempo, ComputeTrackSeconds(*this, tick)});
}

void MidiFileInfo::ResetTempoMap() {
    // This entry must stay: both the lookup and `AddTempoEvent` rely on a map that is never empty.
    tempoMap = {{.tempo = kDefaultTempo}};
    tempoMapClosed = false;
}

HRESULT ParseMidiFile(CStream& stream, MidiFileInfo& info) {
    if (!stream.SeekTo(0) || FAILED(ReadMidiHeader(stream, info))) return E_FAIL;
    for (ChunkHeader chunk; (chunk = ReadMidiChunkHeader(stream)).id == "MTrk"_4cc; ++info.tracksDone) {
        const ByteVector track = stream.ReadUpTo(chunk.size);
        const auto ticks = ReadTrack(track, info);
        if (track.size() != chunk.size || !ticks) return E_FAIL;

        const double seconds = ComputeTrackSeconds(info, *ticks);
        if (info.format == Format::SequentialTracks) {
            info.seconds += seconds;
            // Only after the track's time is computed, as that needs the tempos the track has set.
            info.ResetTempoMap();
        } else {
            info.seconds = std::max(info.seconds, seconds);
        }
    }
    return S_OK;
}

}  // namespace KvMetaData::Midi
