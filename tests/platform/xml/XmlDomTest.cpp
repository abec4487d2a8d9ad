/*
 * Loads literal XML texts and checks which elements and attributes the tree yields and which texts
 * are refused.
 */
#include "platform/xml/XmlDom.h"

#include <gtest/gtest.h>

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;

TEST(XmlDom, FindsDescendantsInDocumentOrder) {
    // The view includes the zero character, which ends the document, so the rubbish behind it is
    // ignored. The root does not count as its own descendant, and "A" is another name than "a".
    const auto root = LoadXml(
        uR"(<?xml version="1.0" encoding="UTF-16"?>
        <a v="self"><b><a v="1"><a v="é&amp;&#235;"/></a></b>text<A v="x"/><a v=""/><a/></a>)"
        "\0<rubbish"sv);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"a");
    std::u16string values;
    for (const XmlDomElement* element : root->GetElementsByTagName(u"a")) {
        values.append(element->GetAttribute(u"v").value_or(u"none")).append(u"|");
    }
    EXPECT_EQ(values, u"1|é&ë||none|");
}

TEST(XmlDom, LoadsOnlyWellFormedTextWithoutADoctype) {
    std::u16string deep;
    // Well-formed, but refused for its depth, before recursion could exhaust the stack.
    for (int i = 0; i < 100'000; ++i) deep += u"<a>";
    for (int i = 0; i < 100'000; ++i) deep += u"</a>";
    const std::u16string_view texts[] = {
        u"", u"<a>", u"<a></b>", u"<a/><b/>", u"<a v=1/>", u"<a v='&x;'/>", u"<!DOCTYPE a [<!ENTITY x 'y'>]><a/>", deep,
    };
    for (const auto& text : texts) EXPECT_FALSE(LoadXml(text)) << &text - texts;
}

}  // namespace
}  // namespace KvMetaData
