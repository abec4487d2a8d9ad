// The playing time and the name of a Standard MIDI File, bare or inside a RIFF form.
#pragma once

#include <string>

#include "lib/Stream.h"

namespace KvMetaData::Midi {

enum class Format : uint16_t { SingleTrack, ParallelTracks, SequentialTracks };

struct MidiTempoEvent {
    uint64_t tick = 0;
    uint32_t tempo = 0;  // microseconds per quarter note
    double seconds = 0;  // at that tick
};

struct MidiFileInfo {
    MidiFileInfo() { ResetTempoMap(); }

    void AddTempoEvent(uint64_t tick, uint32_t tempo);
    void ResetTempoMap();

    Format format = Format::SingleTrack;
    uint16_t division = 0;  // ticks per quarter note, or an SMPTE frame rate and the ticks per frame
    uint32_t tracksDone = 0;
    double seconds = 0;
    std::vector<MidiTempoEvent> tempoMap;  // in the order of their ticks, from 0
    bool tempoMapClosed = false;           // an event came out of order
    std::string sequenceName;
};

/// E_FAIL for a bad header or a track that is cut short. The first chunk that is no track ends the file.
HRESULT ParseMidiFile(CStream& stream, MidiFileInfo& info);

}  // namespace KvMetaData::Midi
