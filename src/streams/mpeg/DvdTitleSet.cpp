/*
 * Reads the languages, sub-stream ids and aspect ratio of a DVD title set from its IFO file.
 * FindDvdTitleSetInfo turns the path of a VOB file into that of the IFO file, loads it and hands
 * the bytes to ParseDvdTitleSet. The attribute tables come first and give entries with a language
 * and the base id of their coding. The program chains are walked after them, and their stream
 * controls turn base ids into actual sub-stream ids. A chain that is cut short ends the walk, and
 * what was found by then stays.
 */
#include "streams/mpeg/DvdTitleSet.h"

#include "base/Ascii.h"
#include "base/ByteReader.h"
#include "base/Table.h"
#include "lib/Stream.h"
#include "platform/FileName.h"
#include "platform/FileStream.h"
#include "platform/Folder.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr size_t kSectorSize = 2048;
constexpr size_t kMaxIfoSize = 4 * MiB;

constexpr size_t kChainTableSectorOffset = 0x0CC;
constexpr size_t kVideoAttributesOffset = 0x200;
// This offset and the next point at a 16-bit count and not at the first entry: the audio entries
// start at 0x204.
constexpr size_t kAudioAttributesOffset = 0x202;
constexpr size_t kSubpictureAttributesOffset = 0x254;

constexpr size_t kAudioAttributeSize = 8;
constexpr size_t kSubpictureAttributeSize = 6;
constexpr size_t kAudioControls = 8;
constexpr size_t kSubpictureControls = 32;
constexpr size_t kCommandSize = 8;  // also that of the command table's header
constexpr size_t kCellPlaybackSize = 24;
constexpr size_t kCellPositionSize = 4;

constexpr uint8_t kNormalAspect = 0;
constexpr uint8_t kWideAspect = 3;
constexpr uint8_t kFirstSubpictureId = 0x20;

struct AudioCoding {
    int mode;
    uint32_t baseId;
};

// The mode is the top three bits of an entry's first byte: 0x80 gives 4, with ids from 0xA0. A
// mode not listed here gets a base of 0.
constexpr AudioCoding kAudioCodings[] = {{0, 0x80}, {4, 0xA0}, {6, 0x88}};  // AC-3, LPCM, DTS

std::string LanguageOf(Bytes attributes) {
    const std::string_view code = AsText(attributes.subspan(2, 2));
    return std::string(code == "iw" ? "he" : code);  // the code for Hebrew until 1989
}

DvdStreamEntry ReadDvdAudioAttribute(Bytes attributes) {
    const AudioCoding* coding = FindRow(kAudioCodings, &AudioCoding::mode, attributes[0] >> 5);
    return {.baseId = coding ? coding->baseId : 0, .language = LanguageOf(attributes)};
}

DvdStreamEntry ReadDvdSubpictureAttribute(Bytes attributes) {
    return {.baseId = kFirstSubpictureId, .language = LanguageOf(attributes)};
}

std::vector<DvdStreamEntry> ReadAttributeTable(Bytes table, size_t entrySize, DvdStreamEntry (*read)(Bytes)) {
    ByteReader in(table);
    std::vector<DvdStreamEntry> entries;
    // The count comes from the file, so the loop also stops when too few bytes are left for an
    // entry. The order is kept, since AssignStream finds an entry by its place.
    for (size_t count = in.U16Be(); count > 0 && in.Remaining() >= entrySize; --count) {
        entries.push_back(read(in.Take(entrySize)));
    }
    return entries;
}

/// The first program chain that uses an entry gives it its number.
void AssignStream(std::vector<DvdStreamEntry>& entries, size_t index, uint8_t control, uint8_t number) {
    const bool isAvailable = control & 0x80;
    // A streamId of 0 marks an entry as still free, so later chains do not renumber it. There may
    // be fewer entries than controls, hence the test of the index.
    if (isAvailable && index < entries.size() && entries[index].streamId == 0) {
        // Number 1 of a coding based at 0xA0 becomes 0xA1.
        entries[index].streamId = entries[index].baseId + number;
    }
}

void ReadStreamControls(ByteReader& in, bool isNormalAspect, DvdTitleSetInfo& info) {
    for (size_t i = 0; i < kAudioControls; ++i) {
        // The high byte holds both the flag and the number: 0x8100 gives 0x81, which is available
        // with number 1.
        const uint8_t control = in.U16Be() >> 8;
        AssignStream(info.audio, i, control, control & 0x7F);
    }
    for (size_t i = 0; i < kSubpictureControls; ++i) {
        const Bytes numbers = in.Take(4);  // for 4:3, wide screen, letterbox and pan & scan
        if (!in.Ok()) return;
        // The flag is in the first byte for either aspect. With 4:3 that byte holds the number
        // too, hence the mask.
        AssignStream(info.subpictures, i, numbers[0], isNormalAspect ? numbers[0] & 0x1F : numbers[1]);
    }
}

/// The size of the chain with its tables; nothing when it is cut short.
std::optional<size_t> ReadDvdProgramChain(Bytes chain, bool isNormalAspect, DvdTitleSetInfo& info) {
    ByteReader in(chain);
    in.Skip(2);
    const size_t programs = in.U8();
    const size_t cells = in.U8();
    in.Skip(8);  // playback time and prohibited operations
    ReadStreamControls(in, isNormalAspect, info);
    in.Skip(72);  // links to other chains, still time, playback mode and palette
    const size_t commandTable = in.U16Be();
    const size_t programMap = in.U16Be();
    const size_t playbackTable = in.U16Be();
    const size_t positionTable = in.U16Be();
    // A complete header takes 236 bytes: 12 before the controls, 144 of controls, 72 skipped and 8
    // of offsets.
    const size_t headerSize = in.Position();

    size_t end = headerSize;
    if (commandTable != 0 && in.Ok()) {
        in.SeekTo(commandTable);
        size_t commands = 0;
        for (int list = 0; list < 3; ++list) commands += in.U16Be();  // before, after, and of cells
        // The 1 stands for the table's header: counts of 1, 0 and 2 give 8 * 4 = 32 bytes.
        end = commandTable + kCommandSize * (1 + commands);
    }
    // An offset of 0 means that there is no such table. The tables are taken to lie in this order,
    // so the last one present sets the end: three cells with positions at 400 end at 412.
    if (programMap != 0) end = programMap + programs;
    if (playbackTable != 0) end = playbackTable + kCellPlaybackSize * cells;
    if (positionTable != 0) end = positionTable + kCellPositionSize * cells;
    // The header's size is the least that is returned, which keeps the caller's loop moving
    // forward.
    return in.Ok() ? std::optional(std::max(end, headerSize)) : std::nullopt;
}

void ReadDvdProgramChainTable(Bytes table, bool isNormalAspect, DvdTitleSetInfo& info) {
    const uint64_t lastByte = LoadBe<uint32_t>(table, 4);
    // Only the first chain's offset is looked up; later chains are taken to start where the one
    // before ends. Offsets count from the start of the table.
    for (uint64_t start = LoadBe<uint32_t>(table, 12); start <= lastByte;) {
        const auto size = ReadDvdProgramChain(Slice(table, start), isNormalAspect, info);
        if (!size) return;
        start += *size;
    }
}

/// VTS_01_0.VOB holds the menus.
bool IsTitleVob(std::u16string_view path) {
    const std::u16string name = Uppered(std::u16string(path));
    return name.size() > 8 && name.find(u"VTS_") != name.npos && name.ends_with(u".VOB") && !name.ends_with(u"_0.VOB");
}

/// The path of the folder's entry whose name is this one but for case; empty when there is none.
std::u16string FindIgnoringCase(std::u16string_view path) {
    const std::u16string_view name = LastComponentOf(path);
    const std::u16string folder(path.substr(0, path.size() - name.size()));
    std::vector<FolderEntry> entries;
    if (FAILED(ListFolder(folder.empty() ? u"." : folder, entries))) return {};
    for (const FolderEntry& entry : entries) {
        if (EqualsNoCase(entry.name, name)) return folder + entry.name;
    }
    return {};
}

/// A disc's names have no case, and copies of it have them in either.
ByteVector LoadIfo(std::u16string_view path) {
    CFile file;
    // The folder is listed only if the name as given cannot be opened.
    if (FAILED(file.Open(path, CFile::Mode::Read)) && FAILED(file.Open(FindIgnoringCase(path), CFile::Mode::Read))) {
        return {};
    }
    return CStream(MakeRef<CFileStream>(std::move(file)).Get()).ReadUpTo(kMaxIfoSize);
}

}  // namespace

DvdTitleSetInfo ParseDvdTitleSet(Bytes ifo) {
    // The size is tested here because the aspect is read from the byte at 0x200 next.
    if (!StartsWith(ifo, "DVDVIDEO-VTS") || ifo.size() <= kVideoAttributesOffset) return {};

    // Takes bits 2 and 3, so 0x0C gives 3. Values other than 0 and 3 leave the ratio at 0.
    const uint8_t aspect = ifo[kVideoAttributesOffset] >> 2 & 3;
    DvdTitleSetInfo info{
        .subpictures = ReadAttributeTable(Slice(ifo, kSubpictureAttributesOffset), kSubpictureAttributeSize,
                                          ReadDvdSubpictureAttribute),
        .audio = ReadAttributeTable(Slice(ifo, kAudioAttributesOffset), kAudioAttributeSize, ReadDvdAudioAttribute)};
    if (aspect == kNormalAspect) info.aspectRatio = 4.0 / 3;
    if (aspect == kWideAspect) info.aspectRatio = 16.0 / 9;
    // The product needs 64 bits: sector 0x200000 would come out as 0 in 32.
    const uint64_t chainTable = LoadBe<uint32_t>(ifo, kChainTableSectorOffset) * uint64_t(kSectorSize);
    // This must follow the attribute tables, as it only numbers entries that exist.
    ReadDvdProgramChainTable(Slice(ifo, chainTable), aspect == kNormalAspect, info);
    return info;
}

DvdTitleSetInfo FindDvdTitleSetInfo(std::u16string_view vobPath) {
    if (!IsTitleVob(vobPath)) return {};
    // VTS_01_2.VOB leads to VTS_01_0.IFO, which the parts of a title set share.
    return ParseDvdTitleSet(LoadIfo(std::u16string(vobPath.substr(0, vobPath.rfind(u'_') + 1)) + u"0.IFO"));
}

}  // namespace KvMetaData::Mpeg
