// The factory for a stream that holds nothing but one XMP packet. No detector reports its MIME types.
#pragma once

#include "lib/FormatFactory.h"

namespace KvMetaData {

/// For an embedded packet only the editable properties come from the host, so the others are never written.
enum class XmpUse { Direct, Embedded };

class CMetaDataFactoryXMP final : public CFormatFactory {
public:
    explicit CMetaDataFactoryXMP(XmpUse use);

private:
    bool Serves(const char16_t* mimeType) const override;
    HRESULT Describe(CStream& stream, const Description& file, const Request& request) const override;
    HRESULT Write(CStream& stream, const Description& source) const override;

    XmpUse m_use;
};

/// Reads a packet in memory as the factory reads a stream of that MIME type: E_FAIL for a type that it does not
/// serve, or a packet that does not parse.
HRESULT DescribeXmpPacket(Bytes packet, const Properties& file, const char16_t* mimeType);

}  // namespace KvMetaData
