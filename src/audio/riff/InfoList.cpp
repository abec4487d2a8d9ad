/*
 * Turns the entries of an INFO list into one text per table row, moves those texts to and from
 * properties, and merges new ones into an old list body. The row index ties it together:
 * InfoValues, the dialect's flags and RiffInfoTable are all addressed by it. Reading goes through
 * ParseInfoList and then PublishInfoValues; writing goes through CollectInfoValues, whose result
 * RewriteInfoList needs. Texts stay in the file's own code between those steps.
 */
#include "audio/riff/InfoList.h"

#include "audio/TagNumbers.h"
#include "audio/riff/Chunks.h"
#include "base/ByteReader.h"
#include "base/Table.h"
#include "base/Text.h"
#include "lib/UntrackedAccess.h"

namespace KvMetaData::Riff {
namespace {

struct SubChunk {
    FourCC id;
    Bytes body;
    bool isCut = false;

    std::string_view Text() const { return AsText(UntilNul(body)); }

    // The table index, or nothing when the id is unknown or the dialect leaves that row out;
    // RewriteInfoList copies such entries over unchanged.
    std::optional<size_t> Row(const InfoDialect& dialect = kWaveInfo) const {
        const InfoRow* row = FindRow(RiffInfoTable, &InfoRow::id, id);
        if (!row || !dialect.rows[size_t(row - RiffInfoTable)]) return std::nullopt;
        return size_t(row - RiffInfoTable);
    }
};

/// One that reaches beyond the list is cut. Zeros between them are slack.
std::optional<SubChunk> NextSubChunk(ByteReader& in) {
    while (in.Remaining() >= kChunkHeaderSize) {
        const FourCC id = in.FourCc();
        const uint32_t size = in.U32Le();
        // Has to be settled before Take moves the reader on. A size of 100 with 20 bytes left
        // gives a body of 20 that is marked as cut.
        const bool isCut = size > in.Remaining();
        const Bytes body = in.Take(std::min<uint64_t>(size, in.Remaining()));
        if (size % 2 && !PadIsMissing(in.Rest(), std::endian::little, in.Remaining())) in.Skip(1);
        // Eight zero bytes read as id 0 with size 0, so the loop passes them and goes on.
        if (id != 0 || size != 0) return SubChunk{id, body, isCut};
    }
    return std::nullopt;
}

/// An empty text has no terminator.
Bytes StoredText(const std::string& text) {
    // Counts in the NUL behind c_str(): "Jazz" is stored as 5 bytes, to which BuildChunk adds a
    // pad byte. The result points into `text`, which must outlive its use.
    return AsBytes({text.c_str(), text.empty() ? 0 : text.size() + 1});
}

bool AlreadyHolds(const SubChunk& chunk, const std::string& value, const TextProperty& property,
                  const Properties& source, const InfoDialect& dialect) {
    if (chunk.Text() == value) return true;
    // With one side empty the texts differ for certain, so an entry whose value is gone is not
    // mistaken for one that stays.
    return !chunk.Text().empty() && !value.empty() && property.ReadsAs(dialect.decode(chunk.Text()), source);
}

/// Where some muxers store the track number, with its total. Other readers take it for another field, so it is
/// neither read nor changed, but a new ITRK entry takes its total.
constexpr FourCC kPartId = "IPRT"_4cc;

/// A new track or disc number keeps the total that the old text gave.
std::string NewText(std::string_view old, const std::string& value, const TextProperty& property) {
    return MayCarryTotal(property) ? KeepTotal(old, value) : value;
}

}  // namespace

void ParseInfoList(Bytes list, InfoValues& values) {
    ByteReader in(Slice(list, kInfoListType.size()));
    while (const auto chunk = NextSubChunk(in)) {
        // An entry without a body leaves an earlier text alone, but one that starts with a NUL
        // replaces it with an empty text.
        if (const auto row = chunk->Row(); row && !chunk->body.empty()) values[*row] = chunk->Text();
    }
}

void PublishInfoValues(const InfoValues& values, const Properties& target, const InfoDialect& dialect) {
    for (size_t row = 0; row < values.size(); ++row) {
        if (dialect.rows[row] && !values[row].empty())
            RiffInfoTable[row].property.Store(target, dialect.decode(values[row]));
    }
}

InfoValues CollectInfoValues(const Properties& source, const InfoDialect& dialect) {
    InfoValues values;
    for (size_t row = 0; row < values.size(); ++row) {
        const TextProperty& property = RiffInfoTable[row].property;
        if (!dialect.rows[row] || !source.Has(property.name)) continue;
        const std::u16string text = [&] {
            const UntrackedAccess untracked(source);
            return property.Text(source);
        }();
        std::string narrow = dialect.encode(text);
        // A text that does not survive the round trip leaves its row empty, so RewriteInfoList
        // drops an old entry there instead of keeping an outdated one.
        if (dialect.decode(narrow) != text) continue;
        values[row] = std::move(narrow);
        source.MarkHandled(property.name);
    }
    return values;
}

std::optional<ByteVector> RewriteInfoList(Bytes list, const InfoValues& values, const Properties& source,
                                          uint64_t largestSize, const InfoDialect& dialect) {
    ByteVector out = ToVector(AsBytes(kInfoListType));
    const auto put = [&](FourCC id, Bytes body) { Append(out, BuildChunk(id, body, std::endian::little)); };

    std::array<bool, std::size(RiffInfoTable)> found{};
    std::string_view part;
    bool hadEntries = false;
    ByteReader in(Slice(list, kInfoListType.size()));
    while (const auto chunk = NextSubChunk(in)) {
        hadEntries = true;
        if (chunk->id == kPartId && part.empty()) part = chunk->Text();
        const auto row = chunk->Row(dialect);
        // Set even when the entry is then dropped. The last loop adds only rows that no entry
        // stood for, while each copy of a known entry is handled here.
        if (row) found[*row] = true;
        const bool stays = !row || AlreadyHolds(*chunk, values[*row], RiffInfoTable[*row].property, source, dialect);
        if (stays) {
            // The header is built anew from the body at hand, so a cut entry that claimed 100
            // bytes but held 20 comes out with size 20.
            put(chunk->id, chunk->body);
        } else if (!values[*row].empty()) {  // an empty entry would show as an empty value, a removed one as none
            put(chunk->id, StoredText(NewText(chunk->Text(), values[*row], RiffInfoTable[*row].property)));
        }
        // Checked after each entry, so that a list with very many copies stops growing soon after
        // it passes the limit.
        if (out.size() > largestSize) return std::nullopt;
    }
    for (size_t row = 0; row < values.size(); ++row) {
        const TextProperty& property = RiffInfoTable[row].property;
        const bool isTrack = std::u16string_view(property.name) == Property::TrackNumber.name;
        const std::string_view old = isTrack ? part : std::string_view();
        if (!found[row] && !values[row].empty())
            put(RiffInfoTable[row].id, StoredText(NewText(old, values[row], property)));
    }
    if (out.size() > largestSize) return std::nullopt;
    // A list that had no entries to begin with comes back as the bare four-byte type instead.
    if (hadEntries && out.size() == kInfoListType.size()) out.clear();
    return out;
}

bool HoldsWholeEntries(Bytes list) {
    ByteReader in(Slice(list, kInfoListType.size()));
    while (const auto chunk = NextSubChunk(in)) {
        // A cut entry takes all that remains and is therefore the last. A tail of fewer than eight
        // bytes is not seen as an entry and does not count against the list.
        if (chunk->isCut) return false;
    }
    return true;
}

}  // namespace KvMetaData::Riff
