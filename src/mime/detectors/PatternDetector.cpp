// Formats that open with a signature.
#include "mime/detectors/Detectors.h"

namespace KvMimeType {
namespace {

using namespace std::string_view_literals;

// The longest signatures, those of ASF and WTV, fill all 16 bytes. A row that reaches further
// needs a larger value here.
constexpr size_t kPatternSize = 16;

struct Signature {
    size_t offset = 0;
    std::string_view bytes;
    uint8_t mask = 0xFF;  // for each of the bytes

    // Both sides are masked, which also brings a char that may be negative and an unsigned byte to
    // the same range of 0 to 255. An empty signature equals an empty slice, so a row without a
    // second one passes on its first alone. With the mask 0xC0 of the JPEG row, 0xE0 becomes 0xC0
    // and matches, while 0x3F becomes 0 and does not.
    bool IsIn(Bytes head) const {
        const auto masked = [this](auto byte) { return byte & mask; };
        return std::ranges::equal(Slice(head, offset, bytes.size()), bytes, {}, masked, masked);
    }
};

struct MimePattern {
    const char16_t* mimeType;
    Signature first;
    Signature second;
};

// Byte 10 is zero, so without the sv suffix the view would end after ten bytes.
constexpr std::string_view kAsfHeaderGuid = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;

// The first row that matches wins.
constexpr MimePattern MimePatternTable[] = {
    {Type::Mp3, {0, "ICY 200 OK"}},
    {u"audio/x-scpls", {0, "[playlist]"}},
    {u"audio/x-mpegurl", {0, "#EXTM3U"}},
    {Type::Aac, {0, "ADIF"}},
    {u"video/avi", {0, "RIFF"}, {8, "AVI "}},
    {u"audio/x-cda", {0, "RIFF"}, {8, "CDDA"}},
    {u"video/flc", {4, "\x12\xAF"}, {12, "\x08\x03"}},
    {u"video/flc", {4, "\x11\xAF"}, {12, "\x08\x03"}},
    {Type::Bmp, {0, "BM6"}},
    {Type::Bmp, {0, "BM"}, {6, "\0\0"sv}},
    {u"audio/aiff", {0, "FORM"}, {8, "AIFF"}},
    {u"audio/basic", {0, ".snd"}},
    {u"audio/x-twinvq", {0, "TWIN"}},
    {Type::Jpeg, {0, "\xFF\xD8\xFF"}, {3, "\xC0", 0xC0}},
    {u"image/gif", {0, "GIF87a"}},
    {u"image/gif", {0, "GIF89a"}},
    {Type::Tiff, {0, "II*\0"sv}},
    {Type::Tiff, {0, "MM\0*"sv}},
    {u"image/png", {0, "\x89PNG\r\n\x1A\n"}},
    {u"audio/midi", {0, "MThd\0\0\0\x06"sv}},
    {u"application/zip", {0, "PK\x03\x04"}},
    {u"application/rar", {0, "Rar!\x1A\x07\0"sv}},
    {u"text/richtext", {0, "{\\rtf1"}},
    {u"video/x-flv", {0, "FLV"}},
    {u"video/x-pva", {0, "AV"}},
    {u"audio/x-ape", {0, "MAC "}},
    {u"audio/x-flac", {0, "fLaC"}},
    {u"video/x-matroska", {0, "\x1A\x45\xDF\xA3"}},
    {u"audio/audible", {4, "\x57\x90\x75\x36"}},
    {u"audio/amr-wb", {0, "#!AMR-WB"}},
    {u"audio/amr", {0, "#!AMR"}},
    {u"video/x-tivo", {0, "TiVo"}},
    {Type::Mpeg, {0, "RIFF"}, {8, "CDXA"}},
    {u"video/x-wtv", {0, "\xB7\xD8\x00\x20\x37\x49\xDA\x11\xA6\x4E\x00\x07\xE9\x5E\xAD\x8D"sv}},
    {Type::Asf, {0, kAsfHeaderGuid}},
};

}  // namespace

MimeTypeList CMimeTypeDetectorPattern::Detect(Probe& probe) const {
    if (probe.HasCameraRawName()) return {};  // most of them would pass for TIFF
    const Bytes head = probe.Peek(probe.ContentStart(), kPatternSize);
    // Content shorter than 16 bytes matches nothing, even if a short signature such as GIF89a is
    // all there.
    if (head.size() < kPatternSize) return {};

    for (const MimePattern& pattern : MimePatternTable) {
        if (!pattern.first.IsIn(head) || !pattern.second.IsIn(head)) continue;
        // The GUID cannot tell these four apart, so all are returned in place of the row's single
        // type.
        if (pattern.first.bytes == kAsfHeaderGuid) return {Type::Asf, Type::Wmv, Type::Wma, Type::Dvr};
        return {pattern.mimeType};
    }
    return {};
}

// Looks at position 0, not at ContentStart as the table search does.
MimeTypeList CMimeTypeDetectorWM::Detect(Probe& probe) const {
    return Verdict(StartsWith(probe.Peek(0, kAsfHeaderGuid.size()), kAsfHeaderGuid));
}

MimeTypeList CMimeTypeDetectorDefault::Detect(Probe& probe) const {
    constexpr size_t kSampleSize = 32 * KiB;
    // The bytes themselves are not used; the read gives HasFailed something to report. Success
    // yields a list with one null entry, which differs from the empty list of a failure.
    probe.Peek(probe.ContentStart(), kSampleSize);
    return probe.HasFailed() ? MimeTypeList() : MimeTypeList{nullptr};
}

}  // namespace KvMimeType
