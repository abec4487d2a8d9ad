/*
 * Converts the 32 bytes of an APE tag footer to a struct and back; reader and writer must keep the
 * same field order.
 */
#include "audio/ape/ApeFooter.h"

#include "base/ByteReader.h"

namespace KvMetaData {

constexpr size_t kReservedSize = 8;

std::optional<ApeTagFooter> ParseApeFooter(Bytes bytes) {
    ByteReader in(bytes);
    if (!in.Accept(kApeSignature)) return std::nullopt;
    // Braced initializers are evaluated from left to right, so these reads follow the order of the
    // bytes.
    const ApeTagFooter footer{
        .version = in.U32Le(), .tagSize = in.U32Le(), .itemCount = in.U32Le(), .flags = in.U32Le()};
    in.Skip(kReservedSize);
    if (!in.Ok() || !footer.IsValid()) return std::nullopt;
    return footer;
}

void PutApeFooter(ByteWriter& out, const ApeTagFooter& footer) {
    out.Text(kApeSignature).U32Le(footer.version).U32Le(footer.tagSize).U32Le(footer.itemCount).U32Le(footer.flags);
    out.Zeros(kReservedSize);
}

}  // namespace KvMetaData
