// A small read-only XML document tree: elements and their attributes, without the text between them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KvMetaData {

struct XmlDomAttribute {
    std::u16string name;
    std::u16string value;
};

struct XmlDomElement {
    std::u16string name;
    std::vector<XmlDomAttribute> attributes;
    std::vector<XmlDomElement> children;

    std::optional<std::u16string_view> GetAttribute(std::u16string_view attributeName) const;
    /// The descendants of exactly that name, in document order.
    std::vector<const XmlDomElement*> GetElementsByTagName(std::u16string_view tagName) const;
};

/// The document element. The text ends at its first NUL, and an encoding declaration in it is ignored.
/// Nothing for a text that is not well-formed, has a DOCTYPE or is nested unreasonably deep.
std::optional<XmlDomElement> LoadXml(std::u16string_view text);

}  // namespace KvMetaData
