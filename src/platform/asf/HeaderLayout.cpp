/*
 * Builds the bytes of a new Header Object from the old header and a set of changed objects. The
 * top level and the inside of the Header Extension each get a list of objects with the changes
 * swapped in. The inner list is then written out as one extension object, which takes its place in
 * the top list, and the whole is assembled with new padding. The lists only view their bytes, so
 * the changes and the built extension have to last until the assembly is done.
 */
#include "platform/asf/HeaderLayout.h"

#include "base/ByteWriter.h"
#include "base/Table.h"

namespace KvMetaData::Asf {
namespace {

constexpr size_t kFreshPadding = 4 * KiB;
// The 64-bit size of an object follows its 16-byte GUID.
constexpr size_t kSizeOffset = 16;

// The two constants with which a Header Extension begins.
constexpr GUID kExtensionReservedId = "ABD3D211-A9BA-11CF-8EE6-00C00C205365"_guid;
constexpr uint16_t kExtensionReservedWord = 6;

/// The objects of one level as they are to be, without padding.
std::vector<Object> Changed(const ObjectList& list, std::span<const ObjectChange> changes, bool isExtension) {
    std::vector<Object> objects;
    std::ranges::remove_copy(list.objects, std::back_inserter(objects), ObjectId::Padding, &Object::id);
    for (const ObjectChange& change : changes) {
        // The two metadata kinds live inside the Header Extension and the others at the top level,
        // so one call for each level places every change exactly once.
        if (IsOneOf(change.old.id, ObjectId::Metadata, ObjectId::MetadataLibrary) != isExtension) continue;
        // The match is by address and not by id, so that among several objects of one kind only
        // the one that was read is replaced. A new object has no bytes and matches none, and is
        // appended.
        const auto old = std::ranges::find(objects, change.old.bytes.data(),
                                           [](const Object& object) { return object.bytes.data(); });
        (old != objects.end() ? *old : objects.emplace_back()) = {change.old.id, change.bytes};
    }
    return objects;
}

size_t TotalSize(const std::vector<Object>& objects) {
    size_t size = 0;
    for (const Object& object : objects) size += object.bytes.size();
    return size;
}

ByteVector BuildExtension(const Object* old, const std::vector<Object>& objects) {
    ByteWriter out;
    if (old) {
        out.Put(old->bytes.first(kExtensionPrefixSize - sizeof(uint32_t)));
    } else {
        out.Guid(ObjectId::HeaderExtension).U64Le(0).Guid(kExtensionReservedId).U16Le(kExtensionReservedWord);
    }
    // The field has 32 bits; LayOutHeader has already turned away a larger total.
    out.U32Le(TotalSize(objects));
    for (const Object& object : objects) out.Put(object.bytes);
    if (old) out.Put(old->bytes.subspan(kExtensionPrefixSize + DeclaredExtensionSize(*old)));
    // The size is known only now. Until here the field holds 0 or the old extension's size.
    return out.PatchLe(kSizeOffset, out.Size(), sizeof(uint64_t)).Take();
}

size_t PaddingFor(size_t size, size_t oldSize) {
    // A gap below 24 bytes cannot hold a padding object. With an old size of 5000, a new size of
    // 4976 gets 24 bytes of padding and 5000 gets none, but 4990 gets 4096 and the header grows to
    // 9086.
    return size == oldSize || size + kObjectHeaderSize <= oldSize ? oldSize - size : kFreshPadding;
}

ByteVector Assemble(const Header& header, const std::vector<Object>& objects) {
    const size_t used = kHeaderPrefixSize + TotalSize(objects) + header.children.tail.size();
    const size_t padding = PaddingFor(used, header.bytes.size());
    const uint64_t fileSize = header.fileSize - header.bytes.size() + used + padding;
    const Object* fileProperties = FindRow(objects, &Object::id, ObjectId::FileProperties);

    ByteWriter out;
    out.Reserve(used + padding);
    out.Guid(ObjectId::Header).U64Le(used + padding).U32Le(objects.size() + (padding > 0 ? 1 : 0));
    // 28 bytes are written by now, so this copies the last 2 of the 30-byte prefix from the old
    // header.
    out.Put(header.bytes.subspan(out.Size(), kHeaderPrefixSize - out.Size()));  // reserved
    for (const Object& object : objects) {
        const size_t start = out.Size();
        out.Put(object.bytes);
        // The size is patched in the output, since the objects are read-only views of the old
        // header. A broadcast file's size field stays as it was.
        if (&object == fileProperties && !header.file.IsBroadcast()) {
            out.PatchLe(start + FileProperties::kFileSizeOffset, fileSize, sizeof(uint64_t));
        }
    }
    if (padding > 0) out.Guid(ObjectId::Padding).U64Le(padding).Zeros(padding - kObjectHeaderSize);
    return out.Put(header.children.tail).Take();
}

}  // namespace

std::optional<ByteVector> LayOutHeader(const Header& header, std::span<const ObjectChange> changes) {
    std::vector<Object> objects = Changed(header.children, changes, false);
    const std::vector<Object> inner = Changed(header.extension, changes, true);
    if (TotalSize(inner) > UINT32_MAX) return std::nullopt;

    Object* old = FindRow(objects, &Object::id, ObjectId::HeaderExtension);
    const ByteVector extension = BuildExtension(old, inner);
    // An existing extension is replaced even without a change of its own, because its inner
    // padding has been dropped.
    if (old || !inner.empty()) (old ? *old : objects.emplace_back()) = {ObjectId::HeaderExtension, extension};
    return Assemble(header, objects);
}

}  // namespace KvMetaData::Asf
