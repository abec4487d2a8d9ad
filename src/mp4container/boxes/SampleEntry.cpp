/*
 * Reads and writes the sample descriptions of a track. The handler type, or failing that the
 * format of the first entry, picks a family, and the family decides which fixed fields an entry
 * has and which table lists its children. An entry is read in two steps: ReadFixedFields takes the
 * fields and leaves the file at the first child, then ReadChildren walks the rest. QuickTime's
 * variants are brought into the common form on the way in, so writing produces only that form.
 * Where no codec configuration is recognised, the raw bytes of the children may be kept instead.
 */
#include "mp4container/boxes/SampleEntry.h"

#include "base/Table.h"
#include "mp4container/BoxList.h"
#include "streams/audio/Ac3Header.h"

namespace KvMetaData::Mp4 {
namespace {

using Entry = SampleEntry;

constexpr size_t kEntryReservedSize = 6;
constexpr size_t kMaxFixedSize = 512;  // the longest is QuickTime's text entry with a font name
// Bounds the recursion of ReadChildren, as 'wave' boxes can be nested in one another.
constexpr int kMaxWaveDepth = 4;

Status ReadAc3Config(ContainerFile& file, const BoxHeader& header, Entry& entry) {
    Ac3Config& config = Ensure(entry.dac3);
    config.shortForm = entry.format == "sac3"_4cc;
    const Status status = ReadLeaf<ReadFields<Ac3Config>, WriteFields<Ac3Config>>(file, header, config);
    // The channel count in the entry's own fields gives way to the one the codec states; acmod 7
    // with the low-frequency channel makes six. The short form leaves the entry's count alone.
    if (!config.shortForm) entry.sound.channels = uint16_t(Ac3ChannelCount(config.acmod, config.lfeOn));
    return status;
}

constexpr auto kEsdsRow = Row<&Entry::esds, ReadEsDescriptor, WriteEsDescriptor>("esds"_4cc, BoxId::Esds);

constexpr BoxDescriptor<Entry> kGenericChildren[] = {kEsdsRow};

constexpr BoxDescriptor<Entry> kVisualChildren[] = {
    kEsdsRow,
    Row<&Entry::avcC, ReadAvcConfig, WriteAvcConfig>("avcC"_4cc, BoxId::AvcC),
    Row<&Entry::dvc1, ReadFields<Vc1Config>, WriteVc1Config>("dvc1"_4cc, BoxId::Dvc1),
    FieldsRow<&Entry::compatibility>("uuid"_4cc, BoxId::Compatibility).WithUuid(CompatibilityBox::kUuid),
    FieldsRow<&Entry::btrt>("btrt"_4cc, BoxId::Btrt),
    FieldsRow<&Entry::d263>("d263"_4cc, BoxId::D263),
    FieldsRow<&Entry::fiel>("fiel"_4cc, BoxId::Fiel),
    Row<&Entry::mvcC, ReadMvcConfig, WriteMvcConfig>("mvcC"_4cc, BoxId::MvcC),
    FieldsRow<&Entry::pasp>("pasp"_4cc, BoxId::Pasp),
    FieldsRow<&Entry::hvcC>("hvcC"_4cc, BoxId::HvcC),
};

// 'dac3' has a reader of its own because it also sets the entry's channel count. The rows marked
// NeverWritten are recognised on reading only.
constexpr BoxDescriptor<Entry> kSoundChildren[] = {
    kEsdsRow,
    FieldsRow<&Entry::damr>("damr"_4cc, BoxId::Damr),
    FieldsRow<&Entry::dawp>("dawp"_4cc, BoxId::Dawp),
    FieldsRow<&Entry::dac3>("dac3"_4cc, BoxId::Dac3).ReadBy(ReadAc3Config),
    FieldsRow<&Entry::dec3>("dec3"_4cc, BoxId::Dec3),
    FieldsRow<&Entry::ddts>("ddts"_4cc, BoxId::Ddts),
    Row<&Entry::alac, ReadAlacConfig, WriteFields<AlacConfig>>("alac"_4cc, BoxId::Alac),
    Row<&Entry::chan, ReadChannelLayout, WriteFields<ChannelLayout>>("chan"_4cc, BoxId::Chan),
    Row<&Entry::enda, ReadFields<Endianness>>("enda"_4cc, BoxId::Enda).NeverWritten(),
    Row<&Entry::devc, ReadFields<UnreadConfig>>("devc"_4cc, BoxId::Devc).NeverWritten(),
    Row<&Entry::dqcp, ReadFields<UnreadConfig>>("dqcp"_4cc, BoxId::Dqcp).NeverWritten(),
    Row<&Entry::dsmv, ReadFields<UnreadConfig>>("dsmv"_4cc, BoxId::Dsmv).NeverWritten(),
};

constexpr BoxDescriptor<Entry> kTextChildren[] = {FieldsRow<&Entry::ftab>("ftab"_4cc, BoxId::Ftab)};

// For a track whose handler is unknown, or comes after its sample table.
std::optional<EntryFamily> FamilyOfFormat(FourCC format) {
    constexpr FourCC kVisual[] = {"mp4v"_4cc, "avc1"_4cc, "vc-1"_4cc, "s263"_4cc};
    constexpr FourCC kSound[] = {"mp4a"_4cc, "m4ae"_4cc, "samr"_4cc, "sawb"_4cc, "sawp"_4cc, "sac3"_4cc, "twos"_4cc,
                                 "ac-3"_4cc, "ec-3"_4cc, "dtsc"_4cc, "dtsh"_4cc, "dtsl"_4cc, "dtse"_4cc, "alac"_4cc};
    if (Contains(kVisual, format)) return EntryFamily::Visual;
    if (Contains(kSound, format)) return EntryFamily::Sound;
    if (format == "tx3g"_4cc) return EntryFamily::Text;
    // Without a family ReadSampleDescription stores no entries at all.
    return std::nullopt;
}

bool AllowsQuickTimeSound(const ContainerFile& file) {
    const FileTypeBox* type = file.root.ftyp.get();
    // A file without an 'ftyp' box counts as QuickTime, whose older files have none.
    return !type || type->majorBrand == "qt  "_4cc || Contains(type->compatibleBrands, "qt  "_4cc);
}

// A codec of the WAV world in a QuickTime file.
bool IsWaveCodec(FourCC format) {
    return FourCcText(format).starts_with("ms") || format == ".mp3"_4cc;
}

// Some writers add the fields of version 1 to an entry of variable compression and still call it version 0.
bool IsMislabelledVersion1(const SoundFields& sound, const BoxHeader& header, Bytes following) {
    // Looks at the four bytes where the type of a first child would be. If 'esds' stands there,
    // the entry really is version 0; with the version 1 fields it is the number of bytes per
    // packet, and a 2 there is not printable.
    constexpr uint16_t kVariableCompression = 0xFFFE;
    return sound.version == 0 && sound.compressionId == kVariableCompression && header.size >= 64 &&
           !IsPrintableFourCc(LoadBe<uint32_t>(following, 4));
}

// Moves `childrenStart` when the structure states its own size.
Status ReadQuickTimeSound(BoxReader& in, const BoxHeader& header, SoundFields& sound,
                          std::optional<uint64_t>& childrenStart) {
    constexpr uint32_t kVersion2Size = 72;
    // Has to come first, as the branches below go by the version it corrects.
    if (IsMislabelledVersion1(sound, header, in.Rest())) sound.version = 1;
    if (sound.version == 1) {
        in(sound.samplesPerPacket, sound.bytesPerPacket, sound.bytesPerFrame, sound.bytesPerSample);
        // Two bytes per packet make samples of 16 bits.
        sound.sampleSize = uint16_t(sound.bytesPerPacket * 8);
    } else if (sound.version == 2) {
        // Counted from the start of the entry's box header, not from this field: a box at 1000
        // with a size of 72 has its first child at 1072.
        const uint32_t structureSize = in.U32Be();
        if (structureSize < kVersion2Size) return Status::Malformed;
        // Version 2 gives the rate as a floating-point number, kept here as whole hertz; a rate
        // that does not fit becomes 0.
        sound.samplingRate = DoubleToUint32(in.F64Be());
        in.Bits(32, sound.channels).ReservedBytes(4);
        in(sound.bytesPerSample, sound.bytesPerFrame, sound.bytesPerPacket, sound.samplesPerPacket);
        // Taken over without the factor of 8 of version 1, since this field already counts bits in
        // version 2.
        sound.sampleSize = uint16_t(sound.bytesPerSample);
        childrenStart = header.start + structureSize;
    }
    return Status::Ok;
}

// Follows the order of QuickTime's own text entry, which differs from that of 'tx3g', but fills
// the same fields.
void ReadQuickTimeText(BoxReader& in, Entry& entry) {
    TextFields& text = entry.text;
    const auto readColour = [&](TextFields::Colour& c) { in.Bits(16, c[0]).Bits(16, c[1]).Bits(16, c[2]); };
    in(text.displayFlags).Bits(32, text.horizontalJustification);
    readColour(text.backgroundColour);
    in(text.textBox).ReservedBytes(8);
    in(text.fontId).Bits(16, text.faceFlags).ReservedBytes(3);
    readColour(text.textColour);
    // The font name is optional and has a length byte in front. It goes into the font table a
    // 'tx3g' entry would have as a child, under the id read above.
    if (!in.AtEnd()) in.Sized(8, Ensure(entry.ftab).fonts.emplace_back(FontTable::Font{.id = text.fontId}).name);
}

Status WriteFixedFields(BoxWriter& out, const Entry& entry, EntryFamily family) {
    out.ReservedBytes(kEntryReservedSize)(entry.dataReferenceIndex);
    if (family == EntryFamily::Visual) out(entry.visual);
    if (family == EntryFamily::Text) out(entry.text);
    if (family == EntryFamily::Sound) {
        // Works on a copy because the entry must keep its version and rate.
        SoundFields sound = entry.sound;
        // Only version 2 holds whole hertz; the written field is fixed-point, which is how the
        // other versions already hold it.
        if (sound.version == 2) sound.samplingRate = SoundFields::FixedRate(sound.samplingRate);
        // The output is version 0 whatever was read, so the extra fields of versions 1 and 2 are
        // not written.
        sound.version = 0;
        out(sound);
    }
    return Status::Ok;
}

// Leaves the position at the first child.
Status ReadFixedFields(ContainerFile& file, const BoxHeader& header, Entry& entry, EntryFamily family) {
    const uint64_t start = file.io.Tell();
    BoxReader in = ReadStartOfBody(file, header, kMaxFixedSize);
    // Taken before any field is read, so that it starts with the first byte of the body.
    const Bytes fields = in.Rest();
    std::optional<uint64_t> childrenStart;
    Status status = Status::Ok;

    in.ReservedBytes(kEntryReservedSize)(entry.dataReferenceIndex);
    if (family == EntryFamily::Visual) {
        in(entry.visual);
    } else if (family == EntryFamily::Sound) {
        in(entry.sound);
        // Only QuickTime adds fields by version. In other files the children follow the common
        // fields directly, whatever version is stated.
        if (AllowsQuickTimeSound(file)) status = ReadQuickTimeSound(in, header, entry.sound, childrenStart);
    } else if (family == EntryFamily::Text && entry.format == "tx3g"_4cc) {
        in(entry.text);
    } else if (family == EntryFamily::Text) {
        if (entry.format != "text"_4cc) return Status::Malformed;
        ReadQuickTimeText(in, entry);
        file.NoteLoss();
        // Nothing after a QuickTime text entry's fields is read as a child; the position goes
        // straight to the end of the box.
        childrenStart = header.End();
    }
    // Only the bytes consumed so far are compared with what would be written; the children are not
    // part of it.
    CheckRewrite(file, fields.first(in.Position()),
                 [&](BoxWriter& out) { return WriteFixedFields(out, entry, family); });
    // A start stated by the structure wins over the place where reading stopped. The minimum keeps
    // a size that is too large from leading out of the box.
    file.io.Seek(std::min(childrenStart.value_or(start + in.Position()), header.End()));
    return status;
}

// Stores the codec's WAV header as the decoder information of an 'esds' it creates, so that later
// code finds it where other codecs have theirs. An 'esds' already present is not replaced.
Status ReadWaveFormatChild(ContainerFile& file, const BoxHeader& child, Entry& entry) {
    if (entry.esds) return Status::AlreadyPresent;
    file.NoteLoss();
    return ParseBody(file, child, [&](BoxReader& in) {
        in.Tail(Ensure(entry.esds).decoderSpecificInfo);
        return Status::Ok;
    });
}

Status ReadChildren(ContainerFile& file, const BoxHeader& parent, Entry& entry, EntryFamily family, int depth = 0) {
    return ForEachChild(file, parent, Overrun::IsCut, [&](const BoxHeader& child) {
        if (family == EntryFamily::Sound) {
            // The children of a 'wave' box are stored in the same entry as if they stood directly
            // in it. Past the depth limit the box is looked up like any other, and having no row
            // it is skipped.
            if (child.type == "wave"_4cc && depth < kMaxWaveDepth) {
                file.NoteLoss();
                return ReadChildren(file, child, entry, family, depth + 1);
            }
            // A channel layout is taken only after an 'alac' box and only once, so the order of
            // the two boxes matters.
            if (child.type == "chan"_4cc && (!entry.alac || entry.chan)) return file.NoteLoss();
            // Inside such an entry the codec's header is a box of the entry's own type, which no
            // table could list.
            if (child.type == entry.format && IsWaveCodec(entry.format)) return ReadWaveFormatChild(file, child, entry);
        }
        const BoxDescriptor<Entry>* row = FindBoxRow(SampleEntryChildren(family), child);
        if (!row) return SkipUnknownBox(file, child);
        // The child has to exist before its row reads into it. A failure here ends the whole walk.
        if (const Status status = SampleEntryCreateChild(entry, family, row->id); Failed(status)) return status;
        return row->Read(file, child, entry);
    });
}

// Tells whether the children's raw bytes are kept. For sound and video that is when none of the
// listed configurations turned up, but 'hvcC' keeps them in any case. WAV codecs and the remaining
// families do not.
bool KeepsExtension(const Entry& e, EntryFamily family) {
    if (family == EntryFamily::Visual) return e.hvcC || !(e.esds || e.avcC || e.dvc1 || e.d263 || e.fiel);
    return family == EntryFamily::Sound && !IsWaveCodec(e.format) &&
           !(e.esds || e.damr || e.dawp || e.dac3 || e.dec3 || e.ddts || e.alac || e.enda);
}

Status ReadEntry(ContainerFile& file, const BoxHeader& header, Entry& entry, EntryFamily family) {
    entry.format = header.type;
    // Of a hint entry only the format is stored, and the loss is noted.
    if (family == EntryFamily::Hint) return file.NoteLoss();
    if (const Status status = ReadFixedFields(file, header, entry, family); Failed(status)) return status;

    // ReadChildren moves the position, so the start is remembered for a second pass over the same
    // bytes.
    const uint64_t childrenStart = file.io.Tell();
    if (const Status status = ReadChildren(file, header, entry, family); Failed(status)) return status;
    if (KeepsExtension(entry, family)) {
        file.io.Seek(childrenStart);
        // If the bytes cannot be kept, the extension is left empty and the entry still counts as
        // read.
        entry.extension = file.io.Keep(file.io.LeftBefore(header.End())).value_or(Bytes());
    }
    return Status::Ok;
}

}  // namespace

EntryFamily EntryFamilyOf(HandlerType type) {
    switch (type) {
        case HandlerType::Video:
        case HandlerType::Interleaved: return EntryFamily::Visual;
        case HandlerType::Sound: return EntryFamily::Sound;
        case HandlerType::Hint: return EntryFamily::Hint;
        case HandlerType::Text: return EntryFamily::Text;
        // Unknown ends up here too, so a track without a usable handler starts out as Generic
        // until its first entry is seen.
        default: return EntryFamily::Generic;
    }
}

BoxList<SampleEntry> SampleEntryChildren(EntryFamily family) {
    switch (family) {
        case EntryFamily::Generic: return kGenericChildren;
        case EntryFamily::Visual: return kVisualChildren;
        case EntryFamily::Sound: return kSoundChildren;
        case EntryFamily::Text: return kTextChildren;
        // Hint entries have no table, so no child of theirs is found or created.
        default: return {};
    }
}

Status SampleEntryCreateChild(SampleEntry& entry, EntryFamily family, BoxId id) {
    // A second 'pasp' replaces the first: the old one is freed so that creating it again starts
    // afresh.
    if (id == BoxId::Pasp) BoxFreeChild(entry, SampleEntryChildren(family), id);
    return BoxCreateChild(entry, SampleEntryChildren(family), id);
}

Status ReadSampleDescription(ContainerFile& file, const BoxHeader& header, SampleDescription& box) {
    uint32_t count = 0;
    ReadStartOfBody(file, header, 8)(box.full, count);
    // Depends on the handler box having been read before this one; otherwise the type is Unknown
    // and the first entry's format decides.
    const HandlerType handler = TrackGetHandlerType(file.TrackBeingRead());
    box.family = EntryFamilyOf(handler);

    return ForEachChild(file, header, Overrun::IsCut, [&](const BoxHeader& child) {
        if (handler == HandlerType::Unknown && box.entries.empty()) {
            const std::optional<EntryFamily> family = FamilyOfFormat(child.type);
            // Setting the count to 0 makes the test below turn away this entry and all later ones,
            // even those of a known format.
            if (!family) count = 0;
            box.family = family.value_or(box.family);
        }
        // Entries beyond the stated count are left out and noted as a loss.
        if (box.entries.size() == count) return file.NoteLoss();
        return ReadEntry(file, child, box.entries.emplace_back(), box.family);
    });
}

Status WriteSampleDescription(BoxWriter& out, const SampleDescription& box) {
    // Hint entries were stored without their fields, so none is written and the count says 0.
    const auto entries = std::span(box.entries).first(box.family == EntryFamily::Hint ? 0 : box.entries.size());
    out(box.full).U32Be(entries.size());
    for (const Entry& entry : entries) {
        const Status status = out.Box(entry.format, [&] {
            WriteFixedFields(out, entry, box.family);
            return BoxWriteChildren(out, entry, SampleEntryChildren(box.family));
        });
        if (Failed(status)) return status;
    }
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
