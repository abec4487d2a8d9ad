// The tags of WAV and AVI files: texts, each a sub-chunk of a LIST chunk of the type "INFO".
#pragma once

#include "base/FourCc.h"
#include "base/Text.h"
#include "lib/TextProperty.h"

namespace KvMetaData::Riff {

struct InfoRow {
    FourCC id;
    TextProperty property;
};

inline constexpr InfoRow RiffInfoTable[] = {
    {"INAM"_4cc, Property::Title},       {"IART"_4cc, Property::Creator}, {"IGNR"_4cc, Property::Genre},
    {"ICMT"_4cc, Property::Comment},     {"IPRD"_4cc, Property::Album},   {"ICRD"_4cc, Property::ReleaseDate},
    {"ITRK"_4cc, Property::TrackNumber},
};

inline constexpr std::string_view kInfoListType = "INFO";

/// One text for each row of the table; empty for none.
using InfoValues = std::array<std::string, std::size(RiffInfoTable)>;

/// Which rows of the table a family of files takes for its own, and the code of its texts. The sub-chunks of other
/// rows are carried over as they are.
struct InfoDialect {
    std::array<bool, std::size(RiffInfoTable)> rows;
    std::u16string (*decode)(std::string_view text);
    std::string (*encode)(std::u16string_view text);
};

/// WAV files: every row, in the ANSI code page.
inline constexpr InfoDialect kWaveInfo{{true, true, true, true, true, true, true}, FromAnsi, ToAnsi};

/// `list` is the body of a LIST chunk, here and below. Later texts replace earlier ones.
void ParseInfoList(Bytes list, InfoValues& values);
void PublishInfoValues(const InfoValues& values, const Properties& target, const InfoDialect& dialect = kWaveInfo);

/// A text that the code page cannot hold comes out empty and is not marked as handled, which leaves it to XMP.
InfoValues CollectInfoValues(const Properties& source, const InfoDialect& dialect = kWaveInfo);

/// The list with the values in it, which were collected from `source`. Other sub-chunks are carried over, and so are
/// texts that read as their value; a text whose value is gone goes too. Empty when that leaves no sub-chunk in a list
/// that held some, for the list to go as well. Nothing when it would be larger than `largestSize`.
std::optional<ByteVector> RewriteInfoList(Bytes list, const InfoValues& values, const Properties& source,
                                          uint64_t largestSize, const InfoDialect& dialect = kWaveInfo);

/// Whether every sub-chunk lies inside the list. One that does not tells that the list's size is wrong.
bool HoldsWholeEntries(Bytes list);

}  // namespace KvMetaData::Riff
