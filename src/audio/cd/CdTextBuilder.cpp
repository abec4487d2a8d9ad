/*
 * Lays out album and track texts as a run of CD-Text packs. The texts of one type flow on from
 * pack to pack without regard to where a track ends, and size information that counts the packs
 * closes what each writer appends. When a placeholder block follows, the size information of both
 * blocks is patched afterwards, so the CRCs come last. Packs that the object already holds can be
 * taken instead of all this.
 */
#include "audio/cd/CdTextBuilder.h"

#include "base/Numbers.h"

namespace KvMetaData::Cd {
namespace {

constexpr uint8_t kDoubleByteCode = 0x80;
constexpr size_t kLargestPosition = 15;

/// The album's first, then one for each track.
struct Texts {
    std::vector<std::u16string> titles;
    std::vector<std::u16string> performers;
};

Texts TextsOf(const CAbstractCDTextInfo& info) {
    Texts texts{{info.GetAlbumTitle()}, {info.GetAlbumPerformer()}};
    for (int i = 0; i < info.GetTrackCount(); ++i) {
        texts.titles.emplace_back(info.GetTrackTitle(i));
        texts.performers.emplace_back(info.GetTrackPerformer(i));
    }
    return texts;
}

// Gives as many entries as the real texts have, so both blocks name the same last track: 3 tracks
// make 4 titles and a last track of 3.
Texts Placeholders(int trackCount) {
    Texts texts{{u"Title CD Text in Japanese only"}};
    for (int track = 1; track <= trackCount; ++track) {
        texts.titles.push_back(u"Track " + IntegerText(track) + u" (CD Text in Japanese only)");
    }
    texts.performers.assign(texts.titles.size(), u"Artist CD Text in Japanese only");
    return texts;
}

/// Appends the packs of one block, without their CRCs.
class BlockWriter {
public:
    BlockWriter(CdTextPackList& out, uint8_t block, bool doubleByte)
        : m_out(out), m_first(out.size()), m_block(block), m_doubleByte(doubleByte) {}

    void Write(const Texts& texts, uint8_t language) {
        WriteStrings(kTitlePack, texts.titles);
        WriteStrings(kPerformerPack, texts.performers);
        // Must come last, as it counts the packs written before it. The album's title is not a
        // track, hence the 1 taken off.
        WriteSizeInfo(uint8_t(texts.titles.size() - 1), language);
    }

    /// Texts that outgrow the sequence numbers go on in the next block.
    uint8_t LastBlock() const { return m_block; }

private:
    CdTextPack& AddPack(uint8_t type, size_t track, size_t position) {
        return m_out.emplace_back(CdTextPack{type, uint8_t(track), m_sequence++, m_doubleByte, m_block,
                                             uint8_t(std::min(position, kLargestPosition))});
    }

    void WriteStrings(uint8_t type, const std::vector<std::u16string>& strings) {
        const size_t characterSize = m_doubleByte ? 2 : 1;
        size_t written = 0;
        for (size_t track = 0; track < strings.size(); ++track) {
            // A double-byte character takes two code units, and so does its terminator.
            const std::u16string terminated = strings[track] + std::u16string(characterSize, 0);
            for (size_t i = 0; i < terminated.size(); ++i, ++written) {
                if (written % kPackDataSize == 0) {
                    // A pack names the track and character position of its first byte. With 12
                    // data bytes, a single-byte album title of 20 letters starts packs at
                    // positions 0 and 12; its terminator leaves 3 bytes for track 1, whose text
                    // goes on in a pack with position 3.
                    AddPack(type, track, i / characterSize);
                    // The number has wrapped after pack 255. That pack keeps the old block; the
                    // next one opens the new block with number 0.
                    if (m_sequence == 0) ++m_block;
                }
                m_out.back().data[written % kPackDataSize] = uint8_t(terminated[i]);
            }
        }
    }

    void WriteSizeInfo(uint8_t lastTrack, uint8_t language) {
        using namespace SizeInfo;
        std::array<uint8_t, kPacks * kPackDataSize> record{};
        record[kCharacterCode] = m_doubleByte ? kDoubleByteCode : 0;
        record[kFirstTrack] = 1;
        record[kLastTrack] = lastTrack;
        for (size_t i = m_first; i < m_out.size(); ++i) ++record[kPackCounts + m_out[i].type - kTitlePack];
        // These packs are not in the list yet, so the loop above cannot have counted them.
        record[kPackCounts + kSizeInfoPack - kTitlePack] = kPacks;
        // After text packs 0 to 9 the next number is 10; with three packs of size information the
        // last is 10 + 3 - 1 = 12.
        record[kLastSequenceNumbers] = uint8_t(m_sequence + kPacks - 1);
        record[kLanguages] = language;
        for (size_t i = 0; i < kPacks; ++i) {
            std::ranges::copy(Slice(record, i * kPackDataSize, kPackDataSize),
                              AddPack(kSizeInfoPack, i, 0).data.begin());
        }
    }

    CdTextPackList& m_out;
    const size_t m_first;
    uint8_t m_block;
    const bool m_doubleByte;
    uint8_t m_sequence = 0;
};

/// The size information of each block tells of both.
void LinkBlocks(CdTextPackList& packs, size_t japaneseEnd) {
    for (const size_t end : {japaneseEnd, packs.size()}) {
        const auto field = [&](size_t offset) -> uint8_t& {
            // The size information is the last kPacks packs before `end`; the offset runs through
            // their data as if it were one record.
            return packs[end - SizeInfo::kPacks + offset / kPackDataSize].data[offset % kPackDataSize];
        };
        field(SizeInfo::kLastSequenceNumbers) = packs[japaneseEnd - 1].sequence;
        field(SizeInfo::kLastSequenceNumbers + 1) = packs.back().sequence;
        field(SizeInfo::kLanguages) = kJapanese;
        field(SizeInfo::kLanguages + 1) = kEnglish;
    }
}

}  // namespace

bool BuildCdTextPacks(CdTextPackList& out, const CAbstractCDTextInfo* info, bool useCache) {
    if (!info) return false;
    out.clear();
    if (useCache && AppendCachedPacks(out, info)) return true;

    int language = 0;
    int reserved = 0;
    int doubleByte = 0;
    if (!info->GetSizeInfo(&language, &reserved, &doubleByte)) {
        // GetSizeInfo may have filled the variables although it returned false, so both are set
        // again.
        language = kEnglish;
        doubleByte = 0;
    }

    BlockWriter first(out, 0, doubleByte != 0);
    first.Write(TextsOf(*info), uint8_t(language));
    // Long texts may have run into block 1 themselves; then there is no room for the placeholders.
    if (doubleByte && first.LastBlock() == 0) {
        const size_t japaneseEnd = out.size();
        BlockWriter(out, 1, false).Write(Placeholders(info->GetTrackCount()), kEnglish);
        LinkBlocks(out, japaneseEnd);
    }
    for (CdTextPack& pack : out) SetCdTextPackCrc(pack);
    return true;
}

bool AppendCachedPacks(CdTextPackList& out, const CAbstractCDTextInfo* info) {
    int size = 0;
    const uint8_t* bytes = info ? info->GetPacks(&size) : nullptr;
    if (!bytes || size < int(kPackSize)) return false;
    const CdTextPackList packs = DecodeCdTextPacks({bytes, size_t(size)});
    out.insert(out.end(), packs.begin(), packs.end());
    return true;
}

}  // namespace KvMetaData::Cd
