/*
 * Reads and writes the children of the user data box and turns many of them into metadata items of
 * the file. ReadUserDataBox walks the children by the table of rows, and UserDataFallback handles
 * those without a row. Chapters, tags and text boxes are added to the ContainerFile as they are
 * read, not to the UserData passed along. Damage is mostly noted as a loss, and what was read
 * before it stays.
 */
#include "mp4container/boxes/UserData.h"

#include "mp4container/BoxList.h"

namespace KvMetaData::Mp4 {
namespace {

// The bodies of these start with a version and flags word, which Read3gppStringBox splits off.
constexpr FourCC k3gppStringTypes[] = {"titl"_4cc, "dscp"_4cc, "cprt"_4cc, "perf"_4cc, "auth"_4cc,
                                       "gnre"_4cc, "rtng"_4cc, "clsf"_4cc, "kywd"_4cc, "loci"_4cc,
                                       "albm"_4cc, "yrrc"_4cc, "ID32"_4cc};

// The body of each of these becomes a value whole, with value type 0. The octal escape is the
// single byte 0xA9; it ends after three digits, whereas a hex escape would also swallow the "c" of
// "cmt".
constexpr FourCC kQuickTimeUserDataTypes[] = {
    "\251arg"_4cc, "\251ark"_4cc, "\251cok"_4cc, "\251com"_4cc, "\251cpy"_4cc, "\251day"_4cc, "\251dir"_4cc,
    "\251ed1"_4cc, "\251ed2"_4cc, "\251ed3"_4cc, "\251ed4"_4cc, "\251ed5"_4cc, "\251ed6"_4cc, "\251ed7"_4cc,
    "\251ed8"_4cc, "\251ed9"_4cc, "\251fmt"_4cc, "\251inf"_4cc, "\251isr"_4cc, "\251lab"_4cc, "\251lal"_4cc,
    "\251mak"_4cc, "\251mal"_4cc, "\251nak"_4cc, "\251nam"_4cc, "\251pdk"_4cc, "\251phg"_4cc, "\251prd"_4cc,
    "\251prf"_4cc, "\251prk"_4cc, "\251prl"_4cc, "\251req"_4cc, "\251snk"_4cc, "\251snm"_4cc, "\251src"_4cc,
    "\251swf"_4cc, "\251swk"_4cc, "\251swr"_4cc, "\251wrt"_4cc, "AllF"_4cc,    "hinf"_4cc,    "hnti"_4cc,
    "name"_4cc,    "LOOP"_4cc,    "ptv "_4cc,    "SelO"_4cc,    "WLOC"_4cc,    "\251ART"_4cc, "\251alb"_4cc,
    "\251cmt"_4cc, "\251gen"_4cc, "\251grp"_4cc, "\251lyr"_4cc, "\251mod"_4cc, "\251too"_4cc, "\251trk"_4cc,
    "\251xyz"_4cc};

// A 'covr' box gives the kind of its pictures as bits, a 'cvrx' box as a name.
struct PictureKind {
    std::string_view name;
    uint32_t bit;
};

constexpr uint32_t kOtherPicture = 16;
// The order sets the priority when several bits are set, as PictureKindOfBits takes the first
// match.
constexpr PictureKind kPictureKinds[] = {
    {"front cover", 2}, {"back cover", 4}, {"booklet", 8}, {"other", kOtherPicture}};

Status ReadChapterListBox(ContainerFile& file, const BoxHeader& header, ChapterList&) {
    file.flags |= ContainerFlag::kUserData;
    return ParseBody(file, header, [&](BoxReader& in) {
        // A first byte of 1 means start times of 8 bytes, anything else 4.
        const size_t timeSize = in.U8() == 1 ? 8 : 4;
        in.Skip(4);
        for (uint32_t left = in.U32Be(); left > 0; --left) {
            const uint64_t start = in.UBe(timeSize);
            const std::string_view title = in.Text(in.U8());
            // Tested before the chapter is added, so one that is cut short is left out and a count
            // larger than the box cannot keep the loop going.
            if (!in.Ok()) break;
            ContainerAddChapter(file, start, title);
        }
        // Bytes left over after the last chapter count as a loss too.
        return in.Ok() && in.AtEnd() ? Status::Ok : file.NoteLoss();
    });
}

// Writes the form with 8-byte times, whichever one was read. An empty list leaves the body empty,
// without even a count.
Status WriteChapterListBox(BoxWriter& out, const ChapterList& list) {
    if (list.entries.empty()) return Status::Ok;
    out.U8(1).Zeros(4).U32Be(list.entries.size());
    for (const ChapterEntry& chapter : list.entries) {
        // The title's length has to fit in one byte. A longer title fails the write rather than
        // being cut.
        if (chapter.title.size() > UINT8_MAX) return Status::NotFound;
        out(chapter.startTime).Sized(8, chapter.title);
    }
    return Status::Ok;
}

Status ReadVxrmBox(BoxReader& in, VxrmBox& box) {
    in(box.value, box.bytes);
    return Status::Ok;
}

Status WriteVxrmBox(BoxWriter& out, const VxrmBox& box) {
    // The first word is 1 whatever value was read.
    out.U32Be(1).Put(box.bytes);
    return Status::Ok;
}

// Each item has 16 bits of flags, the top one meaning read-only, a name after a length byte, and a
// 16-bit count of values, each after a 32-bit length. Items carry no total length, so the walk
// ends at the first one that cannot be read.
void ReadTagsMetaBox(ContainerFile& file, ByteReader in) {
    for (uint32_t items = in.U32Be(); items > 0; --items) {
        const bool isReadOnly = in.U16Be() & 0x8000;
        const std::string_view name = in.Text(in.U8());
        if (name.empty()) return;
        // Added before its values, so an item with none still exists.
        ContainerAddMetadataItem(file, name, ItemKind::TagsBox, 0, isReadOnly ? 0 : MetadataItem::kWritable);
        for (uint16_t values = in.U16Be(); values > 0; --values) {
            // Copied because a terminating zero is appended, which the value's size then includes:
            // "abc" is stored as 4 bytes.
            ByteVector text = ToVector(in.Take(in.U32Be()));
            if (!in.Ok()) return;
            text.push_back(0);
            ContainerAddMetadataValue(file, name, ItemKind::TagsBox, text);
        }
    }
}

// Reduces a set of bits to one kind: 12 holds 4 and 8 and gives 4, an unknown 32 gives 16, and 0
// stays 0.
uint32_t PictureKindOfBits(uint32_t bits) {
    for (const PictureKind& kind : kPictureKinds) {
        if (bits & kind.bit) return kind.bit;
    }
    return bits == 0 ? 0 : kOtherPicture;
}

// After the item's value type: a count and the pictures, each after what `readKind` reads.
void ReadPictures(ContainerFile& file, ByteReader& in, std::string_view name, uint32_t valueType,
                  const auto& readKind) {
    ContainerAddMetadataItem(file, name, ItemKind::TagsBox, valueType, MetadataItem::kBinary);
    for (uint32_t left = in.U32Be(); left > 0; --left) {
        // The kind comes first because readKind may itself consume bytes that stand before the
        // picture's length.
        const uint32_t kind = readKind();
        const Bytes picture = in.Take(in.U32Be());
        // A picture that is cut short is dropped along with all after it.
        if (!in.Ok()) return;
        AddItemWithValue(file, name, ItemKind::TagsBox, valueType, {picture, kind});
    }
}

void ReadTagsCoverBox(ContainerFile& file, ByteReader in) {
    // Taken before the first word is read, so that a bare picture keeps its first four bytes. A
    // JPEG starts with FF D8, which makes that word far larger than 16 bits.
    const Bytes body = in.Rest();
    const uint32_t kinds = in.U32Be();
    // No picture format starts with two zero bytes, which tells a list from a bare picture.
    if (kinds > UINT16_MAX) return AddItemWithValue(file, "covr", ItemKind::TagsBox, 0, {body, kOtherPicture});
    // One word of bits covers the whole list, so its pictures all get the same kind.
    ReadPictures(file, in, "covr", kinds, [=] { return PictureKindOfBits(kinds); });
}

// Here each picture names its own kind in a field with a 16-bit length, of which the text up to a
// zero byte counts. The lambda shares the reader with ReadPictures, so its reads move both on. A
// name that is not in the table gives 0, not the "other" kind.
void ReadTagsCoverListBox(ContainerFile& file, ByteReader in) {
    ReadPictures(file, in, "cvrx", in.U32Be(), [&] {
        const PictureKind* kind = FindRow(kPictureKinds, &PictureKind::name, AsText(UntilNul(in.Take(in.U16Be()))));
        in.Skip(2);
        return kind ? kind->bit : 0;
    });
}

// Children of other types are passed over without a loss being noted.
Status ReadTagsBox(ContainerFile& file, const BoxHeader& header, UserData&) {
    file.flags |= ContainerFlag::kUserData;
    return ForEachChild(file, header, Overrun::EndsWalk, [&](const BoxHeader& child) {
        if (child.type == "meta"_4cc) ReadTagsMetaBox(file, ByteReader(KeepBody(file, child)));
        if (child.type == "covr"_4cc) ReadTagsCoverBox(file, ByteReader(KeepBody(file, child)));
        if (child.type == "cvrx"_4cc) ReadTagsCoverListBox(file, ByteReader(KeepBody(file, child)));
        return Status::Ok;
    });
}

void Read3gppStringBox(ContainerFile& file, const BoxHeader& header) {
    ByteReader in(KeepBody(file, header));
    const uint32_t versionAndFlags = in.U32Be();
    // The version and flags become the item's value type and the value starts after them. A body
    // too short for that word adds no item.
    if (in.Ok()) AddItemWithValue(file, FourCcText(header.type), ItemKind::ThreeGpp, versionAndFlags, {in.Rest()});
}

Status UserDataFallback(ContainerFile& file, const BoxHeader& child, UserData&) {
    if (Contains(k3gppStringTypes, child.type)) {
        Read3gppStringBox(file, child);
    } else if (Contains(kQuickTimeUserDataTypes, child.type)) {
        AddItemWithValue(file, FourCcText(child.type), ItemKind::UserData, 0, {KeepBody(file, child)});
    }
    // Reached for recognised types as well, so turning a box into an item does not exempt it from
    // the treatment of unknown boxes.
    return SkipUnknownBox(file, child);
}

// The 'tags' row has only a reader: its content goes into metadata items, and no member of
// UserData holds it for a writer.
constexpr BoxDescriptor<UserData> kUserDataChildren[] = {
    Row<&UserData::chpl, ReadChapterListBox, WriteChapterListBox>("chpl"_4cc, BoxId::Chpl),
    ActionRow("tags"_4cc, BoxId::Tags, ReadTagsBox).NeverWritten(),
    Row<&UserData::meta, ReadUdtaMetaBox, WriteUdtaMetaBox>("meta"_4cc, BoxId::Meta),
    Row<&UserData::vxrm, ReadVxrmBox, WriteVxrmBox>("vxrm"_4cc, BoxId::Vxrm),
};

}  // namespace

// Hands the generic box operations the same rows that ReadUserDataBox walks.
template <>
BoxList<UserData> ChildrenOf() {
    return kUserDataChildren;
}

Status ReadUserDataBox(ContainerFile& file, const BoxHeader& header, UserData& box) {
    // Start and size are set before the children are read, so they are there even when that fails.
    box.start = header.start;
    box.size = header.size;
    return Failed(BoxReadChildren(file, header, box, kUserDataChildren, UserDataFallback)) ? file.NoteLoss()
                                                                                           : Status::Ok;
}

// Counts from the current position to the box's end, so it must be called before any of the body
// is read. On failure the caller gets empty bytes and can carry on.
Bytes KeepBody(ContainerFile& file, const BoxHeader& header) {
    const std::optional<Bytes> body = file.io.Keep(file.io.LeftBefore(header.End()));
    if (!body) file.NoteLoss();
    return body.value_or(Bytes());
}

void AddItemWithValue(ContainerFile& file, std::string_view name, ItemKind kind, uint32_t itemValueType,
                      const MetadataValue& value) {
    // Without an item to hold it, the value is dropped silently.
    if (MetadataItem* item = ContainerEnsureMetadataItem(file, name, kind, itemValueType, MetadataItem::kBinary)) {
        item->values.push_back(value);
    }
}

}  // namespace KvMetaData::Mp4
