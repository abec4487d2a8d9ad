#include "images/headers/ImageFileNames.h"

#include "base/Ascii.h"

namespace KvMetaData {
namespace {

constexpr std::u16string_view CameraRawExtensions[] = {
    u".ARI", u".CR2", u".ARW", u".NRW", u".RWZ", u".RW2", u".NEF", u".RAF", u".K25", u".RAW", u".DCR",
    u".DNG", u".SRF", u".3FR", u".MEF", u".FFF", u".MOS", u".MFW", u".CRW", u".BAY", u".ORF", u".SR2",
    u".SRW", u".CR3", u".J6I", u".RWL", u".CS1", u".KDC", u".ERF", u".MRW", u".IIQ", u".PEF", u".CXI",
};

}  // namespace

bool IsCameraRawExtension(std::u16string_view name) {
    return std::ranges::any_of(CameraRawExtensions, [name](auto extension) { return EndsWithNoCase(name, extension); });
}

bool IsHeicExtension(std::u16string_view name) {
    return EndsWithNoCase(name, u".heic") || EndsWithNoCase(name, u".heif");
}

}  // namespace KvMetaData
