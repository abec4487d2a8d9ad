#include "images/xmp/EmbeddedXmp.h"

#include "images/xmp/XmpFactory.h"
#include "lib/Nested.h"
#include "lib/TagCopy.h"

namespace KvMetaData {

HRESULT ExtractEmbeddedXmp(Bytes packet, const Properties& target, const char16_t* mimeType) {
    if (packet.empty()) return S_FALSE;
    const Description found = Description::Create();
    found.Set(Property::MimeType, mimeType);
    const auto factory = MakeRef<CMetaDataFactoryXMP>(XmpUse::Embedded);
    if (const HRESULT result = RunFactoryOnMemory(packet, &found.MetaData(), factory.Get()); FAILED(result))
        return result;

    if (found.Has(Property::HeadwordList)) target.Remove(Property::HeadwordList);
    return CopyMissingTags(found, target);
}

HRESULT BuildEmbeddedXmp(ByteVector& packet, const Properties& source, const char16_t* mimeType,
                         const NativeTags* native) {
    return UpdateEmbeddedTag(packet, source, MakeRef<CMetaDataFactoryXMP>(XmpUse::Embedded).Get(), mimeType, native);
}

}  // namespace KvMetaData
