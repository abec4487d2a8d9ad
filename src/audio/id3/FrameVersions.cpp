#include "audio/id3/FrameVersions.h"

#include <span>

#include "audio/id3/Mapping.h"
#include "audio/id3/Unsynchronisation.h"
#include "base/Table.h"

namespace KvMetaData::Id3 {
namespace {

// An id of an older version and the one that a newer version gave the same frame.
struct IdPair {
    std::string_view older;
    std::string_view newer;
};

// The ids of version 2.2 and those of version 2.3, which version 2.4 shares except for the few that it renamed.
constexpr IdPair kShortIds[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"},
    {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
    {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDR", "TDRL"},
    {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"},
    {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"},
    {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TS2", "TSO2"}, {"TSA", "TSOA"},
    {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"}, {"TSS", "TSSE"}, {"TST", "TSOT"}, {"TT1", "TIT1"},
    {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"},
    {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"},
};

// The ids that version 2.4 renamed. Its sort orders keep their ids in version 2.3 tags, where taggers write them and
// every reader reads them.
constexpr IdPair kRenamed[] = {{"TORY", "TDOR"}, {"IPLS", "TIPL"}};

constexpr FrameId kOriginalYear{"TORY", "TOR"};
constexpr size_t kYearLength = 4;

using IdField = std::string_view IdPair::*;

std::optional<std::string_view> Counterpart(std::span<const IdPair> table, std::string_view id, IdField from,
                                            IdField to) {
    const IdPair* row = FindRow(table, from, id);
    return row ? std::optional(row->*to) : std::nullopt;
}

// The id that a frame has in version 2.3, or that it keeps from version 2.4 when that version has no other.
std::optional<std::string_view> CommonId(std::string_view id, uint8_t version) {
    if (version == 2) return Counterpart(kShortIds, id, &IdPair::older, &IdPair::newer);
    return version == 4 ? Counterpart(kRenamed, id, &IdPair::newer, &IdPair::older).value_or(KinId(id)) : KinId(id);
}

// Version 2.2 has only the ids of its table.
std::optional<std::string_view> IdIn(uint8_t version, std::string_view common) {
    if (version == 2) return Counterpart(kShortIds, common, &IdPair::newer, &IdPair::older);
    return version == 4 ? Counterpart(kRenamed, common, &IdPair::older, &IdPair::newer).value_or(common) : common;
}

bool IsDatePart(const ID3v2Frame& frame) {
    return std::ranges::any_of(kDateParts, [&](FrameId id) { return frame.Is(id); });
}

const ID3v2Frame* FindFrame(const ID3v2FrameList& frames, FrameId id) {
    const auto found = std::ranges::find_if(frames, [&](const ID3v2Frame& frame) { return frame.Is(id); });
    return found == frames.end() ? nullptr : &*found;
}

std::u16string TextOf(const ID3v2FrameList& frames, FrameId id) {
    const ID3v2Frame* frame = FindFrame(frames, id);
    return frame ? frame->GetText() : std::u16string();
}

bool AddText(std::list<ID3v2Frame>& frames, ID3v2TagState& into, FrameId id, std::u16string_view text) {
    if (text.empty()) return true;
    ID3v2Frame& frame = frames.emplace_back(into);
    frame.SetId(id);
    return frame.SetText(text);
}

// A recording time "2001-02-03T04:05" is the year "2001", the day "0302" and the time "0405" of the older versions.
// Nothing unless the tag has its date only in the other form.
std::optional<std::list<ID3v2Frame>> ConvertDate(const ID3v2FrameList& frames, ID3v2TagState& into) {
    const bool toRecordingTime = into.header.version == 4;
    const bool hasYear = FindFrame(frames, Frames::kYear);
    const bool hasRecordingTime = FindFrame(frames, Frames::kRecordingTime);
    if (hasYear == hasRecordingTime || hasYear != toRecordingTime) return std::nullopt;

    std::list<ID3v2Frame> date;
    if (toRecordingTime) {
        std::u16string text = TextOf(frames, Frames::kYear);
        const std::u16string day = TextOf(frames, Frames::kDate);
        const std::u16string time = TextOf(frames, Frames::kTime);
        if (day.size() == 4) {
            text += u'-' + day.substr(2, 2) + u'-' + day.substr(0, 2);
            if (time.size() == 4) text += u'T' + time.substr(0, 2) + u':' + time.substr(2, 2);
        }
        if (!AddText(date, into, Frames::kRecordingTime, text)) return std::nullopt;
        return date;
    }
    const std::u16string text = TextOf(frames, Frames::kRecordingTime);
    const bool hasDay = text.size() >= 10 && text[4] == u'-' && text[7] == u'-';
    const bool hasTime = hasDay && text.size() >= 16 && text[10] == u'T' && text[13] == u':';
    const bool built = AddText(date, into, Frames::kYear, text.substr(0, kYearLength)) &&
                       (!hasDay || AddText(date, into, Frames::kDate, text.substr(8, 2) + text.substr(5, 2))) &&
                       (!hasTime || AddText(date, into, Frames::kTime, text.substr(11, 2) + text.substr(14, 2)));
    if (!built) return std::nullopt;
    return date;
}

// Texts that a tag of an older version would have to unsynchronise as a whole (UTF-16 with its byte-order mark) are
// encoded anew: readers that undo that frame by frame read only the first frame that it changes. The original release
// time of version 2.4 is a year in the older versions.
bool Adapt(ID3v2Frame& copy, uint8_t fromVersion) {
    if (copy.Version() == 4) return true;
    if (fromVersion == 4 && copy.Is(kOriginalYear)) {
        const std::u16string text = copy.GetText();
        if (text.size() > kYearLength) return copy.SetText(text.substr(0, kYearLength));
    }
    const bool texts = copy.IsTextFrame() || copy.Is(Frames::kUserText);
    if (!texts || !NeedsUnsynchronisation(copy.GetData())) return true;
    const std::vector<std::u16string> values = copy.GetTexts();
    return values.empty() || copy.SetTexts(values);
}

}  // namespace

std::optional<std::list<ID3v2Frame>> ConvertFrames(const ID3v2FrameList& frames, ID3v2TagState& into) {
    const uint8_t version = into.header.version;
    std::list<ID3v2Frame> converted;
    auto date = frames.IsEmpty() || (frames.begin()->Version() == 4) == (version == 4) ? std::nullopt
                                                                                       : ConvertDate(frames, into);
    for (const ID3v2Frame& frame : frames) {
        if (date && IsDatePart(frame)) {
            converted.splice(converted.end(), *date);  // in the place of the first part, and empty after it
            continue;
        }
        const auto common = CommonId(frame.GetId(), frame.Version());
        const auto id = common ? IdIn(version, *common) : std::nullopt;
        if (!id || !converted.emplace_back(into).CopyAs(frame, *id)) return std::nullopt;
        if (!Adapt(converted.back(), frame.Version())) return std::nullopt;
    }
    return converted;
}

}  // namespace KvMetaData::Id3
