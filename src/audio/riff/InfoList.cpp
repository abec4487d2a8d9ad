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
        const bool isCut = size > in.Remaining();
        const Bytes body = in.Take(std::min<uint64_t>(size, in.Remaining()));
        if (size % 2 && !PadIsMissing(in.Rest(), std::endian::little, in.Remaining())) in.Skip(1);
        if (id != 0 || size != 0) return SubChunk{id, body, isCut};
    }
    return std::nullopt;
}

/// An empty text has no terminator.
Bytes StoredText(const std::string& text) {
    return AsBytes({text.c_str(), text.empty() ? 0 : text.size() + 1});
}

bool AlreadyHolds(const SubChunk& chunk, const std::string& value, const TextProperty& property,
                  const Properties& source, const InfoDialect& dialect) {
    if (chunk.Text() == value) return true;
    return !chunk.Text().empty() && !value.empty() && property.ReadsAs(dialect.decode(chunk.Text()), source);
}

/// A new track or disc number keeps the total that the old text gave.
std::string NewText(std::string_view old, const std::string& value, const TextProperty& property) {
    return MayCarryTotal(property) ? KeepTotal(old, value) : value;
}

bool IsSameField(size_t row, size_t other) {
    return std::u16string_view(RiffInfoTable[row].property.name) == RiffInfoTable[other].property.name;
}

/// What a list held of each row: its first text, and whether an entry of it kept its text.
class FoundRows {
public:
    void Note(size_t row, std::string_view text, bool kept) {
        if (!m_texts[row]) m_texts[row] = text;
        m_kept[row] = m_kept[row] || kept;
    }

    /// The text of a new entry of the row: none where the list has one or the field has no value. Where the
    /// field's other id holds a new value, the field's own id is added for the readers that read only that, with
    /// the other's total; where it holds the value still, nothing is added.
    std::optional<std::string> AddedText(size_t row, const std::string& value) const {
        if (m_texts[row] || value.empty() || RiffInfoTable[row].isAlias) return std::nullopt;
        std::string_view old;
        for (size_t other = 0; other < m_texts.size(); ++other) {
            if (!IsSameField(row, other) || !m_texts[other]) continue;
            if (m_kept[other]) return std::nullopt;
            old = *m_texts[other];
        }
        return NewText(old, value, RiffInfoTable[row].property);
    }

private:
    std::array<std::optional<std::string_view>, std::size(RiffInfoTable)> m_texts{};
    std::array<bool, std::size(RiffInfoTable)> m_kept{};
};

/// Whether a row of the field other than `row` has a text.
bool OtherRowHolds(const InfoValues& values, size_t row, const InfoDialect& dialect) {
    for (size_t other = 0; other < values.size(); ++other) {
        if (other != row && dialect.rows[other] && IsSameField(row, other) && !values[other].empty()) return true;
    }
    return false;
}

}  // namespace

void ParseInfoList(Bytes list, InfoValues& values) {
    ByteReader in(Slice(list, kInfoListType.size()));
    while (const auto chunk = NextSubChunk(in)) {
        if (const auto row = chunk->Row(); row && !chunk->body.empty()) values[*row] = chunk->Text();
    }
}

void PublishInfoValues(const InfoValues& values, const Properties& target, const InfoDialect& dialect) {
    for (size_t row = 0; row < values.size(); ++row) {
        if (!dialect.rows[row] || values[row].empty()) continue;
        if (RiffInfoTable[row].isAlias && OtherRowHolds(values, row, dialect)) continue;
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

    FoundRows found;
    bool hadEntries = false;
    ByteReader in(Slice(list, kInfoListType.size()));
    while (const auto chunk = NextSubChunk(in)) {
        hadEntries = true;
        const auto row = chunk->Row(dialect);
        const bool stays = !row || AlreadyHolds(*chunk, values[*row], RiffInfoTable[*row].property, source, dialect);
        if (row) found.Note(*row, chunk->Text(), stays);
        if (stays) {
            put(chunk->id, chunk->body);
        } else if (!values[*row].empty()) {  // an empty entry would show as an empty value, a removed one as none
            put(chunk->id, StoredText(NewText(chunk->Text(), values[*row], RiffInfoTable[*row].property)));
        }
        if (out.size() > largestSize) return std::nullopt;
    }
    for (size_t row = 0; row < values.size(); ++row) {
        if (const auto text = found.AddedText(row, values[row])) put(RiffInfoTable[row].id, StoredText(*text));
    }
    if (out.size() > largestSize) return std::nullopt;
    if (hadEntries && out.size() == kInfoListType.size()) out.clear();
    return out;
}

bool HoldsWholeEntries(Bytes list) {
    ByteReader in(Slice(list, kInfoListType.size()));
    while (const auto chunk = NextSubChunk(in)) {
        if (chunk->isCut) return false;
    }
    return true;
}

}  // namespace KvMetaData::Riff
