#include "platform/asf/Header.h"

#include "base/Table.h"
#include "platform/StreamBase.h"

namespace KvMetaData::Asf {
namespace {

bool LoadBytes(IStream& stream, Header& header) {
    std::array<uint8_t, kObjectHeaderSize> start;
    if (!ReadExactAt(stream, 0, start)) return false;
    const ObjectHeader object = ParseObjectHeader(start);
    header.fileSize = SizeOf(stream).value_or(0);
    if (object.id != ObjectId::Header || object.size < kHeaderPrefixSize || object.size > header.fileSize) return false;

    header.storage = std::make_unique_for_overwrite<uint8_t[]>(object.size);
    const MutableBytes bytes(header.storage.get(), object.size);
    header.bytes = bytes;
    std::ranges::copy(start, bytes.begin());
    return ReadExactAt(stream, start.size(), bytes.subspan(start.size()));
}

bool ListContents(Header& header) {
    header.children = ListObjects(header.bytes.subspan(kHeaderPrefixSize));
    // Bytes behind all the objects that were announced are slack, not damage.
    const bool hasAllObjects = header.children.objects.size() >= DeclaredObjectCount(header.bytes);
    if (!header.children.tail.empty() && !hasAllObjects) return false;

    const Object* extension = header.children.Find(ObjectId::HeaderExtension);
    if (!extension) return true;
    header.extension = ListExtensionObjects(*extension);
    return Fits(kExtensionPrefixSize, DeclaredExtensionSize(*extension), extension->bytes.size()) &&
           header.extension.tail.empty();
}

bool AnnouncesProtection(const Object& object) {
    return IsOneOf(object.id, ObjectId::ContentEncryption, ObjectId::ExtendedContentEncryption, ObjectId::PlayReady);
}

bool IsProtectedStream(const StreamConfig& stream) {
    return stream.isEncrypted || stream.HasPlayReadyMarker();
}

}  // namespace

bool Header::IsProtected() const {
    return std::ranges::any_of(children.objects, AnnouncesProtection) ||
           std::ranges::any_of(extension.objects, AnnouncesProtection) ||
           std::ranges::any_of(streams, IsProtectedStream);
}

HRESULT ReadHeader(IStream& stream, Header& header) {
    header = {};
    if (!LoadBytes(stream, header) || !ListContents(header)) return E_FAIL;
    const Object* object = header.children.Find(ObjectId::FileProperties);
    const auto file = object ? ParseFileProperties(*object) : std::nullopt;
    if (!file) return E_FAIL;
    header.file = *file;
    header.streams = ListStreams(header.children, header.extension);
    return S_OK;
}

}  // namespace KvMetaData::Asf
