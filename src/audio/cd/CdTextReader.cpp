/*
 * Asks a drive for its table of contents and, if that looks like an audio disc, for the CD-Text,
 * then turns the response into album and track texts. The packs are filtered and sorted first,
 * then one language block is chosen, and its data is cut at the terminators into titles and
 * performers. The texts stay raw bytes, one to a UTF-16 unit, so double-byte ones still need
 * decoding.
 */
#include "audio/cd/CdTextReader.h"

#include <optional>
#include <utility>

#include "base/Table.h"
#include "platform/storage/CodePage.h"

namespace KvMetaData::Cd {
namespace {

/// A drive's response begins with its size, which does not count that field, and two more bytes.
constexpr size_t kResponseHeaderSize = 4;
constexpr size_t kSizeFieldSize = 2;

/// Drives transfer to whole pages.
constexpr size_t kPageSize = 4096;
/// The room that the drive is given for each response.
constexpr size_t kTableOfContentsRoom = 4096;
constexpr size_t kCdTextRoom = 32000;

// The alignment also rounds the size up, so 32000 bytes occupy 32768, and a transfer of whole
// pages stays inside the object.
template <size_t kSize>
struct alignas(kPageSize) AlignedBuffer {
    std::array<uint8_t, kSize> bytes{};
};

/// Empty when the drive fails.
template <size_t kSize>
ByteVector ReadResponse(IDiscManager& drive, int format, int lastArgument) {
    const auto buffer = std::make_unique<AlignedBuffer<kSize>>();
    if (drive.ReadToc(buffer->bytes.data(), int(kSize), format, 0, lastArgument) != 0) return {};
    return ToVector(Slice(buffer->bytes, 0, kSizeFieldSize + LoadBe<uint16_t>(buffer->bytes)));
}

/// True when the tracks are counted from 1 and the first or the second is audio.
bool MayHaveCdText(Bytes contents) {
    constexpr size_t kDescriptorSize = 8;
    constexpr uint8_t kDataTrack = 0x04;

    const auto isAudio = [&](size_t index) {
        const Bytes descriptor = Slice(contents, kResponseHeaderSize + index * kDescriptorSize, kDescriptorSize);
        return descriptor.size() == kDescriptorSize && !(descriptor[1] & kDataTrack);
    };
    return LoadBe<uint8_t>(contents, kSizeFieldSize) == 1 && (isAudio(0) || isAudio(1));
}

CdTextPackList CollectPacks(Bytes response) {
    const Bytes announced = Slice(response, 0, kSizeFieldSize + LoadBe<uint16_t>(response));
    CdTextPackList packs = DecodeCdTextPacks(Slice(announced, kResponseHeaderSize));
    // A dropped text pack leaves a gap in the sequence numbers, by which `BlockStrings::Add` can
    // notice the loss.
    std::erase_if(packs, [](const CdTextPack& pack) {
        return !IsOneOf(pack.type, kTitlePack, kPerformerPack, kSizeInfoPack) || !CheckCdTextPackCrc(pack);
    });
    // Block 1, sequence 3 gives 259, behind the 255 that block 0 can reach. `ParseCdTextBlock`
    // needs the packs of a block side by side.
    std::ranges::sort(packs, {}, [](const CdTextPack& pack) { return pack.block << 8 | pack.sequence; });
    return packs;
}

std::optional<size_t> ChooseBlock(const CdTextPackList& packs) {
    const auto sizeInfo = std::ranges::find_if(packs, [](const CdTextPack& pack) {
        // The language codes start at byte 28 of the record, which is byte 4 of pack 2.
        return pack.type == kSizeInfoPack && pack.track == SizeInfo::kLanguages / kPackDataSize;
    });
    if (sizeInfo == packs.end()) return std::nullopt;
    const Bytes languages = UntilNul(Slice(sizeInfo->data, SizeInfo::kLanguages % kPackDataSize, kBlockCount - 1));
    // A single language in single-byte text is taken whatever it is. `front` exists, since a size
    // pack was found.
    if (languages.size() == 1 && !packs.front().doubleByte) return 0;

    // The index of a code is its block number. With the codes 0x09, 0x69 the result is 1, or 0
    // where code page 932 cannot be decoded.
    for (const uint8_t wanted : {kJapanese, kEnglish}) {
        const auto found = std::ranges::find(languages, wanted);
        if (found == languages.end() || (wanted == kJapanese && !CanDecodeCodePage(kJapaneseCodePage))) continue;
        return found - languages.begin();
    }
    return std::nullopt;
}

/// The strings of one block, taken in order whatever track its packs name.
struct BlockStrings {
    bool Add(const CdTextPack& pack) {
        if (pack.type == kSizeInfoPack && pack.track == 0) {
            firstTrack = pack.data[SizeInfo::kFirstTrack];
            lastTrack = pack.data[SizeInfo::kLastTrack];
            return firstTrack != 0 && firstTrack <= lastTrack;
        }
        if (!IsOneOf(pack.type, kTitlePack, kPerformerPack)) return true;
        // Text packs must count up from 0 without gaps or repeats; otherwise strings could shift
        // to the wrong tracks.
        if (pack.sequence != nextSequence++) return false;

        const size_t characterSize = doubleByte ? 2 : 1;
        // A string may run on into the next pack, so `unfinished` outlives the call. Single-byte
        // data of "Hi", a zero, "Yo" and seven zeros gives two strings and six empty ones.
        for (size_t at = 0; at < kPackDataSize; at += characterSize) {
            const Bytes character = Slice(pack.data, at, characterSize);
            if (character.front() != 0 || character.back() != 0) {
                unfinished.append(character.begin(), character.end());
            } else {
                (pack.type == kTitlePack ? titles : performers).push_back(std::exchange(unfinished, {}));
            }
        }
        return true;
    }

    bool doubleByte = false;
    int firstTrack = 1;
    int lastTrack = 1;
    int nextSequence = 0;
    std::u16string unfinished;
    std::vector<std::u16string> titles;
    std::vector<std::u16string> performers;
};

}  // namespace

bool CDTextInfo::ParseCdTextPacks(Bytes response) {
    if (response.size() <= kResponseHeaderSize) return false;
    Reset();
    m_settingsValid = false;
    const CdTextPackList packs = CollectPacks(response);
    const auto block = ChooseBlock(packs);
    return block && ParseCdTextBlock(*block, packs);
}

bool CDTextInfo::ParseCdTextBlock(size_t block, const CdTextPackList& packs) {
    auto pack = std::ranges::find(packs, block, &CdTextPack::block);
    if (pack == packs.end()) return false;
    BlockStrings strings{.doubleByte = pack->doubleByte};
    for (; pack != packs.end() && pack->block == block; ++pack) {
        if (!strings.Add(*pack)) return false;
    }

    // The zeros that fill up a pack have made empty strings beyond the last track's.
    const auto trackCount = size_t(strings.lastTrack - strings.firstTrack + 1);
    // String 0 is the album's, so tracks 1 to 10 need 11 of each. `Add` refuses a last track below
    // the first, so the count is at least 1.
    if (strings.titles.size() <= trackCount || strings.performers.size() <= trackCount) return false;
    m_album = {strings.titles[0], strings.performers[0]};
    m_tracks.clear();
    for (size_t i = 1; i <= trackCount; ++i) m_tracks.push_back({strings.titles[i], strings.performers[i]});
    m_firstTrack = strings.firstTrack;
    m_doubleByteTexts = strings.doubleByte;
    return true;
}

std::unique_ptr<CDTextInfo> ReadDiscCdText(IDiscManager* drive) {
    if (!drive || !MayHaveCdText(ReadResponse<kTableOfContentsRoom>(*drive, IDiscManager::kTableOfContents, 0)))
        return nullptr;
    auto info = std::make_unique<CDTextInfo>(kEnglish, 0, 0);
    if (!info->ParseCdTextPacks(ReadResponse<kCdTextRoom>(*drive, IDiscManager::kCdText, 1))) return nullptr;
    return info;
}

}  // namespace KvMetaData::Cd
