// Small XML documents, parsed by TinyXML into plain records.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace KvMetaData {

struct TinyXmlElement {
    struct Attribute {
        std::string name;
        std::string value;
    };

    std::string name;
    std::optional<std::string> text;  // when the first child node is text
    std::vector<Attribute> attributes;
    std::vector<TinyXmlElement> children;

    /// The first of that name, or null.
    const TinyXmlElement* FindChild(std::string_view childName) const;
    const std::string* FindAttribute(std::string_view attributeName) const;
};

struct TinyXmlDocument {
    TinyXmlElement top;       // nameless; its children are the top-level elements, as far as they could be parsed
    bool wellFormed = false;  // no error was met
};

/// Parses the text up to its first NUL. One nested more than 100 levels deep gives an empty, ill-formed document.
TinyXmlDocument ParseTinyXml(std::string_view text);

}  // namespace KvMetaData
