// A write changes what the host has changed, and nothing else.

#include "module/Writers.h"

namespace KvMetaData::Testing {
namespace {

/// A bit rate may be worked out from the size of the file, tags included.
Facts LastingFacts(const Description& file) {
    Facts facts = AllFacts(file);
    // The suffix also catches the bit rates of streams, whose names carry a prefix, as in
    // "0/BitRate".
    std::erase_if(facts, [](const auto& fact) { return fact.first.ends_with("BitRate"); });
    return facts;
}

class Preservation : public testing::TestWithParam<Writer> {
protected:
    // Searches the whole folder, since a writer of side-cars puts its tags in another file than
    // the one that holds the media.
    bool SomeFileHolds(std::string_view bytes) const {
        return std::ranges::any_of(FilesIn(specimen.Folder()), [&](const auto& file) {
            return AsText(file.second).find(bytes) != std::string_view::npos;
        });
    }

    // Saves twice: the first save must keep values, media and foreign bytes, and the second must
    // leave each file identical to the byte, with none added.
    void ExpectFaithfulSave(const Description& values) const {
        const size_t fileCount = FilesIn(specimen.Folder()).size();
        const Facts wanted = LastingFacts(values);
        EXPECT_TRUE(SUCCEEDED(specimen.Save(values)));
        EXPECT_TRUE(AreSame(LastingFacts(specimen.Read()), wanted));
        // Cuts the end first, so that both bounds count from the start of the sample: 100 and 300
        // give the 200 bytes from 100 on.
        EXPECT_TRUE(SomeFileHolds(AsText(Slice(Slice(sample, 0, writer.mediaEnd), writer.mediaBegin))));
        EXPECT_TRUE(SomeFileHolds(writer.foreign));

        const Files once = FilesIn(specimen.Folder());
        EXPECT_EQ(once.size(), fileCount);
        // Otherwise a state left by the first save could pass the check at the end.
        values.Container().ResetAccessFlags();
        EXPECT_TRUE(SUCCEEDED(specimen.Save(values)));
        EXPECT_TRUE(FilesIn(specimen.Folder()) == once) << "changed by a second write";
        // What the file already holds counts as stored, which tells a host that there was nothing to do.
        if (values.Has(writer.text.name)) {
            EXPECT_EQ(values.AccessState(writer.text.name), kAccessHandled);
        }
    }

    // Must stay the first member: the two below are initialised from it.
    const Writer& writer = GetParam();
    const ByteVector sample = DataFile(writer.sample);
    const Specimen specimen{writer};
};

TEST_P(Preservation, WritingBackChangesNoValue) {
    ExpectFaithfulSave(specimen.Read());
}

TEST_P(Preservation, AValueGrowsShrinksAndGoes) {
    // The rounds share one specimen, so each starts from the file that the round before has left,
    // and the order matters.
    for (const std::u16string& text : {std::u16string(u"New"), kLongText, std::u16string(u"Ö"), std::u16string()}) {
        SCOPED_TRACE(text.size());
        const Extracted values = specimen.Read();
        values.Set(writer.text, text);
        if (text.empty()) values.Remove(writer.text);
        ExpectFaithfulSave(values);
    }
}

INSTANTIATE_TEST_SUITE_P(, Preservation, testing::ValuesIn(AllWriters()), testing::PrintToStringParamName());

// A writer missing from AllWriters() would escape the tests that run over that list; factories
// that can only extract are passed over.
TEST(Writers, TableNamesEveryFactoryThatWrites) {
    for (const FactoryRegistration& row : FactoryRegistrationTable()) {
        const auto factory = Ref<IMetaDataFactory>::Adopt(row.create(nullptr));
        if (factory->GetCapabilities() == kCanExtract) continue;
        IMetaDataFactory& writer = *factory;
        EXPECT_GT(std::ranges::count(AllWriters(), row.create, &Writer::factory), 0) << typeid(writer).name();
    }
}

}  // namespace
}  // namespace KvMetaData::Testing
