// Audible spoken-word files: a table of contents that leads to a dictionary of tags and a table of audio chunks.

#include <map>

#include "audio/Factories.h"
#include "base/ByteReader.h"
#include "base/Table.h"
#include "base/Text.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{
    .mimeTypes = {u"audio/audible"},
    .extract = {.checks = {Check::NoStreams, Check::MimeType, Check::Rewind}},
};

constexpr uint32_t kMagic = 0x57907536;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 12;
constexpr uint32_t kMostEntries = 100;
constexpr uint32_t kDictionaryType = 2;
constexpr uint32_t kChunkTableType = 6;
constexpr size_t kBlockPrefixSize = 4;

// One row of the table of contents. ReadContents fills it by position, so the members must stay in
// the order of the numbers in the file.
struct Entry {
    uint32_t type;
    uint32_t offset;
    uint32_t size;

    bool operator==(const Entry&) const = default;
};

// An id of 0 means that the codec is unknown; the table below has no such row.
struct AudibleCodecInfo {
    uint16_t id = 0;
    uint32_t bitRate = 0;
    uint32_t samplingRate = 0;
    uint32_t sampleSize = 0;
};

constexpr AudibleCodecInfo kCodecs[] = {
    {1, 5139, 8000, 16},      {0xC00C, 16000, 16000, 16}, {0xC00D, 31850, 22050, 16},
    {0xC010, 8444, 8000, 16}, {0xC013, 16000, 16000, 16}, {0xC014, 31969, 22050, 16},
};

struct TagRow {
    const char* key;
    StringProperty property;
};

constexpr TagRow kTags[] = {
    {"author", Property::Creator},           {"title", Property::Title},       {"genre", Property::Genre},
    {"long_description", Property::Summary}, {"keywords", Property::Keywords}, {"Composer", Property::Composer},
};

using Dictionary = std::map<std::string, std::string>;

// `size` counts the bytes of audio in all chunks of one table.
struct Sound {
    AudibleCodecInfo codec;
    uint32_t size = 0;
};

/// The entries whose blocks lie within the file; nothing when the header is not sound.
std::optional<std::vector<Entry>> ReadContents(CStream& stream, uint32_t fileSize) {
    const auto headerBytes = stream.ReadUpTo<kHeaderSize>();
    ByteReader header(headerBytes);
    // Only three numbers of the header are used; its last four bytes are read along so that the
    // table starts right behind them.
    if (header.U32Be() != fileSize || header.U32Be() != kMagic) return std::nullopt;
    const uint32_t count = header.U32Be();
    // The first entry stands for the file itself, so fewer than two would leave no block. The
    // upper bound keeps the table to 1200 bytes.
    if (count < 2 || count > kMostEntries) return std::nullopt;

    const ByteVector table = stream.ReadUpTo(count * kEntrySize);
    ByteReader in(table);
    std::vector<Entry> entries(count);
    for (Entry& entry : entries) entry = {in.U32Be(), in.U32Be(), in.U32Be()};
    if (!in.Ok() || entries.front() != Entry{0, 0, fileSize}) return std::nullopt;
    // An entry that reaches past the end costs only its own block, not the whole file.
    std::erase_if(entries, [&](const Entry& entry) { return !Fits(entry.offset, entry.size, fileSize); });
    return entries;
}

/// The blocks of one type. Those of a sound file do not overlap, which bounds the work.
std::vector<Entry> BlocksOf(uint32_t type, const std::vector<Entry>& entries, uint32_t fileSize) {
    std::vector<Entry> blocks;
    // The bytes that further blocks may still take. In a file of 1000 bytes with blocks of 600,
    // 500 and 300, the first leaves 400, the second is passed over and the third leaves 100. Many
    // entries for the same large block thus cannot make it be read again and again.
    uint32_t room = fileSize;
    for (const Entry& entry : entries) {
        if (entry.type != type || entry.size == 0 || entry.size > room) continue;
        room -= entry.size;
        blocks.push_back(entry);
    }
    return blocks;
}

// Each record is one skipped byte, the two sizes, the key and the value. Blocks share one
// dictionary, so a later record replaces an earlier one with the same key.
void AudibleParseDictionary(Bytes block, Dictionary& dictionary) {
    constexpr uint32_t kLongestText = 100000;

    ByteReader in(Slice(block, kBlockPrefixSize));
    while (!in.AtEnd()) {
        in.Skip(1);
        const uint32_t keySize = in.U32Be();
        const uint32_t valueSize = in.U32Be();
        const std::string_view key = in.Text(keySize);
        const std::string_view value = in.Text(valueSize);
        // Where a record is cut short or too long, the start of the next one is not known. The
        // records stored so far are kept.
        if (!in.Ok() || keySize > kLongestText || valueSize > kLongestText) return;
        if (!key.empty() && !value.empty()) dictionary[std::string(key)] = value;
    }
}

/// Nothing is known of sound whose chunks are not all of one codec.
Sound AudibleParseChunkTable(CStream& stream, const Entry& block) {
    constexpr size_t kDescriptorSize = 26;
    constexpr uint64_t kSeekPointSize = 8;

    uint32_t totalSize = 0;
    uint16_t firstCodec = 0;
    // The offset has 64 bits because a seek point count near 2^32, times 8, would wrap in 32. Each
    // round moves on by at least 26 bytes, so the loop ends.
    for (uint64_t offset = kBlockPrefixSize; Fits(offset, kDescriptorSize, block.size);) {
        const auto descriptor = stream.ReadAt<kDescriptorSize>(block.offset + offset);
        ByteReader in(Slice(descriptor, 12));
        totalSize += in.U32Be();
        // The seek points follow their descriptor: with 10 of them the offset goes from 4 to 4 +
        // 26 + 80 = 110.
        offset += kDescriptorSize + in.U32Be() * kSeekPointSize;
        const uint16_t codec = in.U16Be();
        // 0 can stand for "no codec yet" because the next line turns down a chunk whose codec is
        // 0.
        if (firstCodec == 0) firstCodec = codec;
        if (codec == 0 || codec != firstCodec) return {};
    }
    // A table without chunks arrives here with 0, finds no row and gives the empty sound, as an
    // unlisted codec does.
    const AudibleCodecInfo* codec = FindRow(kCodecs, &AudibleCodecInfo::id, firstCodec);
    return codec ? Sound{*codec, totalSize} : Sound();
}

void Publish(const Sound& sound, const Dictionary& dictionary, const Description& file) {
    file.Set(Property::ContainerFormat, u"AUDIBLE");
    const Properties audio = file.AddStream(u"AUDIO", u"PCM");
    audio.Set(Property::OriginalStreamNumber, 0);
    // A known id comes from a row of kCodecs, so the bit rate below is not 0.
    if (sound.codec.id != 0) {
        audio.Set(Property::SamplingRate, sound.codec.samplingRate);
        audio.Set(Property::SampleSize, sound.codec.sampleSize);
        // 2,000,000 bytes at 16,000 bits a second last 1000 seconds. The factor 8.0 makes this
        // floating-point, as 32 bits would overflow from 512 MiB on.
        if (sound.size != 0) SetRoundedDuration(file, sound.size * 8.0 / sound.codec.bitRate);
    }
    for (const TagRow& tag : kTags) {
        // The lookup heeds case, so the keys in kTags must be spelled as in the files.
        const auto entry = dictionary.find(tag.key);
        if (entry != dictionary.end()) file.Set(tag.property, FromAnsi(entry->second));
    }
}

class CMetaDataFactoryAudible final : public CFormatFactory {
public:
    CMetaDataFactoryAudible() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const auto fileSize = uint32_t(stream.GetSize());
        const auto entries = ReadContents(stream, fileSize);
        if (!entries) return E_FAIL;

        Dictionary dictionary;
        for (const Entry& block : BlocksOf(kDictionaryType, *entries, fileSize)) {
            AudibleParseDictionary(stream.ReadAt(block.offset, block.size), dictionary);
        }
        Sound sound;
        for (const Entry& block : BlocksOf(kChunkTableType, *entries, fileSize)) {
            // Chunk tables are not added up: the last one with a known codec wins, and one that
            // yields nothing leaves the earlier result.
            if (const Sound found = AudibleParseChunkTable(stream, block); found.codec.id != 0) sound = found;
        }
        Publish(sound, dictionary, file);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryAudible(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAudible>(handler);
}

}  // namespace KvMetaData
