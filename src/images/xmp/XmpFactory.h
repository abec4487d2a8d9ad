// The factory for a stream that holds nothing but one XMP packet. No detector reports its MIME types.
#pragma once

#include "lib/FormatFactory.h"

namespace KvMetaData {

/// For an embedded packet only the editable properties come from the host, so the others are never written.
enum class XmpUse { Direct, Embedded };

class CMetaDataFactoryXMP final : public CFormatFactory {
public:
    /// A packet value of a property in `changedByHost` goes even where it does not read: the host gave another.
    explicit CMetaDataFactoryXMP(XmpUse use, const std::vector<std::u16string_view>* changedByHost = nullptr);

private:
    bool Serves(const char16_t* mimeType) const override;
    HRESULT Describe(CStream& stream, const Description& file, const Request& request) const override;
    HRESULT Write(CStream& stream, const Description& source) const override;
    bool ChangedByHost(std::u16string_view property) const;

    XmpUse m_use;
    const std::vector<std::u16string_view>* m_changedByHost;
};

/// Reads a packet in memory as the factory reads a stream of that MIME type: E_FAIL for a type that it does not
/// serve, or a packet that does not parse.
HRESULT DescribeXmpPacket(Bytes packet, const Properties& file, const char16_t* mimeType);

}  // namespace KvMetaData
