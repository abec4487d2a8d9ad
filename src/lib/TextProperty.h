// Properties that tag formats store as text, and the rows of those formats' key tables.
#pragma once

#include "lib/Properties.h"

namespace KvMetaData {

/// An absent value reads as empty or zero.
using ToTextConverter = std::u16string (*)(const Properties& source, const char16_t* name);
std::u16string GetStringProperty(const Properties& source, const char16_t* name);
std::u16string GetLongPropertyText(const Properties& source, const char16_t* name);
std::u16string GetDoublePropertyText(const Properties& source, const char16_t* name);         // 0.5
std::u16string GetDoublePropertyDecibelText(const Properties& source, const char16_t* name);  // +0.50 dB
std::u16string GetDoublePropertyFixedText(const Properties& source, const char16_t* name);    // 0.500000

/// A number is read from the start of the text; 0 when there is none.
using FromTextConverter = bool (*)(const Properties& target, const char16_t* name, std::u16string_view text);
bool SetStringPropertyText(const Properties& target, const char16_t* name, std::u16string_view text);
bool SetLongPropertyText(const Properties& target, const char16_t* name, std::u16string_view text);
bool SetDoublePropertyText(const Properties& target, const char16_t* name, std::u16string_view text);

/// A property with its two converters, which follow from its type unless given.
struct TextProperty : AnyProperty {
    constexpr TextProperty(StringProperty property, ToTextConverter toText = GetStringProperty,
                           FromTextConverter fromText = SetStringPropertyText)
        : AnyProperty(property), toText(toText), fromText(fromText) {}
    constexpr TextProperty(LongProperty property, ToTextConverter toText = GetLongPropertyText,
                           FromTextConverter fromText = SetLongPropertyText)
        : AnyProperty(property), toText(toText), fromText(fromText) {}
    constexpr TextProperty(DoubleProperty property, ToTextConverter toText = GetDoublePropertyText,
                           FromTextConverter fromText = SetDoublePropertyText)
        : AnyProperty(property), toText(toText), fromText(fromText) {}

    std::u16string Text(const Properties& source) const { return toText(source, name); }
    bool Store(const Properties& target, std::u16string_view text) const { return fromText(target, name, text); }
    /// Whether the file's text reads as the source's value ("3/12" does as 3), so that a write can leave it alone.
    /// The value counts as handled either way.
    bool ReadsAs(std::u16string_view storedText, const Properties& source) const;

    ToTextConverter toText;
    FromTextConverter fromText;
};

/// {"TITLE", Property::Title}, or {"GAIN", {Property::ReplayGainTrackGain, GetDoublePropertyDecibelText}}.
struct TagKey {
    std::string_view key;
    TextProperty property;
};

}  // namespace KvMetaData
