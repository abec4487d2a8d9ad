/*
 * Checks which MIME types a factory lets through to its reader. Each case runs Extract on a file
 * that carries only a MIME type, and takes the title that Describe sets as the sign that the type
 * was served. The rule sets differ in how they match, so that one type can be served under one and
 * refused under another.
 */
#include "lib/FormatFactory.h"

#include "support/Harness.h"
#include "support/TestStream.h"

namespace KvMetaData::Testing {
namespace {

/// Describes any file of its types with one value, so that a run tells whether the MIME test let it in.
class TypedFactory final : public CFormatFactory {
public:
    explicit TypedFactory(const FactoryRules& rules) : CFormatFactory(rules) {}

private:
    HRESULT Describe(CStream&, const Description& file, const Request&) const override {
        file.Set(Property::Title, u"described");
        return S_OK;
    }
};

bool Describes(const FactoryRules& rules, const char16_t* mimeType) {
    const auto factory = MakeRef<TypedFactory>(rules);
    const auto stream = MakeRef<TestStream>();
    const Description file = Description::Create();
    file.Set(Property::MimeType, mimeType);
    // The result code is not enough: the title can come only from Describe, so it shows that the
    // call got past the MIME test.
    return factory->Extract(nullptr, stream.Get(), &file.MetaData()) == S_OK && file.Has(Property::Title);
}

// With match left at its default, case and an "x-" before the subtype do not count, so AUDIO/X-WAV
// is served as audio/wav; the rest must be equal in full, which refuses both audio/wave and
// audio/wa.
constexpr FactoryRules kEquivalent{.mimeTypes = {u"audio/wav", u"audio/l16"}};
constexpr FactoryRules kIgnoreCase{.mimeTypes = {u"audio/wav"}, .match = MimeMatch::IgnoreCase};
constexpr FactoryRules kExact{.mimeTypes = {u"audio/wav"}, .match = MimeMatch::Exact};

TEST(FormatFactory, ServesItsTypesAsTheRulesMatchThem) {
    const struct {
        const FactoryRules& rules;
        const char16_t* mimeType;
        bool served;
    } cases[] = {
        {kEquivalent, u"audio/wav", true},   {kEquivalent, u"AUDIO/X-WAV", true}, {kEquivalent, u"audio/L16", true},
        {kEquivalent, u"audio/wave", false}, {kEquivalent, u"audio/mp4", false},  {kEquivalent, u"audio/wa", false},
        {kEquivalent, u"", false},           {kIgnoreCase, u"Audio/Wav", true},   {kIgnoreCase, u"audio/x-wav", false},
        {kExact, u"audio/wav", true},        {kExact, u"audio/WAV", false},
    };
    for (const auto& [rules, mimeType, served] : cases) {
        EXPECT_EQ(Describes(rules, mimeType), served) << ToUtf8(mimeType);
    }
}

}  // namespace
}  // namespace KvMetaData::Testing
