// GUIDs from and to their usual text.
#pragma once

#include <string>

#include "KvMetaData/Types.h"

namespace KvMetaData {

/// "75B22630-668E-11CF-A6D9-00AA0062CE6C"_guid
consteval GUID operator""_guid(const char* text, size_t size) {
    // Reaching a throw in a consteval function is a compile error, so a wrong length stops the
    // build.
    if (size != 36) throw "a GUID has 36 characters";
    const auto hex = [text](size_t at, size_t digits) {
        uint32_t value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            value = value * 16 + uint32_t(text[i] <= '9' ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
        }
        return value;
    };
    GUID guid{hex(0, 8), uint16_t(hex(9, 4)), uint16_t(hex(14, 4))};
    // Bytes 0 and 1 start at 19 and 21; the hyphen at 23 moves the later ones on, so byte 2 starts
    // at 24.
    for (size_t i = 0; i < 8; ++i) guid.Data4[i] = uint8_t(hex(i < 2 ? 19 + 2 * i : 20 + 2 * i, 2));
    return guid;
}

/// Upper case, without braces.
std::u16string GuidText(const GUID& guid);

}  // namespace KvMetaData
