/*
 * Turns XML text into a tree of plain records by way of TinyXML. ParseTinyXml cuts the text at its
 * first NUL, lets IsTooDeep scan the raw tags, and only then has the library parse it, since its
 * recursion on a deep text could exhaust the stack. CopyChildren then copies the library's nodes,
 * so the result outlives the parser.
 */
#include "platform/xml/TinyXml.h"

#include <tinyxml.h>

#include "base/Ascii.h"
#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr int kMaxDepth = 100;
// TinyXML steps over a whole UTF-8 sequence on the word of its first byte, and so over a terminator within it.
constexpr size_t kTerminators = 8;

/// The place behind the ">" that ends the tag at the start of `text`, minding quoted values.
size_t EndOfStartTag(std::string_view text) {
    // A quote jumps to its partner, so a ">" within a value is passed over: with a quoted value
    // from 5 to 7 and the closing ">" at 8, the result is 9.
    for (size_t at = 0; (at = text.find_first_of("\"'>", at)) != text.npos; ++at) {
        if (text[at] == '>') return at + 1;
        if ((at = text.find(text[at], at + 1)) == text.npos) break;
    }
    return text.size();
}

size_t Behind(std::string_view text, std::string_view end) {
    const size_t at = text.find(end);
    return at == text.npos ? text.size() : at + end.size();
}

/// TinyXML recurses once for each level, without a limit.
bool IsTooDeep(std::string_view text) {
    int depth = 0;
    for (size_t at; depth <= kMaxDepth && (at = text.find('<')) != text.npos && at + 1 < text.size();) {
        text.remove_prefix(at);
        const auto first = uint8_t(text[1]);
        size_t end = 0;
        if (IsAsciiLetter(first) || first == '_' || first >= 0x7F) {
            end = EndOfStartTag(text);
            if (!text.substr(0, end).ends_with("/>")) ++depth;
        } else {
            // A stray end tag must not take the depth below 0, or it would hide a level that is
            // opened later.
            if (first == '/' && depth > 0) --depth;
            // Comments and CDATA sections are skipped to their own ends, as a "<" inside them
            // opens nothing.
            end = Behind(text, text.starts_with("<!--") ? "-->" : text.starts_with("<![CDATA[") ? "]]>" : ">");
        }
        text.remove_prefix(end);
    }
    return depth > kMaxDepth;
}

void CopyChildren(const TiXmlNode& parent, TinyXmlElement& target, int depth) {
    if (depth > kMaxDepth) return;
    for (const TiXmlElement* child = parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
        // The reference stays good during the recursion, which grows the children of `element` and
        // not those of `target`.
        TinyXmlElement& element = target.children.emplace_back();
        element.name = child->Value();
        if (const char* text = child->GetText()) element.text = text;
        for (const TiXmlAttribute* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            element.attributes.push_back({attribute->Name(), attribute->Value()});
        }
        CopyChildren(*child, element, depth + 1);
    }
}

}  // namespace

const TinyXmlElement* TinyXmlElement::FindChild(std::string_view childName) const {
    return FindRow(children, &TinyXmlElement::name, childName);
}

const std::string* TinyXmlElement::FindAttribute(std::string_view attributeName) const {
    const Attribute* attribute = FindRow(attributes, &Attribute::name, attributeName);
    return attribute ? &attribute->value : nullptr;
}

TinyXmlDocument ParseTinyXml(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (IsTooDeep(text)) return {};

    TiXmlDocument parsed;
    parsed.Parse((std::string(text) + std::string(kTerminators, '\0')).c_str());
    TinyXmlDocument document{.wellFormed = !parsed.Error()};
    CopyChildren(parsed, document.top, 1);
    return document;
}

}  // namespace KvMetaData
