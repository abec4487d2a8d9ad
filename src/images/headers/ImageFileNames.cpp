/*
 * Tells camera raw and HEIC files by the last characters of their name, without touching any
 * content.
 */
#include "images/headers/ImageFileNames.h"

#include "base/Ascii.h"

namespace KvMetaData {
namespace {

constexpr std::u16string_view CameraRawExtensions[] = {
    u".ARI", u".CR2", u".ARW", u".NRW", u".RWZ", u".RW2", u".NEF", u".RAF", u".K25", u".RAW", u".DCR",
    u".DNG", u".SRF", u".3FR", u".MEF", u".FFF", u".MOS", u".MFW", u".CRW", u".BAY", u".ORF", u".SR2",
    u".SRW", u".CR3", u".J6I", u".RWL", u".CS1", u".KDC", u".ERF", u".MRW", u".IIQ", u".PEF", u".CXI",
};

constexpr size_t kCameraRawExtensionSize = 4;
// The lookup compares exactly four upper-case characters, so a row of another length or with a
// lower-case letter could never match. Such a row stops the build instead.
static_assert(std::ranges::all_of(CameraRawExtensions, [](auto extension) {
    return extension.size() == kCameraRawExtensionSize &&
           std::ranges::none_of(extension, [](char16_t c) { return c != ToUpperAscii(c); });
}));

}  // namespace

bool IsCameraRawExtension(std::u16string_view name) {
    // Every file is asked this, so its end is folded once rather than once for each row.
    if (name.size() < kCameraRawExtensionSize) return false;
    // "photo.cr2" gives ".CR2", which is in the table.
    const std::u16string end = Uppered(std::u16string(name.substr(name.size() - kCameraRawExtensionSize)));
    return std::ranges::find(CameraRawExtensions, std::u16string_view(end)) != std::end(CameraRawExtensions);
}

// These endings have five characters, so they could not be rows of the table above.
bool IsHeicExtension(std::u16string_view name) {
    return EndsWithNoCase(name, u".heic") || EndsWithNoCase(name, u".heif");
}

}  // namespace KvMetaData
