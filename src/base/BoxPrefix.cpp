/*
 * Reads a box header in one go and checks it once at the end, as a failed reader only yields
 * zeros.
 */
#include "base/BoxPrefix.h"

namespace KvMetaData {

std::optional<BoxPrefix> TakeBoxPrefix(ByteReader& in, uint64_t available) {
    constexpr uint32_t kSizeToEnd = 0;
    constexpr uint32_t kSizeFollowsType = 1;

    const size_t start = in.Position();
    BoxPrefix box{.size = in.U32Be()};
    box.type = in.FourCc();
    if (box.size == kSizeFollowsType) {
        box.size = in.U64Be();
    } else if (box.size == kSizeToEnd) {
        box.size = available;
    }
    // 8 bytes, or 16 with the 64-bit size.
    box.headerSize = in.Position() - start;
    // A size of 4 with a header of 8 would make BodySize() wrap around.
    if (!in.Ok() || box.size < box.headerSize) return std::nullopt;
    return box;
}

}  // namespace KvMetaData
