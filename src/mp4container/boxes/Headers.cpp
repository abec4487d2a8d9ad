/*
 * Reads and writes the header boxes field by field, next to the lookups and time arithmetic they
 * lean on. Two tables pair box codes with enum values: readers search them by code and writers by
 * value, so a value without a row ends in NotFound. An edit list carries its own field width in
 * its version, which the editing methods raise when a value outgrows 32 bits and which the writer
 * then obeys. Counts and sizes found in a box are limited by the bytes really there before
 * anything is stored.
 */
#include "mp4container/boxes/Headers.h"

#include <ctime>

#include "base/Ascii.h"
#include "base/Numbers.h"
#include "base/Table.h"
#include "mp4container/BoxWalk.h"

namespace KvMetaData::Mp4 {
namespace {

// 66 years with 17 leap days make 24107 days of 86400 seconds.
constexpr uint64_t kSecondsFrom1904To1970 = 2082844800;

// Searched by code on reading and by type on writing. Two codes may share a type, so a 'text'
// handler is read as Text and goes out as 'sbtl'.
struct HandlerCode {
    FourCC code;
    HandlerType type;
};

// A type is written as its first code.
constexpr HandlerCode kHandlerCodes[] = {
    {"vide"_4cc, HandlerType::Video},
    {"soun"_4cc, HandlerType::Sound},
    {"hint"_4cc, HandlerType::Hint},
    {"odsm"_4cc, HandlerType::ObjectDescriptor},
    {"crsm"_4cc, HandlerType::ClockReference},
    {"sdsm"_4cc, HandlerType::SceneDescription},
    {"m7sm"_4cc, HandlerType::Mpeg7},
    {"ocsm"_4cc, HandlerType::ObjectContentInfo},
    {"ipsm"_4cc, HandlerType::Ipmp},
    {"mjsm"_4cc, HandlerType::MpegJava},
    {"subp"_4cc, HandlerType::Subpicture},
    {"subt"_4cc, HandlerType::Subtitle},
    {"strx"_4cc, HandlerType::StreamingExtension},
    {"sbtl"_4cc, HandlerType::Text},
    {"text"_4cc, HandlerType::Text},
};

// Works like HandlerCode, but here no type has two codes, so a reference is written with the code
// it was read from.
struct ReferenceCode {
    FourCC code;
    ReferenceType type;
};

constexpr ReferenceCode kReferenceCodes[] = {
    {"hint"_4cc, ReferenceType::Hint},    {"cdsc"_4cc, ReferenceType::Describes}, {"dpnd"_4cc, ReferenceType::Depends},
    {"ipir"_4cc, ReferenceType::Ipi},     {"mpod"_4cc, ReferenceType::Mpod},      {"sync"_4cc, ReferenceType::Sync},
    {"chap"_4cc, ReferenceType::Chapter},
};

// The last byte stands for the terminator, whatever it is.
Bytes WithoutLastByte(Bytes bytes) {
    // The test for an empty block keeps size() - 1 from wrapping around.
    return bytes.empty() ? bytes : bytes.first(bytes.size() - 1);
}

// Stops at the first NUL and copies, so the string does not depend on the box's buffer.
std::string TextOf(Bytes bytes) {
    return std::string(AsText(UntilNul(bytes)));
}

// Only raises the version: shrinking a value later does not bring the 32-bit form back. The limits
// differ, as the duration is unsigned and the media time signed: 3000000000 fits as a duration but
// makes the list version 1 as a media time.
void WidenFor(EditList& list, const Edit& edit) {
    if (edit.segmentDuration > UINT32_MAX || !std::in_range<int32_t>(edit.mediaTime)) list.full.version = 1;
}

// Does nothing when every edit is empty or there is none. The width is checked after the change,
// since it is the new value that has to fit.
void ChangeFirstNonEmpty(EditList& list, const auto& change) {
    const auto edit = std::ranges::find(list.entries, false, &Edit::IsEmpty);
    if (edit == list.entries.end()) return;
    change(*edit);
    WidenFor(list, *edit);
}

DataReferenceEntry ReadDataReferenceEntry(BoxReader& in, FourCC type) {
    using Kind = DataReferenceEntry::Kind;
    DataReferenceEntry entry{.kind = type == "alis"_4cc ? Kind::Alias : Kind::Other};
    in(entry.full);
    ByteReader texts(WithoutLastByte(in.Rest()));
    if (type == "url "_4cc) {
        entry.kind = Kind::Url;
        // A self-contained entry has its media in this same file, so its location stays unset.
        if (!(entry.full.flags & DataReferenceEntry::kSelfContained)) entry.location = TextOf(texts.Rest());
    } else if (type == "urn "_4cc) {
        entry.kind = Kind::Urn;
        entry.name = TextOf(texts.Rest());
        // For "abc", NUL, "loc", NUL the last byte is already gone: the name takes 3 of 7 bytes
        // and the location starts at 4. With "abc" and one NUL only 3 bytes are left, and the
        // location stays unset.
        if (entry.name.size() < texts.Remaining()) entry.location = TextOf(Slice(texts.Rest(), entry.name.size() + 1));
    }
    return entry;
}

Status WriteDataReferenceEntry(BoxWriter& out, const DataReferenceEntry& entry) {
    const bool isUrn = entry.kind == DataReferenceEntry::Kind::Urn;
    // Alias and Other entries can be read but have no written form.
    if (!isUrn && entry.kind != DataReferenceEntry::Kind::Url) return Status::NotFound;
    const bool needsLocation = !isUrn && !(entry.full.flags & DataReferenceEntry::kSelfContained);
    if (needsLocation && !entry.location) return Status::NotFound;
    return out.Box(isUrn ? "urn "_4cc : "url "_4cc, [&] {
        out(entry.full);
        if (isUrn) out.Text(entry.name).U8(0);
        // A URN may lack its location, while a URL that needs one was turned away above; so the
        // optional holds a value here.
        if (needsLocation || (isUrn && entry.location)) out.Text(*entry.location).U8(0);
    });
}

}  // namespace

// The sum outgrows 32 bits in 2040, which makes a new TimedHeader start out as version 1 from then
// on.
uint64_t Mp4TimeNow() {
    return uint64_t(std::time(nullptr)) + kSecondsFrom1904To1970;
}

uint64_t RescaleTime(uint64_t value, uint32_t from, uint32_t to) {
    return from == 0 ? UINT64_MAX : MulDiv(value, to, from);
}

uint32_t DoubleToUint32(double value) {
    return Truncate<uint32_t>(value).value_or(0);
}

// Accepts only spaces, ASCII digits and letters. The sample entry reader uses it to tell a box
// type from a binary number.
bool IsPrintableFourCc(FourCC code) {
    return std::ranges::all_of(FourCcText(code),
                               [](uint8_t c) { return c == ' ' || IsAsciiDigit(c) || IsAsciiLetter(c); });
}

PackedLanguage PackedLanguage::From(std::string_view letters) {
    uint16_t word = 0;
    // The mask folds case, as 'E' and 'e' both give 5. Missing letters become 0 and extra ones are
    // ignored; "eng" gives 5, 14 and 7, packed as 0x15C7.
    for (size_t i = 0; i < 3; ++i) word = uint16_t(word << 5 | (i < letters.size() ? letters[i] & 0x1F : 0));
    return {word};
}

std::string PackedLanguage::Letters() const {
    // The inverse of From for lower-case letters: 5 becomes 0x65, 'e'. The mask also drops the
    // word's top bit, and a zero group comes out as a backquote.
    const auto letter = [this](int shift) { return char(0x60 + (word >> shift & 0x1F)); };
    return {letter(10), letter(5), letter(0)};
}

std::string MediaHeader::Language() const {
    // A first letter 'a' is 1 shifted left by 10, or 0x400, so a smaller code has no first letter.
    constexpr uint16_t kFirstPackedCode = 0x400, kUnspecified = 0x7FFF;
    const uint16_t code = language.word & 0x7FFF;
    return code < kFirstPackedCode || code == kUnspecified ? "und" : language.Letters();
}

void EditList::AddEntry(const Edit& edit) {
    // WidenFor gets a reference into the vector, which stays valid because it touches nothing but
    // the version.
    WidenFor(*this, entries.emplace_back(edit));
}

uint64_t EditList::InitialDelay() const {
    return !entries.empty() && entries.front().IsEmpty() ? entries.front().segmentDuration : 0;
}

int64_t EditList::MediaStart() const {
    // Stricter than FirstNonEmpty: any negative time is passed over here, not just the -1 of an
    // empty edit.
    const auto edit = std::ranges::find_if(entries, [](const Edit& e) { return e.mediaTime >= 0; });
    return edit == entries.end() ? 0 : edit->mediaTime;
}

// Empty edits count too: a delay of 500 before an edit of 2000 gives 2500.
uint64_t EditList::TotalDuration() const {
    uint64_t total = 0;
    for (const Edit& edit : entries) total += edit.segmentDuration;
    return total;
}

// The pointer leads into `entries` and is invalid once an added entry makes the vector move.
const Edit* EditList::FirstNonEmpty() const {
    const auto edit = std::ranges::find(entries, false, &Edit::IsEmpty);
    return edit == entries.end() ? nullptr : &*edit;
}

void EditList::SetSegmentDuration(uint64_t duration) {
    ChangeFirstNonEmpty(*this, [=](Edit& edit) { edit.segmentDuration = duration; });
}

// Setting kEmpty turns the edit into an empty one, so the next call of either setter changes the
// edit after it.
void EditList::SetMediaTime(int64_t time) {
    ChangeFirstNonEmpty(*this, [=](Edit& edit) { edit.mediaTime = time; });
}

Status ReadFileTypeBox(BoxReader& in, FileTypeBox& box) {
    // One to three bytes left after the last whole brand are ignored.
    in(box.majorBrand, box.minorVersion);
    while (in.Remaining() >= sizeof(FourCC)) box.compatibleBrands.push_back(in.FourCc());
    return Status::Ok;
}

Status WriteFileTypeBox(BoxWriter& out, const FileTypeBox& box) {
    out(box.majorBrand, box.minorVersion, box.compatibleBrands);
    return Status::Ok;
}

Status ReadHandlerBox(BoxReader& in, HandlerBox& box) {
    FourCC code = 0;
    in(box.full, box.componentType, code, box.manufacturer).ReservedBytes(8);
    // An unlisted code leaves the type Unknown, and WriteHandlerBox then refuses the box.
    if (const HandlerCode* row = FindRow(kHandlerCodes, &HandlerCode::code, code)) box.type = row->type;
    if (in.AtEnd()) return Status::Ok;
    // QuickTime's form starts with a length byte, the ISO form ends with a terminator. A length
    // beyond the end of the box is cut to what is there.
    box.name = TextOf(box.manufacturer == "appl"_4cc ? in.TakeUpTo(in.U8()) : WithoutLastByte(in.Rest()));
    return Status::Ok;
}

Status WriteHandlerBox(BoxWriter& out, const HandlerBox& box) {
    const HandlerCode* row = FindRow(kHandlerCodes, &HandlerCode::type, box.type);
    if (!row) return Status::NotFound;
    // The component type and manufacturer go out as 0 whatever was read, so a name is written in
    // the ISO form, with a terminator.
    out(box.full).Zeros(4).FourCc(row->code).Zeros(12);
    if (box.name) out.Text(*box.name).U8(0);
    return Status::Ok;
}

Status ReadEditList(BoxReader& in, EditList& list) {
    // One list per track: a second box must not overwrite the entries of the first.
    if (!list.entries.empty()) return Status::NotFound;
    uint32_t count = 0;
    in(list.full, count);
    const bool wide = list.full.version == 1;
    // An entry takes 8 + 8 + 2 + 2 bytes or 4 + 4 + 2 + 2. A count of a million with 24 bytes left
    // gives two narrow entries, so a false count cannot force a huge allocation.
    list.entries.resize(std::min<size_t>(count, in.Remaining() / (wide ? 20 : 12)));
    for (Edit& edit : list.entries) {
        edit.segmentDuration = wide ? in.U64Be() : in.U32Be();
        // Read as signed so that 0xFFFFFFFF in the narrow form becomes -1, the mark of an empty
        // edit.
        edit.mediaTime = wide ? in.I64Be() : in.I32Be();
        in(edit.rateInteger, edit.rateFraction);
    }
    return Status::Ok;
}

Status WriteEditList(BoxWriter& out, const EditList& list) {
    // Relies on the version having followed the values; code that changes `entries` directly has
    // to raise it as well.
    const size_t size = list.full.version == 1 ? 8 : 4;
    out(list.full).U32Be(list.entries.size());
    for (const Edit& edit : list.entries) {
        out.UBe(edit.segmentDuration, size).UBe(uint64_t(edit.mediaTime), size);
        out(edit.rateInteger, edit.rateFraction);
    }
    return Status::Ok;
}

Status ReadTrackReferenceBox(BoxReader& in, TrackReference& box) {
    const uint32_t size = in.U32Be();
    if (const ReferenceCode* row = FindRow(kReferenceCodes, &ReferenceCode::code, in.FourCc())) box.type = row->type;
    // The size counts itself and the type, so 16 leaves 8 bytes, or two ids. A size below the
    // header's would wrap in the subtraction and is taken as no ids.
    ByteReader ids(in.TakeUpTo(size < kBoxHeaderSize ? 0 : size - kBoxHeaderSize));
    while (ids.Remaining() >= sizeof(uint32_t)) box.trackIds.push_back(ids.U32Be());
    return Status::Ok;
}

Status WriteTrackReferenceBox(BoxWriter& out, const TrackReference& box) {
    const ReferenceCode* row = FindRow(kReferenceCodes, &ReferenceCode::type, box.type);
    return row ? out.Box(row->code, [&] { out(box.trackIds); }) : Status::NotFound;
}

Status ReadDataReferenceBox(ContainerFile& file, const BoxHeader& header, DataReference& box) {
    uint32_t count = 0;
    ReadStartOfBody(file, header, 8)(box.full, count);
    return ForEachChild(file, header, Overrun::IsCut, [&](const BoxHeader& child) {
        return ParseBody(file, child, [&](BoxReader& in) {
            // Taken before the entry is parsed, while the reader still stands at the start of the
            // body.
            const Bytes body = in.Rest();
            if (box.entries.size() == count) return file.NoteLoss();
            const DataReferenceEntry& entry = box.entries.emplace_back(ReadDataReferenceEntry(in, child.type));
            // The writer emits a whole box but `body` begins after the header, hence the header
            // size as the last argument.
            CheckRewrite(
                file, body, [&](BoxWriter& out) { return WriteDataReferenceEntry(out, entry); }, kBoxHeaderSize);
            return Status::Ok;
        });
    });
}

Status WriteDataReferenceBox(BoxWriter& out, const DataReference& box) {
    out(box.full).U32Be(box.entries.size());
    for (const DataReferenceEntry& entry : box.entries) {
        // The first entry without a written form stops the box, after the count and the earlier
        // entries have gone out.
        if (const Status status = WriteDataReferenceEntry(out, entry); Failed(status)) return status;
    }
    return Status::Ok;
}

Status ReadInitialObjectDescriptor(BoxReader& in, InitialObjectDescriptor& box) {
    constexpr uint8_t kInitialObjectDescriptorTag = 0x10, kEsIdIncTag = 0x0E;
    if (in(box.full).U8() != kInitialObjectDescriptorTag) return Status::Malformed;
    // An empty descriptor is accepted and leaves the defaults in place.
    if (ReadDescriptorLength(in) == 0) return Status::Ok;

    in.Bits(10, box.objectDescriptorId).Bits(1, box.hasUrl).Bits(1, box.includesInlineProfileLevels).Reserved(4);
    // A URL replaces the profile levels and track ids, so nothing more is read after it.
    if (box.hasUrl) {
        in.Sized(8, box.url);
        return Status::Ok;
    }
    in(box.profileLevels);
    while (in.U8() == kEsIdIncTag) {
        // Each id comes in a small descriptor of its own whose payload is exactly the four bytes
        // of the id.
        if (ReadDescriptorLength(in) != sizeof(uint32_t)) return Status::Malformed;
        box.trackIds.push_back(in.U32Be());
    }
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
