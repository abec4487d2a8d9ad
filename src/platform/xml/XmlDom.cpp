/*
 * Builds an element tree from XML text with expat and searches it. LoadXml converts the text to
 * UTF-8 and hands it to a TreeBuilder, whose callbacks append each element to the innermost open
 * one and keep the path to it in m_open. A callback that refuses the text or catches an exception
 * stops the parser, and Parse sorts out the outcome once expat has returned.
 */
#include "platform/xml/XmlDom.h"

#include <expat.h>

#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "base/Table.h"
#include "base/Text.h"

namespace KvMetaData {
namespace {

constexpr size_t kMaxDepth = 256;

// Adds a match before its own descendants, which gives document order. The pointers lead into the
// tree and are good only while it stays unchanged.
void CollectDescendants(const XmlDomElement& parent, std::u16string_view name,
                        std::vector<const XmlDomElement*>& found) {
    for (const XmlDomElement& child : parent.children) {
        if (child.name == name) found.push_back(&child);
        CollectDescendants(child, name, found);
    }
}

class TreeBuilder {
public:
    TreeBuilder() {
        if (!m_parser) throw std::bad_alloc();
        XML_SetUserData(m_parser.get(), this);
        XML_SetElementHandler(m_parser.get(), OnStart, OnEnd);
        XML_SetStartDoctypeDeclHandler(m_parser.get(), OnDoctype);
    }

    std::optional<XmlDomElement> Parse(std::string_view utf8) {
        if (!std::in_range<int>(utf8.size())) return std::nullopt;
        const XML_Status status = XML_Parse(m_parser.get(), utf8.data(), int(utf8.size()), XML_TRUE);
        // Comes before the status check: the stop after an exception also makes expat report an
        // error, and running out of memory would pass for bad XML.
        if (m_exception) std::rethrow_exception(m_exception);
        if (status != XML_STATUS_OK || m_stopped) return std::nullopt;
        return std::move(m_document.children.front());
    }

private:
    static void OnStart(void* user, const char* name, const char** attributes) {
        auto& self = *static_cast<TreeBuilder*>(user);
        // m_open also holds the document, so its size is the level of the element about to open:
        // level 256 passes, 257 stops.
        if (self.m_open.size() > kMaxDepth) return self.Stop();
        try {
            self.Open(name, attributes);
        } catch (...) {  // must not unwind through the C parser
            self.m_exception = std::current_exception();
            self.Stop();
        }
    }

    static void OnEnd(void* user, const char*) {
        auto& self = *static_cast<TreeBuilder*>(user);
        // Expat may still report the end of an empty element after a stop in its start handler;
        // that element was never pushed.
        if (!self.m_stopped) self.m_open.pop_back();
    }

    // Without a DOCTYPE there are no entities to expand or fetch.
    static void OnDoctype(void* user, const char*, const char*, const char*, int) {
        static_cast<TreeBuilder*>(user)->Stop();
    }

    void Open(const char* name, const char** attributes) {
        // Growing this vector may move earlier siblings, but those are closed and no longer in
        // m_open.
        XmlDomElement& element = m_open.back()->children.emplace_back();
        element.name = FromUtf8(name);
        for (; *attributes; attributes += 2) {
            element.attributes.push_back({FromUtf8(attributes[0]), FromUtf8(attributes[1])});
        }
        m_open.push_back(&element);
    }

    void Stop() {
        m_stopped = true;
        XML_StopParser(m_parser.get(), XML_FALSE);
    }

    // The encoding named here overrides the one that the text declares, which no longer holds
    // after the conversion.
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> m_parser{XML_ParserCreate("UTF-8"), XML_ParserFree};
    XmlDomElement m_document;
    std::vector<XmlDomElement*> m_open{&m_document};
    std::exception_ptr m_exception;
    bool m_stopped = false;
};

}  // namespace

std::optional<std::u16string_view> XmlDomElement::GetAttribute(std::u16string_view attributeName) const {
    const XmlDomAttribute* attribute = FindRow(attributes, &XmlDomAttribute::name, attributeName);
    if (!attribute) return std::nullopt;
    return attribute->value;
}

std::vector<const XmlDomElement*> XmlDomElement::GetElementsByTagName(std::u16string_view tagName) const {
    std::vector<const XmlDomElement*> found;
    CollectDescendants(*this, tagName, found);
    return found;
}

std::optional<XmlDomElement> LoadXml(std::u16string_view text) {
    return TreeBuilder().Parse(ToUtf8(UntilNul(text)));
}

}  // namespace KvMetaData
