// The description of a container box's children, and the operations that work on any such list: creating, freeing,
// reading, sizing and writing them.
#pragma once

#include <type_traits>

#include "mp4container/BoxWalk.h"

namespace KvMetaData::Mp4 {

/// One kind of child. The three slot operations are null for a box that keeps no object.
template <class Parent>
struct BoxDescriptor {
    using ReadOperation = Status (*)(ContainerFile&, const BoxHeader&, Parent&);

    FourCC type = 0;
    BoxId id{};
    ReadOperation read = nullptr;
    Status (*write)(BoxWriter&, const Parent&) = nullptr;  // null when the parent writes the box, or nobody does
    bool (*exists)(const Parent&) = nullptr;
    void (*create)(Parent&) = nullptr;
    void (*release)(Parent&) = nullptr;
    bool (*isDuplicate)(const Parent&) = nullptr;
    Uuid uuid{};
    bool isLost = false;  // to an update, which therefore refuses the file

    Status Read(ContainerFile& file, const BoxHeader& header, Parent& parent) const {
        if (isLost) file.NoteLoss();
        return read(file, header, parent);
    }

    constexpr BoxDescriptor WithUuid(const Uuid& value) const { return With(&BoxDescriptor::uuid, value); }
    constexpr BoxDescriptor ReadBy(ReadOperation value) const { return With(&BoxDescriptor::read, value); }
    constexpr BoxDescriptor NeverWritten() const { return With(&BoxDescriptor::isLost, true); }

private:
    template <class T>
    constexpr BoxDescriptor With(T BoxDescriptor::*field, const T& value) const {
        BoxDescriptor changed = *this;
        changed.*field = value;
        return changed;
    }
};

template <class Parent>
using BoxList = std::span<const BoxDescriptor<Parent>>;

/// Reads a box without children from its bytes.
template <auto kRead, auto kWrite, class T>
Status ReadLeaf(ContainerFile& file, const BoxHeader& header, T& box) {
    return ParseBody(file, header, [&](BoxReader& in) {
        [[maybe_unused]] const Bytes body = in.Rest();
        const Status status = kRead(in, box);
        if constexpr (!std::is_null_pointer_v<decltype(kWrite)>) {
            CheckRewrite(file, body, [&](BoxWriter& out) { return kWrite(out, box); });
        }
        return status;
    });
}

namespace Detail {

template <class Member>
struct SlotOf;

template <class P, class T>
struct SlotOf<Slot<T> P::*> {
    using Parent = P;
    using Object = T;
};

}  // namespace Detail

/// The row of a box whose object hangs in the slot `kSlot`. `kRead` takes the box's bytes (BoxReader&, T&) or finds
/// its own way through the file (ContainerFile&, const BoxHeader&, T&); `kWrite` takes (BoxWriter&, const T&).
template <auto kSlot, auto kRead, auto kWrite = nullptr>
constexpr auto Row(FourCC type, BoxId id) {
    using Parent = typename Detail::SlotOf<decltype(kSlot)>::Parent;
    using Object = typename Detail::SlotOf<decltype(kSlot)>::Object;

    BoxDescriptor<Parent> row{.type = type, .id = id};
    row.exists = [](const Parent& parent) { return parent.*kSlot != nullptr; };
    row.create = [](Parent& parent) { Ensure(parent.*kSlot); };
    row.release = [](Parent& parent) { (parent.*kSlot).reset(); };
    row.isDuplicate = row.exists;
    if constexpr (requires(Object object) { object.wasRead; }) {
        row.isDuplicate = [](const Parent& parent) { return parent.*kSlot && (parent.*kSlot)->wasRead; };
    }
    row.read = [](ContainerFile& file, const BoxHeader& header, Parent& parent) {
        if constexpr (std::is_invocable_v<decltype(kRead), BoxReader&, Object&>) {
            return ReadLeaf<kRead, kWrite>(file, header, Ensure(parent.*kSlot));
        } else {
            return kRead(file, header, Ensure(parent.*kSlot));
        }
    };
    if constexpr (!std::is_null_pointer_v<decltype(kWrite)>) {
        row.write = [](BoxWriter& out, const Parent& parent) { return kWrite(out, *(parent.*kSlot)); };
    }
    return row;
}

/// The row of a box that its Layout describes in full.
template <auto kSlot>
constexpr auto FieldsRow(FourCC type, BoxId id) {
    using Object = typename Detail::SlotOf<decltype(kSlot)>::Object;
    return Row<kSlot, ReadFields<Object>, WriteFields<Object>>(type, id);
}

/// The row of a box that keeps no object: its reader works on the parent.
template <class Parent>
constexpr BoxDescriptor<Parent> ActionRow(FourCC type, BoxId id,
                                          Status (*read)(ContainerFile&, const BoxHeader&, Parent&)) {
    return {.type = type, .id = id, .read = read};
}

/// A list as an argument: the parent decides the type, so that an array converts.
template <class Parent>
using BoxListOf = std::type_identity_t<BoxList<Parent>>;

template <class Parent>
const BoxDescriptor<Parent>* FindBoxRow(BoxList<Parent> list, const BoxHeader& header) {
    const auto row = std::ranges::find_if(list, [&](const auto& r) { return header.TypeAndUuidAre(r.type, r.uuid); });
    return row == list.end() ? nullptr : &*row;
}

template <class Parent>
Status BoxCreateChild(Parent& parent, BoxListOf<Parent> list, BoxId id) {
    const auto* row = FindRow(list, &BoxDescriptor<Parent>::id, id);
    if (!row) return Status::BadArgument;
    if (!row->create) return Status::Ok;
    if (row->exists(parent)) return Status::AlreadyPresent;
    row->create(parent);
    return Status::Ok;
}

template <class Parent>
void BoxFreeChild(Parent& parent, BoxListOf<Parent> list, BoxId id) {
    const auto* row = FindRow(list, &BoxDescriptor<Parent>::id, id);
    if (row && row->release) row->release(parent);
}

template <class Parent>
void BoxFreeChildrenExcept(Parent& parent, BoxListOf<Parent> list, std::span<const FourCC> keptTypes) {
    for (const auto& row : list) {
        if (row.release && !Contains(keptTypes, row.type)) row.release(parent);
    }
}

template <class Parent>
void BoxFreeChildren(Parent& parent, BoxListOf<Parent> list) {
    BoxFreeChildrenExcept(parent, list, {});
}

/// Reads from the current position to the end of `header`. The first box of a kind wins; `fallback` gets the boxes
/// that the list does not know.
template <class Parent>
Status BoxReadChildren(ContainerFile& file, const BoxHeader& header, Parent& parent, BoxListOf<Parent> list,
                       typename BoxDescriptor<Parent>::ReadOperation fallback = nullptr) {
    return ForEachChild(file, header, Overrun::EndsWalk, [&](const BoxHeader& child) {
        const BoxDescriptor<Parent>* row = FindBoxRow(list, child);
        if (!row) return fallback ? fallback(file, child, parent) : SkipUnknownBox(file, child);
        if (row->isDuplicate && row->isDuplicate(parent)) return file.NoteLoss();
        return row->Read(file, child, parent);
    });
}

/// Nothing is written for a child that is missing, has no write operation or has nothing to say.
template <class Parent>
Status BoxWriteChild(BoxWriter& out, const Parent& parent, const BoxDescriptor<Parent>& row) {
    if (!row.write || !row.exists(parent)) return Status::Ok;
    BoxWriter body(out.file);
    if (const Status status = row.write(body, parent); Failed(status) || body.Size() == 0) return status;
    return out.Box(
        row.type, [&] { out.Put(body.View()); }, row.uuid);
}

template <class Parent>
Status BoxWriteChildren(BoxWriter& out, const Parent& parent, BoxListOf<Parent> list) {
    for (const auto& row : list) {
        if (const Status status = BoxWriteChild(out, parent, row); Failed(status)) return status;
    }
    return Status::Ok;
}

/// The number of bytes that BoxWriteChildren writes.
template <class Parent>
size_t BoxChildrenSize(const ContainerFile& file, const Parent& parent, BoxListOf<Parent> list) {
    BoxWriter out(file);
    BoxWriteChildren(out, parent, list);
    return out.Size();
}

/// The lists of the tree's containers, by the type of the parent.
template <class Parent>
BoxList<Parent> ChildrenOf();

template <>
BoxList<RootBox> ChildrenOf();
template <>
BoxList<Movie> ChildrenOf();
template <>
BoxList<Track> ChildrenOf();
template <>
BoxList<EditBox> ChildrenOf();
template <>
BoxList<MediaBox> ChildrenOf();
template <>
BoxList<MediaInformation> ChildrenOf();
template <>
BoxList<DataInformation> ChildrenOf();
template <>
BoxList<SampleTable> ChildrenOf();
template <>
BoxList<UserData> ChildrenOf();
template <>
BoxList<UserMetadata> ChildrenOf();

}  // namespace KvMetaData::Mp4
