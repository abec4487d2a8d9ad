/*
 * Reads the picture size and aspect ratio from an H.263 picture header. A three-bit code usually
 * selects the size from a table; code 7 leads to an extended type, whose own code 6 leads to a
 * size written out in full. Fixed bits are checked on the way to reject data that is not such a
 * header. The caller's `info` is written only when all checks have passed.
 */
#include "streams/video/H263Header.h"

#include <optional>

#include "base/BitReader.h"
#include "lib/Stream.h"
#include "streams/video/PictureSize.h"
#include "streams/video/SampleAspect.h"

namespace KvMetaData {
namespace {

struct PictureFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    AspectPair pixel{.x = 12, .y = 11};
};

// Codes without a size here, such as 0 and 6, hold 0 by 0. The pixel aspect of 12:11 applies to
// all entries.
constexpr PictureFormat kH263SourceFormatTable[8] = {{}, {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

constexpr uint32_t kPictureStartCode = 0x20;
constexpr uint32_t kCustomFormat = 6;
constexpr uint32_t kExtendedType = 7;
constexpr uint32_t kExtendedPixelAspect = 15;
// A custom format can code up to 2048 by 2044, which is more than these limits.
constexpr uint32_t kMaxWidth = 2000;
constexpr uint32_t kMaxHeight = 1500;

std::optional<PictureFormat> ReadCustomFormat(BitReader& in) {
    const uint32_t aspectCode = in.Read(4);
    // The width is stored in units of four pixels, less one: 87 gives 352. The height below has no
    // such offset, so 72 gives 288.
    PictureFormat format{.width = (in.Read(9) + 1) * 4};
    // A marker bit, which must be 1, separates width and height.
    if (!in.Flag()) return std::nullopt;
    format.height = in.Read(9) * 4;
    // The two extra bytes exist only for this code; the braces ensure that x is read before y.
    format.pixel = aspectCode == kExtendedPixelAspect ? AspectPair{.x = in.Read(8), .y = in.Read(8)}
                                                      : SampleAspectOfCode(aspectCode & 7, kLastH263AspectCode);
    return format;
}

// PLUSPTYPE. Only one with its optional part (UFEP 1) names a size.
std::optional<PictureFormat> ReadExtendedType(BitReader& in) {
    if (in.Read(3) != 1) return std::nullopt;
    const uint32_t sourceFormat = in.Read(3);
    in.Skip(11);  // optional modes
    if (in.Read(4) != 0b1000) return std::nullopt;
    in.Skip(6);  // picture type, resampling, resolution update, rounding
    if (in.Read(3) != 0b001) return std::nullopt;
    if (in.Flag()) in.Skip(2);  // CPM, PSBI
    return sourceFormat == kCustomFormat ? ReadCustomFormat(in) : kH263SourceFormatTable[sourceFormat];
}

}  // namespace

bool ParseH263PictureHeader(Bytes data, H263PictureInfo& info) {
    BitReader in(data);
    if (in.Read(22) != kPictureStartCode) return false;
    in.Skip(8);  // temporal reference
    if (in.Read(2) != 0b10) return false;
    in.Skip(3);  // split screen, document camera, freeze release
    const uint32_t sourceFormat = in.Read(3);
    // A table entry always makes a filled optional, so only the extended type can yield nothing
    // here.
    const auto format = sourceFormat == kExtendedType ? ReadExtendedType(in) : kH263SourceFormatTable[sourceFormat];
    if (!format || !IsPlausiblePictureSize(format->width, format->height, kMaxWidth, kMaxHeight)) return false;
    // The pixel aspect is scaled by the size to give that of the picture: 352 by 288 at 12:11
    // becomes 4224:3168, or 4:3.
    info = {.width = format->width,
            .height = format->height,
            .aspectNum = format->pixel.x * format->width,
            .aspectDen = format->pixel.y * format->height};
    return true;
}

bool ReadH263PictureHeader(IStream* stream, H263PictureInfo& info) {
    return stream && ParseH263PictureHeader(CStream(stream).ReadUpTo<kH263HeaderSize>(), info);
}

}  // namespace KvMetaData
