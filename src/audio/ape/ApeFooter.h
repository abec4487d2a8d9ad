// The 32 bytes that end an APEv2 tag. A header, where there is one, has the same layout.
#pragma once

#include <optional>

#include "base/ByteWriter.h"

namespace KvMetaData {

inline constexpr size_t kApeFooterSize = 32;
inline constexpr std::string_view kApeSignature = "APETAGEX";

struct ApeTagFooter {
    static constexpr uint32_t kVersion = 2000;
    static constexpr uint32_t kHasHeader = 1u << 31;
    static constexpr uint32_t kIsHeader = 1u << 29;
    // Larger tags are taken for damage.
    static constexpr uint64_t kMostItemBytes = 16 * MiB;
    static constexpr uint64_t kMostItems = 65536;

    uint32_t version = kVersion;
    uint64_t tagSize = 0;  // the items and the footer
    uint64_t itemCount = 0;
    uint32_t flags = 0;

    bool IsValid() const {
        return version <= kVersion && tagSize <= kMostItemBytes + kApeFooterSize && itemCount <= kMostItems;
    }
};

/// Nothing unless it is valid.
std::optional<ApeTagFooter> ParseApeFooter(Bytes bytes);
void PutApeFooter(ByteWriter& out, const ApeTagFooter& footer);

}  // namespace KvMetaData
