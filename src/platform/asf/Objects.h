// An ASF file is a sequence of objects, each a GUID, a size and a body; two kinds of them hold further objects.
#pragma once

#include "base/Bytes.h"
#include "base/Guid.h"

namespace KvMetaData::Asf {

namespace ObjectId {
inline constexpr GUID Header = "75B22630-668E-11CF-A6D9-00AA0062CE6C"_guid;
inline constexpr GUID Data = "75B22636-668E-11CF-A6D9-00AA0062CE6C"_guid;
inline constexpr GUID FileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365"_guid;
inline constexpr GUID StreamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365"_guid;
inline constexpr GUID StreamBitrateProperties = "7BF875CE-468D-11D1-8D82-006097C9A2B2"_guid;
inline constexpr GUID ContentDescription = "75B22633-668E-11CF-A6D9-00AA0062CE6C"_guid;
inline constexpr GUID ExtendedContentDescription = "D2D0A440-E307-11D2-97F0-00A0C95EA850"_guid;
inline constexpr GUID ContentEncryption = "2211B3FB-BD23-11D2-B4B7-00A0C955FC6E"_guid;
inline constexpr GUID ExtendedContentEncryption = "298AE614-2622-4C17-B935-DAE07EE9289C"_guid;
inline constexpr GUID PlayReady = "9A04F079-9840-4286-AB92-E65BE0885F95"_guid;
inline constexpr GUID Padding = "1806D474-CADF-4509-A4BA-9AABCB96AAE8"_guid;
inline constexpr GUID HeaderExtension = "5FBF03B5-A92E-11CF-8EE3-00C00C205365"_guid;
inline constexpr GUID ExtendedStreamProperties = "14E6A5CB-C672-4332-8399-A96952065B5A"_guid;
inline constexpr GUID Metadata = "C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA"_guid;
inline constexpr GUID MetadataLibrary = "44231C94-9498-49D1-A141-1D134E457054"_guid;
}  // namespace ObjectId

inline constexpr size_t kObjectHeaderSize = 24;
/// Where the contents of three objects begin.
inline constexpr size_t kHeaderPrefixSize = 30;
inline constexpr size_t kExtensionPrefixSize = 46;
inline constexpr size_t kDataPrefixSize = 50;

struct ObjectHeader {
    GUID id;
    uint64_t size = 0;  // of the whole object
};

/// Missing fields read as 0.
ObjectHeader ParseObjectHeader(Bytes bytes);

struct Object {
    GUID id;
    Bytes bytes;  // with the object's header

    Bytes Body() const { return Slice(bytes, kObjectHeaderSize); }
};

struct ObjectList {
    std::vector<Object> objects;
    Bytes tail;  // from where the walk stopped

    const Object* Find(const GUID& id) const;
};

/// The objects that follow each other in `bytes`, up to the first whose size is below its header's or beyond the end.
ObjectList ListObjects(Bytes bytes, uint64_t limit = UINT64_MAX);

/// Of a Header Object: how many objects it claims to hold.
uint32_t DeclaredObjectCount(Bytes header);
/// Of a Header Extension Object: the size that it claims for its objects, and as much of them as it holds.
uint32_t DeclaredExtensionSize(const Object& extension);
ObjectList ListExtensionObjects(const Object& extension);

ByteVector MakeObject(const GUID& id, Bytes body);

}  // namespace KvMetaData::Asf
