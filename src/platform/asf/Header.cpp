/*
 * Loads the whole header into one buffer, lists the objects in it, and then reads the file
 * properties and streams from those lists. ReadHeader runs these steps in a fixed order, as each
 * uses the views that the one before has set.
 */
#include "platform/asf/Header.h"

#include "base/Table.h"
#include "platform/StreamBase.h"

namespace KvMetaData::Asf {
namespace {

/// E_FAIL for a file that has no whole header; the stream's answer where it refused a read.
HRESULT LoadBytes(IStream& stream, Header& header) {
    std::array<uint8_t, kObjectHeaderSize> start;
    if (const HRESULT result = ReadWholeAt(stream, 0, start); FAILED(result)) return result;
    const ObjectHeader object = ParseObjectHeader(start);
    STATSTG status;
    if (const HRESULT result = stream.Stat(&status, STATFLAG_NONAME); FAILED(result)) return result;
    header.fileSize = status.cbSize;
    // Checked before the allocation, so that a size read from the file cannot ask for more memory
    // than the file is long. The lower bound leaves room for the prefix that ListContents skips.
    if (object.id != ObjectId::Header || object.size < kHeaderPrefixSize || object.size > header.fileSize)
        return E_FAIL;

    header.storage = std::make_unique_for_overwrite<uint8_t[]>(object.size);
    const MutableBytes bytes(header.storage.get(), object.size);
    header.bytes = bytes;
    // The bytes already read are copied, and only the rest is fetched.
    std::ranges::copy(start, bytes.begin());
    return ReadWholeAt(stream, start.size(), bytes.subspan(start.size()));
}

bool ListContents(Header& header) {
    header.children = ListObjects(header.bytes.subspan(kHeaderPrefixSize));
    // Bytes behind all the objects that were announced are slack, not damage.
    const bool hasAllObjects = header.children.objects.size() >= DeclaredObjectCount(header.bytes);
    // With five objects announced, five listed and ten bytes left over, the header passes; with
    // four listed it fails.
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

// Needs a header that ReadHeader has finished, since the streams are filled in last.
bool Header::IsProtected() const {
    return std::ranges::any_of(children.objects, AnnouncesProtection) ||
           std::ranges::any_of(extension.objects, AnnouncesProtection) ||
           std::ranges::any_of(streams, IsProtectedStream);
}

HRESULT ReadHeader(IStream& stream, Header& header) {
    // Nothing of an earlier file remains in a reused header. After a failure it may be partly
    // filled.
    header = {};
    if (const HRESULT result = LoadBytes(stream, header); FAILED(result)) return result;
    if (!ListContents(header)) return E_FAIL;
    const Object* object = header.children.Find(ObjectId::FileProperties);
    const auto file = object ? ParseFileProperties(*object) : std::nullopt;
    if (!file) return E_FAIL;
    header.file = *file;
    header.streams = ListStreams(header.children, header.extension);
    return S_OK;
}

}  // namespace KvMetaData::Asf
