// The factory for MIDI files.

#include "audio/Factories.h"
#include "audio/midi/MidiFile.h"
#include "base/Text.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{
    .mimeTypes = {u"audio/midi"},
    .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}},
};

class CMetaDataFactoryMidi final : public CFormatFactory {
public:
    CMetaDataFactoryMidi() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        // The stream is described before anything is parsed, so a file with unreadable contents is
        // still reported as MIDI with one audio stream.
        const Properties audio = file.AddStream(u"AUDIO", u"MIDI");
        file.Set(Property::ContainerFormat, u"MIDI");
        audio.Set(Property::OriginalStreamNumber, 0);

        Midi::MidiFileInfo info;
        // A parse failure is no error for the caller. Duration and title are then left out
        // altogether, even if some tracks had already added to `info`.
        if (FAILED(Midi::ParseMidiFile(stream, info))) return S_OK;
        // A file without tracks, or with events at tick 0 only, has no length and gets no
        // duration.
        if (info.seconds > 0) {
            SetRoundedDuration(file, info.seconds);
            SetRoundedDuration(audio, info.seconds);
        }
        if (!info.sequenceName.empty()) file.Set(Property::Title, FromAnsi(info.sequenceName));
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryMidi(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryMidi>(handler);
}

}  // namespace KvMetaData
