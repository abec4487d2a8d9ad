// The ten bytes in front of an ID3v2 tag, and the sizes of seven bits a byte that they and the frames use.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData::Id3 {

inline constexpr size_t kHeaderSize = 10;
inline constexpr size_t kFooterSize = 10;
inline constexpr std::string_view kFooterSignature = "3DI\4";
inline constexpr uint32_t kMaxSyncSafe = 0x0FFFFFFF;

constexpr uint32_t FromSyncSafe(uint32_t stored) {
    return (stored >> 3 & 0x0FE00000) | (stored >> 2 & 0x001FC000) | (stored >> 1 & 0x00003F80) | (stored & 0x7F);
}

constexpr uint32_t ToSyncSafe(uint32_t value) {
    return (value << 3 & 0x7F000000) | (value << 2 & 0x007F0000) | (value << 1 & 0x00007F00) | (value & 0x7F);
}

constexpr bool IsKnownVersion(uint8_t version) {
    return version >= 2 && version <= 4;
}

struct ID3v2Header {
    static constexpr uint8_t kUnsynchronised = 0x80;
    static constexpr uint8_t kExtendedHeader = 0x40;
    static constexpr uint8_t kExperimental = 0x20;
    static constexpr uint8_t kFooter = 0x10;

    uint8_t version = 3;
    uint8_t revision = 0;
    uint8_t flags = 0;
    uint32_t size = 0;  // of what follows the header, without a footer

    /// In version 2.4 each frame says so for itself.
    bool IsUnsynchronised() const { return version <= 3 && (flags & kUnsynchronised); }
    bool HasExtendedHeader() const { return version >= 3 && (flags & kExtendedHeader); }
    void SetFlags(uint8_t bits, bool on) { flags = uint8_t(on ? flags | bits : flags & ~bits); }

    /// Version 2.2 has one more flag, for a compression that was never defined.
    bool IsReadable() const {
        uint8_t known = kUnsynchronised;
        if (version >= 3) known |= kExtendedHeader | kExperimental;
        if (version >= 4) known |= kFooter;
        return IsKnownVersion(version) && (flags & ~known) == 0;
    }
};

/// What a tag shares with its frame list and its frames.
struct ID3v2TagState {
    ID3v2Header header;
    bool applyUnsyncOnWrite = true;
    bool dirty = false;  // the frames have changed since their bytes were read or made
};

}  // namespace KvMetaData::Id3
