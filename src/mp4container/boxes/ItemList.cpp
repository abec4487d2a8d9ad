// The item lists in the two 'meta' boxes.
#include "base/BoxPrefix.h"
#include "mp4container/BoxWalk.h"
#include "mp4container/boxes/UserData.h"

namespace KvMetaData::Mp4 {
namespace {

// Items with another 'mean' are passed over: their first child is then neither a known meaning nor
// 'data'.
constexpr std::string_view kFreeformMeaning = "com.apple.iTunes";
constexpr size_t kDataPrefixSize = 8;  // the class and the locale
constexpr size_t kTextPrefixSize = 4;  // the version and the flags

// `body` is a stretch of the block being walked, without the box's header.
struct Child {
    FourCC type = 0;
    Bytes body;
};

// The next box in a block of memory; of type 0, with the reader failed, when there is none. A size of 0 would run
// to the end of the file, which the block knows nothing of: no room is granted for it, so such a box is none.
Child TakeChild(ByteReader& in) {
    constexpr uint64_t kNoRoomForSizeZero = 0;
    const auto box = TakeBoxPrefix(in, kNoRoomForSizeZero);
    if (!box) {
        in.Fail();
        return {};
    }
    const Bytes body = in.Take(box->BodySize());
    // A body longer than the block fails the reader, and type 0 keeps callers from taking the box
    // for a real one.
    return {in.Ok() ? box->type : 0, body};
}

// The text of a 'mean' or a 'name' box; empty for any other.
std::string_view TextOf(const Child& child, FourCC type) {
    return child.type == type ? AsText(UntilNul(Slice(child.body, kTextPrefixSize))) : "";
}

bool HasValue(const Child& child) {
    // The comparison is strict, so a value has at least one byte after its prefix.
    return child.type == "data"_4cc && child.body.size() > kDataPrefixSize;
}

// An ordinary item is named by its own type and holds 'data' boxes. A freeform one holds 'mean',
// 'name' and then 'data', in that order, and is named by the text in 'name'.
void ReadItemListEntry(ContainerFile& file, const Child& item) {
    const std::string type = FourCcText(item.type);
    std::string_view name = type;
    uint32_t flags = MetadataItem::kBinary;

    ByteReader in(item.body);
    Child child = TakeChild(in);
    if (TextOf(child, "mean"_4cc) == kFreeformMeaning) {
        // Any box other than 'name' in this place gives an empty name, and the item is dropped
        // below.
        name = TextOf(TakeChild(in), "name"_4cc);
        flags |= MetadataItem::kFreeform;
        child = TakeChild(in);
    }
    if (name.empty() || child.type != "data"_4cc) return;

    // The class of the first value is used for the whole item; those of later values are not
    // looked at.
    const auto dataClass = LoadBe<uint32_t>(child.body);
    MetadataItem* stored = ContainerEnsureMetadataItem(file, name, ItemKind::ItemList, dataClass, flags);
    // Ends at the first child that is not a filled 'data' box. An item can thus be stored without
    // values, and IsWritten leaves it out of the output.
    for (; stored && HasValue(child); child = TakeChild(in)) {
        stored->values.push_back({child.body.subspan(kDataPrefixSize)});
    }
}

void WriteItemListEntry(BoxWriter& out, const MetadataItem& item) {
    const bool isFreeform = item.flags & MetadataItem::kFreeform;
    // Values of items not marked binary carry a terminator in memory that does not belong in the
    // file: five stored bytes are written as four.
    const size_t terminatorSize = item.flags & MetadataItem::kBinary ? 0 : 1;
    // The spaces fill up a short name, so "ab" becomes 'ab  '; of a longer name the first four
    // characters count.
    out.Box(isFreeform ? "----"_4cc : LoadBe<FourCC>(AsBytes(item.name + "    ")), [&] {
        if (isFreeform) {
            out.Box("mean"_4cc, [&] { out.Zeros(kTextPrefixSize).Text(kFreeformMeaning); });
            out.Box("name"_4cc, [&] { out.Zeros(kTextPrefixSize).Text(item.name); });
        }
        for (const MetadataValue& value : item.values) {
            const Bytes data = Slice(value.data, 0, value.data.size() - terminatorSize);
            out.Box("data"_4cc, [&] { out.U32Be(item.valueType).Zeros(4).Put(data); });
        }
    });
}

// Asked both before the 'meta' box is begun and for each item, so that the two agree on whether
// there is anything to write.
bool IsWritten(const MetadataItem& item) {
    return item.kind == ItemKind::ItemList && !item.values.empty();
}

Status WriteItems(BoxWriter& out) {
    for (const MetadataItem& item : out.file.items.Items()) {
        if (IsWritten(item)) WriteItemListEntry(out, item);
    }
    return Status::Ok;
}

Status ReadItemList(ContainerFile& file, const BoxHeader& header) {
    const Bytes body = KeepBody(file, header);
    ByteReader in(body);
    // The reader's state ends the loop, not the type. Bytes at the end that form no whole box stop
    // the walk without an error.
    for (Child item = TakeChild(in); in.Ok(); item = TakeChild(in)) {
        ReadItemListEntry(file, item);
        // Set for each item box found, even one that ReadItemListEntry passed over.
        file.flags |= ContainerFlag::kItemList;
    }
    CheckRewrite(file, body, WriteItems);
    return Status::Ok;
}

bool IsKeyedHandler(ByteReader in) {
    // Covers exactly the 24 bytes the caller loads: 8 zeros, the handler type, then 12 zeros. Any
    // other value there means the items are not keyed.
    return in.U64Be() == 0 && in.FourCc() == "mdta"_4cc && in.U64Be() == 0 && in.U32Be() == 0;
}

// Nothing is returned for a version or flags other than 0, which ends the caller's walk. A bad key
// only ends the list, and the keys before it are returned. They are views into the reader's block,
// which has to outlive them.
std::optional<std::vector<std::string_view>> ReadKeys(ContainerFile& file, ByteReader in) {
    constexpr uint32_t kKeyPrefixSize = 8;  // the size and the namespace
    if (in.U32Be() != 0) return std::nullopt;
    std::vector<std::string_view> keys;
    for (uint32_t left = in.U32Be(); left > 0; --left) {
        const uint32_t size = in.U32Be();
        // The size includes its prefix, so 12 means a key of 4 characters; a smaller size than 8
        // would wrap below.
        if (size < kKeyPrefixSize) break;
        in.Skip(sizeof(FourCC));
        const std::string_view key = in.Text(size - kKeyPrefixSize);
        if (!in.Ok()) break;
        // Each key gets its item now, even if no value follows; ReadKeyedItems only fills items
        // that already exist.
        ContainerAddMetadataItem(file, key, ItemKind::UserData, 0, MetadataItem::kBinary | MetadataItem::kMovieLevel);
        file.flags |= ContainerFlag::kKeys;
        keys.push_back(key);
    }
    return keys;
}

void ReadKeyedItems(ContainerFile& file, ByteReader in, std::span<const std::string_view> keys) {
    for (Child item = TakeChild(in); in.Ok(); item = TakeChild(in)) {
        // The type of an item box is here a number counted from 1: type 1 belongs to keys[0]. 0
        // and numbers past the last key have no item.
        if (item.type == 0 || item.type > keys.size()) continue;
        ByteReader values(item.body);
        // Only the first child is read, so an item box adds at most one value.
        const Child data = TakeChild(values);
        MetadataItem* stored = ContainerFindMetadataItem(file, keys[item.type - 1], ItemKind::UserData);
        if (stored && data.type == "data"_4cc) stored->values.push_back({Slice(data.body, kDataPrefixSize)});
    }
}

}  // namespace

Status ReadUdtaMetaBox(ContainerFile& file, const BoxHeader& header, MetaBox& box) {
    box.wasRead = true;
    file.io.Skip(4);  // version and flags
    return ForEachChild(file, header, Overrun::EndsWalk, [&](const BoxHeader& child) {
        if (child.type == "ilst"_4cc) return ReadItemList(file, child);
        // The handler type lies after the version, the flags and the component type, 8 bytes into
        // the body.
        const bool isOurHandler = child.type == "hdlr"_4cc && HasAt(ReadStartOfBody(file, child, 12).Rest(), 8, "mdir");
        return isOurHandler ? Status::Ok : SkipUnknownBox(file, child);
    });
}

Status WriteUdtaMetaBox(BoxWriter& out, const MetaBox&) {
    if (std::ranges::none_of(out.file.items.Items(), IsWritten)) return Status::Ok;
    out.Zeros(4);  // version and flags
    // Puts 'mdir' at offset 8, where ReadUdtaMetaBox looks for it.
    out.Box("hdlr"_4cc, [&] { out.Zeros(8).Text("mdirappl").Zeros(10); });
    return out.Box("ilst"_4cc, [&] { return WriteItems(out); });
}

Status ReadMovieMetaBox(ContainerFile& file, const BoxHeader& header, MetaBox& box) {
    box.wasRead = true;
    bool isKeyed = false;
    std::optional<std::vector<std::string_view>> keys;
    // The children start at once here, with no version and flags to skip as in ReadUdtaMetaBox.
    // Seeking to the end of each child makes up for a body that was read only in part.
    for (BoxHeader child; NextChild(file, header, Overrun::EndsWalk, child); SkipToBoxEnd(file.io, child)) {
        if (child.type == "hdlr"_4cc) {
            // The boxes depend on each other in the order 'hdlr', 'keys', 'ilst'. One that comes
            // too early ends the walk, and the result is still Ok.
            isKeyed = IsKeyedHandler(ReadStartOfBody(file, child, 24));
            if (!isKeyed) break;
        } else if (child.type == "keys"_4cc) {
            if (isKeyed) keys = ReadKeys(file, ByteReader(KeepBody(file, child)));
            if (!keys) break;
        } else if (child.type == "ilst"_4cc) {
            if (!keys) break;
            ReadKeyedItems(file, ByteReader(KeepBody(file, child)), *keys);
        }
    }
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
