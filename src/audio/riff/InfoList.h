// The tags of a WAV file: texts in the ANSI code page, each a sub-chunk of a LIST chunk of the type "INFO".
#pragma once

#include "base/FourCc.h"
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

/// `list` is the body of a LIST chunk, here and below. Later texts replace earlier ones.
void ParseInfoList(Bytes list, InfoValues& values);
void PublishInfoValues(const InfoValues& values, const Properties& target);

/// A text that the code page cannot hold comes out empty and is not marked as handled, which leaves it to XMP.
InfoValues CollectInfoValues(const Properties& source);

/// The list with the values in it, which were collected from `source`. Other sub-chunks are carried over, and so are
/// texts that read as their value. Nothing when it would be larger than `largestSize`.
std::optional<ByteVector> RewriteInfoList(Bytes list, const InfoValues& values, const Properties& source,
                                          uint64_t largestSize);

}  // namespace KvMetaData::Riff
