// The head that every EBML element begins with, and the six kinds of leaf values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "KvMetaData/Types.h"
#include "base/Bytes.h"
#include "base/Text.h"
#include "matroska/ebml/Reader.h"
#include "matroska/ebml/Vint.h"

namespace KvMetaData::Matroska {

struct EbmlElementHead {
    explicit EbmlElementHead(uint32_t elementId = 0) : id(elementId), idLength(uint8_t(EbmlByteCount(elementId))) {}

    /// An element that was neither read nor set has no data.
    bool IsPresent() const { return dataSize != 0; }

    void SetDataSize(uint64_t size) {
        dataSize = size;
        sizeLength = uint8_t(EbmlSizeVintLength(size));
    }

    uint64_t position = 0;  // of the first ID byte
    uint64_t dataSize = 0;
    uint32_t id;
    uint8_t idLength;
    uint8_t sizeLength = 1;
};

/// Heads are only read inside the file and sizes have 56 bits, so none of these sums can wrap.
inline uint64_t EbmlTotalSize(const EbmlElementHead& head) {
    return head.dataSize + head.idLength + head.sizeLength;
}
inline uint64_t EbmlDataStart(const EbmlElementHead& head) {
    return head.position + head.idLength + head.sizeLength;
}
inline uint64_t EbmlElementEnd(const EbmlElementHead& head) {
    return head.position + EbmlTotalSize(head);
}
inline bool EbmlIsUnknownSize(const EbmlElementHead& head) {
    return head.dataSize == EbmlUnknownSize(head.sizeLength);
}
inline uint32_t EbmlGetId(const EbmlElementHead& head) {
    return head.id;
}
inline void EbmlCopyHead(EbmlElementHead& to, const EbmlElementHead& from) {
    to = from;
}

/// An element of which only the place is kept.
struct EbmlHeadElement : EbmlElementHead {
    using EbmlElementHead::EbmlElementHead;
};

struct EbmlVoidElement : EbmlHeadElement {
    static constexpr uint32_t kId = 0xEC;
    EbmlVoidElement() : EbmlHeadElement(kId) {}
};

struct EbmlCrc32Element : EbmlHeadElement {
    static constexpr uint32_t kId = 0xBF;
    EbmlCrc32Element() : EbmlHeadElement(kId) {}
};

struct EbmlUIntElement : EbmlElementHead {
    using EbmlElementHead::EbmlElementHead;
    uint64_t value = 0;
};

struct EbmlIntElement : EbmlElementHead {
    using EbmlElementHead::EbmlElementHead;
    int64_t value = 0;
};

/// The data size tells whether the file holds a single or a double.
struct EbmlFloatElement : EbmlElementHead {
    using EbmlElementHead::EbmlElementHead;
    double value = 0;
};

struct EbmlStringElement : EbmlElementHead {
    using EbmlElementHead::EbmlElementHead;

    /// The value without the zero bytes that muxers may pad it with.
    std::string_view Text() const { return value.c_str(); }
    /// Each byte of the text widened on its own.
    std::u16string WideText() const { return FromLatin1(Text()); }

    std::string value;
};

struct EbmlBinaryElement : EbmlElementHead {
    using EbmlElementHead::EbmlElementHead;
    ByteVector value;
};

struct EbmlSegmentUidElement : EbmlElementHead {
    static constexpr uint32_t kId = 0x73A4;
    EbmlSegmentUidElement() : EbmlElementHead(kId) {}

    GUID value{};
};

/// These fail at the end of the file and at a first byte that announces too many bytes.
bool EbmlReadRawId(EbmlRawId& raw, EbmlReader& reader);
bool EbmlReadRawSize(EbmlRawSize& raw, EbmlReader& reader);
/// Leaves the reader at the element's data.
bool EbmlReadElementHeader(EbmlElementHead& head, EbmlReader& reader);

/// The value readers start at the element's data. They fail, reading nothing, only for a size that the kind cannot
/// have; a string or binary that the end of the file cuts off is shorter than its data size.
bool EbmlSkipElement(const EbmlElementHead& head, EbmlReader& reader);
bool EbmlReadUInt(EbmlUIntElement& element, EbmlReader& reader);
bool EbmlReadInt(EbmlIntElement& element, EbmlReader& reader);
bool EbmlReadFloat(EbmlFloatElement& element, EbmlReader& reader);
bool EbmlReadString(EbmlStringElement& element, EbmlReader& reader);
bool EbmlReadBinary(EbmlBinaryElement& element, EbmlReader& reader);
bool EbmlReadSegmentUid(EbmlSegmentUidElement& element, EbmlReader& reader);

inline double EbmlGetDouble(const EbmlFloatElement& element) {
    return element.value;
}
inline float EbmlGetFloat(const EbmlFloatElement& element) {
    return float(element.value);
}

/// What an element means when the file leaves it out: the default that the format gives it. Muxers leave out every
/// element that holds its default.
template <class Element, class Value>
auto EbmlValueOr(const Element& element, Value fallback) {
    if constexpr (std::is_same_v<Element, EbmlStringElement>) {
        return element.IsPresent() ? element.Text() : std::string_view(fallback);
    } else {
        return element.IsPresent() ? element.value : decltype(element.value)(fallback);
    }
}

/// The setters keep the data size in step with the value.
void EbmlSetUInt(EbmlUIntElement& element, uint64_t value);
void EbmlSetString(EbmlStringElement& element, std::string_view text);
void EbmlSetFloat(EbmlFloatElement& element, double value);

}  // namespace KvMetaData::Matroska
