/*
 * Turns typed property values into the text that tags hold, and such text back into values.
 * ReadsAs joins the two sides: it converts stored text with the property's own converter and
 * compares the results as values.
 */
#include "lib/TextProperty.h"

#include "base/Numbers.h"

namespace KvMetaData {

std::u16string GetStringProperty(const Properties& source, const char16_t* name) {
    return source.Get(StringProperty{name});
}

std::u16string GetLongPropertyText(const Properties& source, const char16_t* name) {
    return IntegerText(source.Get(LongProperty{name}));
}

std::u16string GetDoublePropertyText(const Properties& source, const char16_t* name) {
    return DoubleText(source.Get(DoubleProperty{name}));
}

std::u16string GetDoublePropertyDecibelText(const Properties& source, const char16_t* name) {
    const std::u16string number = FixedText(source.Get(DoubleProperty{name}), 2);
    // A negative number brings its own minus sign, so only the others get a plus: 1.5 gives +1.50
    // dB and -3.2 gives -3.20 dB.
    return (number.starts_with(u'-') ? u"" : u"+") + number + u" dB";
}

std::u16string GetDoublePropertyFixedText(const Properties& source, const char16_t* name) {
    return FixedText(source.Get(DoubleProperty{name}), 6);
}

bool SetStringPropertyText(const Properties& target, const char16_t* name, std::u16string_view text) {
    return target.Set(StringProperty{name}, text);
}

bool SetLongPropertyText(const Properties& target, const char16_t* name, std::u16string_view text) {
    return target.Set(LongProperty{name}, ParseInt32(text));
}

bool SetDoublePropertyText(const Properties& target, const char16_t* name, std::u16string_view text) {
    return target.Set(DoubleProperty{name}, ParseDouble(text));
}

bool TextProperty::ReadsAs(std::u16string_view storedText, const Properties& source) const {
    // The text is stored in a scratch container, so the source keeps its value while the two are
    // compared.
    const Properties stored = Properties::Create();
    Store(stored, storedText);
    return HaveSameValue(*this, stored, source);
}

}  // namespace KvMetaData
