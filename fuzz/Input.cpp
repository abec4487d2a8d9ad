/*
 * Splits a fuzzer's bytes into the file and, where a marker stands near the end, the settings
 * behind it; without a marker the defaults stay.
 */
#include "Input.h"

namespace KvMetaData::Fuzz {

Input::Input(Bytes bytes) : file(bytes) {
    constexpr std::string_view kMarker = "@@kv";
    constexpr size_t kMaxTrailerSize = 64;
    // Searches only the last 64 bytes: from offset 936 of 1000, and from 0 of 40, where the min
    // keeps the subtraction from wrapping.
    const size_t start = AsText(bytes).find(kMarker, bytes.size() - std::min(bytes.size(), kMaxTrailerSize));
    if (start == std::string_view::npos) return;

    file = bytes.first(start);
    const Bytes trailer = bytes.subspan(start + kMarker.size());
    options = LoadBe<uint8_t>(trailer, 0);
    edit = LoadBe<uint8_t>(trailer, 1);
    const std::string_view hint = AsText(UntilNul(Slice(trailer, 2)));
    if (hint.empty()) {
        named = false;
    } else if (hint.starts_with('.')) {
        fileName += hint.substr(0, hint.find('/'));
    } else if (hint.find('.') != hint.npos && hint.find('/') == hint.npos) {
        fileName = hint;
    } else {
        mimeType = hint;
    }
}

}  // namespace KvMetaData::Fuzz
