// The GUIDs that name media types, and the layouts of the format blocks that go with them.
#pragma once

#include "base/Guid.h"

namespace KvMetaData {

/// The GUID that carries a wave format tag, or a FourCC read as a little-endian number.
constexpr GUID MediaGuid(uint32_t value) {
    return {value, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

constexpr bool IsMediaGuid(const GUID& guid) {
    return guid == MediaGuid(guid.Data1);
}

inline constexpr GUID FORMAT_VideoInfo = "05589F80-C356-11CE-BF01-00AA0055595A"_guid;
inline constexpr GUID FORMAT_VideoInfo2 = "F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA"_guid;
inline constexpr GUID FORMAT_MPEG2Video = "E06D80E3-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID FORMAT_WaveFormatEx = "05589F81-C356-11CE-BF01-00AA0055595A"_guid;

}  // namespace KvMetaData
