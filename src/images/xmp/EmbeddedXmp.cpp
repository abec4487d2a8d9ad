#include "images/xmp/EmbeddedXmp.h"

#include "KvMetaData/KvMetaData.h"
#include "images/xmp/XmpFactory.h"
#include "lib/Nested.h"

namespace KvMetaData {
namespace {

/// A packet gives a handful of tags, each under the type that the property table names. Walking those is far less
/// work than asking the packet's container for every tag there is.
HRESULT CopyMissingValues(const Properties& found, const Properties& target) {
    bool copiedAll = true;
    for (const std::u16string& name : found.Names()) {
        uint32_t id = 0;
        uint32_t type = 0;
        if (target.Has(name.c_str())) continue;
        if (FAILED(Name2PropertyId(name.c_str(), &id)) || FAILED(Id2PropertyType(id, &type))) continue;
        copiedAll &= CopyProperty({name.c_str(), PropertyType(type)}, found, target);
    }
    return copiedAll ? S_OK : E_FAIL;
}

}  // namespace

HRESULT ExtractEmbeddedXmp(Bytes packet, const Properties& target, const char16_t* mimeType) {
    if (packet.empty()) return S_FALSE;
    // Read where it lies: a stream and a factory around the packet would only copy it once more.
    const Properties found = Properties::Create();
    if (const HRESULT result = DescribeXmpPacket(packet, found, mimeType); FAILED(result)) return result;

    if (found.Has(Property::HeadwordList)) target.Remove(Property::HeadwordList);
    return CopyMissingValues(found, target);
}

HRESULT BuildEmbeddedXmp(ByteVector& packet, const Properties& source, const char16_t* mimeType,
                         const NativeTags* native) {
    // Filled as the host's values are laid over the packet, before the factory writes it.
    std::vector<std::u16string_view> changed;
    const auto factory = MakeRef<CMetaDataFactoryXMP>(XmpUse::Embedded, &changed);
    return UpdateEmbeddedTag(packet, source, factory.Get(), mimeType, native, &changed);
}

}  // namespace KvMetaData
