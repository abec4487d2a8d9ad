/*
 * Writes the first three groups from the GUID's numbers and the last two from Data4 in stored byte
 * order.
 */
#include "base/Guid.h"

#include "base/Bytes.h"
#include "base/Numbers.h"

namespace KvMetaData {

std::u16string GuidText(const GUID& guid) {
    return HexText(guid.Data1, 8) + u'-' + HexText(guid.Data2, 4) + u'-' + HexText(guid.Data3, 4) + u'-' +
           HexText(LoadBe<uint16_t>(guid.Data4), 4) + u'-' + HexText(LoadBe<uint64_t, 6>(guid.Data4, 2), 12);
}

}  // namespace KvMetaData
