/*
 * Walks the nested values of a script tag once, without building a tree. A property is read as a
 * name, then its value is stepped over by type, and the bytes between the two reader positions are
 * what gets reported. Objects and arrays recurse through the same functions, carrying a path of
 * enclosing names and a depth that bounds the recursion. Numbers directly inside the metadata
 * event also land in the context.
 */
#include "containers/flv/Amf0.h"

#include <cmath>
#include <string>

#include "base/Numbers.h"

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;

// The values are the type bytes of the format, counted from 0 (String is 2, LongString 12), so the
// order must not change.
enum class Marker : uint8_t {
    Number,
    Boolean,
    String,
    Object,
    MovieClip,
    Null,
    Undefined,
    Reference,
    EcmaArray,
    ObjectEnd,
    StrictArray,
    Date,
    LongString,
};

// An empty name, as a 16-bit length of 0, and then the ObjectEnd marker. The `sv` suffix keeps the
// leading NULs in the view.
constexpr std::string_view kEndOfMembers = "\0\0\x09"sv;
constexpr size_t kShortestScript = 18;
constexpr size_t kLongestName = 79;
constexpr size_t kLongestPath = 119;
constexpr int kMaxDepth = 64;
constexpr double kBitsPerKilobit = 1000;

// The path grows by one name per level, as in "onMetaData->keyframes". Input that ends without the
// closing mark ends the loop too, since a value at the end of the data fails to parse.
bool ParseMembers(FlvContext& context, Amf0Path parent, std::string_view name, ByteReader& in, int depth) {
    std::string path;
    if (parent) path.append(*parent).append("->");
    path.append(name);
    if (path.size() > kLongestPath) return false;
    while (!in.Accept(kEndOfMembers)) {
        if (!Amf0ParseProperty(context, path, in, depth)) return false;
    }
    return true;
}

/// The elements go by the name of their array.
bool ParseElements(FlvContext& context, Amf0Path parent, std::string_view name, ByteReader& in, int depth) {
    for (uint32_t count = in.U32Be(); count > 0; --count) {
        const size_t start = in.Position();
        if (!Amf0Parse(context, parent, name, in, depth)) return false;
        // An element of unknown type consumes nothing. Without this stop, a count near 2^32 would
        // spin on the same byte.
        if (in.Position() == start) break;
    }
    return in.Ok();
}

/// A number that does not fit leaves the target as it is.
template <class T>
void StoreTruncated(std::optional<T>& target, double value) {
    if (const auto fitting = Truncate<T>(value)) target = fitting;
}

}  // namespace

void FlvOnScriptTag(FlvContext& context, Bytes payload) {
    ByteReader in(payload);
    // Behind its marker, the event's name and the value that follows look like a member of an object.
    if (payload.size() >= kShortestScript && Marker(in.U8()) == Marker::String) Amf0ParseProperty(context, {}, in);
}

bool Amf0ParseProperty(FlvContext& context, Amf0Path path, ByteReader& in, int depth) {
    const Bytes storedName = in.Take(in.U16Be());
    if (storedName.size() > kLongestName) return false;
    const std::string_view name = AsText(UntilNul(storedName));

    // The value's length is known only after the walk: with 20 bytes in `rest` and 11 remaining, a
    // Number took 9, its marker included.
    const Bytes rest = in.Rest();
    if (!Amf0Parse(context, path, name, in, depth)) return false;
    const Bytes value = rest.first(rest.size() - in.Remaining());
    Amf0OnMetaData(context, path, name, value);
    if (context.handlers.metadata) context.handlers.metadata(path, name, value);
    return true;
}

bool Amf0Parse(FlvContext& context, Amf0Path parent, std::string_view name, ByteReader& in, int depth) {
    if (in.AtEnd() || depth > kMaxDepth) return false;
    const auto marker = Marker(in.Rest().front());
    // The length of such a value is unknown, so the reader stays on its marker and the caller goes
    // on from there.
    if (marker == Marker::ObjectEnd || marker > Marker::LongString) return true;

    in.Skip(1);
    switch (marker) {
        case Marker::Number: in.Skip(8); break;
        case Marker::Boolean: in.Skip(1); break;
        case Marker::Reference: in.Skip(2); break;
        case Marker::Date: in.Skip(8 + 2); break;
        case Marker::String:
        case Marker::MovieClip: in.Skip(in.U16Be()); break;
        case Marker::LongString: in.Skip(in.U32Be()); break;
        case Marker::EcmaArray: in.Skip(4); [[fallthrough]];  // the count is only a hint
        case Marker::Object: return ParseMembers(context, parent, name, in, depth + 1);
        case Marker::StrictArray: return ParseElements(context, parent, name, in, depth + 1);
        default: break;
    }
    return in.Ok();
}

// The path must be the event's own name, so neither the event itself nor members of deeper objects
// match. A frame rate of 25 becomes 400,000 ticks. The added 0.5 turns truncation into rounding:
// 44099.7 is stored as 44100.
void Amf0OnMetaData(FlvContext& context, Amf0Path path, std::string_view name, Bytes value) {
    ByteReader in(value);
    if (path != kAmf0MetadataEvent || Marker(in.U8()) != Marker::Number) return;
    const double number = in.F64Be();
    if (!std::isfinite(number) || number <= 0) return;

    FlvMetadata& metadata = context.metadata;
    if (name == "framerate") {
        StoreTruncated(metadata.frameDuration, kFlvTicksPerSecond / number);
    } else if (name == "videodatarate") {
        StoreTruncated(context.video.dataRate, number * kBitsPerKilobit + 0.5);
    } else if (name == "audiodatarate") {
        StoreTruncated(context.audio.dataRate, number * kBitsPerKilobit + 0.5);
    } else if (name == "audiosamplerate") {
        StoreTruncated(metadata.samplingRate, number + 0.5);
    } else if (name == "audiosamplesize") {
        StoreTruncated(metadata.scaledSampleSize, number * FlvMetadata::kSampleSizeScale + 0.5);
    }
}

// A LongString is not accepted, nor a length that runs past the value.
std::optional<std::string_view> Amf0Text(Bytes value) {
    ByteReader in(value);
    if (Marker(in.U8()) != Marker::String) return std::nullopt;
    const Bytes text = in.Take(in.U16Be());
    if (!in.Ok()) return std::nullopt;
    return AsText(UntilNul(text));
}

}  // namespace KvMetaData
