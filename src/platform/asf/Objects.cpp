/*
 * Cuts a run of bytes into ASF objects and makes new ones. The lists hold views and copy no
 * contents, so the bytes must outlive them. A Header Extension is walked in the same way, over the
 * part that its own size field covers.
 */
#include "platform/asf/Objects.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/Table.h"

namespace KvMetaData::Asf {

ObjectHeader ParseObjectHeader(Bytes bytes) {
    ByteReader in(bytes);
    return {.id = in.Guid(), .size = in.U64Le()};
}

const Object* ObjectList::Find(const GUID& id) const {
    return FindRow(objects, &Object::id, id);
}

ObjectList ListObjects(Bytes bytes, uint64_t limit) {
    constexpr size_t kUsualCount = 12;
    ObjectList list{.tail = bytes};
    list.objects.reserve(kUsualCount);
    while (list.objects.size() < limit) {
        const ObjectHeader header = ParseObjectHeader(list.tail);
        // A size below 24 could stop the walk from advancing, and 0 would repeat it forever. Fewer
        // than 24 leftover bytes end it here too, since their missing size reads as 0.
        if (header.size < kObjectHeaderSize || header.size > list.tail.size()) break;
        list.objects.push_back({header.id, list.tail.first(header.size)});
        list.tail = list.tail.subspan(header.size);
    }
    return list;
}

uint32_t DeclaredObjectCount(Bytes header) {
    return LoadLe<uint32_t>(header, kObjectHeaderSize);
}

uint32_t DeclaredExtensionSize(const Object& extension) {
    // The size is the last field of the 46-byte prefix, at offset 42.
    return LoadLe<uint32_t>(extension.bytes, kExtensionPrefixSize - sizeof(uint32_t));
}

ObjectList ListExtensionObjects(const Object& extension) {
    return ListObjects(Slice(extension.bytes, kExtensionPrefixSize, DeclaredExtensionSize(extension)));
}

ByteVector MakeObject(const GUID& id, Bytes body) {
    return ByteWriter().Guid(id).U64Le(kObjectHeaderSize + body.size()).Put(body).Take();
}

}  // namespace KvMetaData::Asf
