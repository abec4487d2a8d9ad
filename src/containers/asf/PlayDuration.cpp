/*
 * Converts playing times to and from the two duration properties, and reads one directly from the
 * header at the start of a stream. That read takes the ID, size and object count in sequence, so
 * their order must not change, and then looks for the File Properties in the rest of the header.
 */
#include "containers/asf/PlayDuration.h"

#include "base/ByteReader.h"
#include "base/Numbers.h"
#include "platform/asf/Records.h"

namespace KvMetaData::Asf {
namespace {

// Each gives zero when the stream ends within it.
GUID ReadGuid(CStream& stream) {
    const auto bytes = stream.ReadUpTo<sizeof(GUID)>();
    return bytes.Full() ? ByteReader(bytes).Guid() : GUID();
}

uint64_t ReadQword(CStream& stream) {
    return LoadLe<uint64_t>(stream.ReadUpTo<sizeof(uint64_t)>());
}

uint32_t ReadDword(CStream& stream) {
    return LoadLe<uint32_t>(stream.ReadUpTo<sizeof(uint32_t)>());
}

}  // namespace

PlayTime PlayTime::Of(double seconds) {
    // Rounds half up, so 2.5 gives 3 and 0.4 gives 0, which IsKnown reports as unknown. A value
    // that does not fit also gives 0 whole seconds.
    return {Truncate<int32_t>(seconds + 0.5).value_or(0), seconds};
}

PlayTime PlayTime::StoredIn(const Properties& source) {
    return {source.Get(Property::Duration), source.Get(Property::DurationPrecise)};
}

void PlayTime::Store(const Properties& target) const {
    target.Set(Property::Duration, wholeSeconds);
    target.Set(Property::DurationPrecise, seconds);
}

void PlayTime::StoreIfKnown(const Properties& target) const {
    if (IsKnown()) Store(target);
}

uint32_t ReadAsfPlayDuration(CStream& stream) {
    if (!stream.SeekTo(0) || ReadGuid(stream) != ObjectId::Header) return 0;
    const uint64_t headerSize = ReadQword(stream);
    // A size below the prefix would make the subtraction below wrap around to a huge length.
    if (ReadDword(stream) == 0 || headerSize < kHeaderPrefixSize) return 0;

    const ByteVector bytes = stream.ReadAt(kHeaderPrefixSize, headerSize - kHeaderPrefixSize);
    const ObjectList list = ListObjects(bytes);
    const Object* object = list.Find(ObjectId::FileProperties);
    const auto file = object ? ParseFileProperties(*object) : std::nullopt;
    const auto milliseconds = uint32_t(file ? file->NetMilliseconds() : 0);
    // A number above INT32_MAX is treated as unusable.
    return milliseconds > INT32_MAX ? 0 : milliseconds;
}

}  // namespace KvMetaData::Asf
