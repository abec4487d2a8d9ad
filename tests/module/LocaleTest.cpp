// A host whose locale has a decimal comma gets the same values and the same files as any other.

#include <clocale>

#include "module/Writers.h"

namespace KvMetaData::Testing {
namespace {

/// Compiled here, with a character map of its own, so that no locale has to be installed.
class CommaLocale {
public:
    CommaLocale() {
        const std::string map = m_folder.Put("map", Raw("<code_set_name> ASCII\nCHARMAP\n"
                                                        "<U0000>..<U007F> \\x00\nEND CHARMAP\n"));
        const std::string source = m_folder.Put("source", Raw("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                                              "grouping 3\nEND LC_NUMERIC\n"));
        // Its status tells only that the other categories are missing.
        std::ignore = std::system(
            ("localedef -c --quiet -f '" + map + "' -i '" + source + "' '" + m_folder.Path() + "/comma'").c_str());
        setenv("LOCPATH", m_folder.Path().c_str(), 1);
        std::setlocale(LC_NUMERIC, "comma");
    }

    ~CommaLocale() {
        unsetenv("LOCPATH");
        std::setlocale(LC_NUMERIC, "C");
    }

    static bool IsInForce() { return std::to_string(0.5) == "0,500000"; }

private:
    TempFolder m_folder;
};

void AddFacts(Facts& all, const std::string& label, const Description& file) {
    for (const auto& [property, text] : AllFacts(file)) all[label + ' ' + property] = text;
}

Facts ReadAndWriteEverything() {
    Facts all;
    for (const std::string& name : SampleNames()) AddFacts(all, name, ExtractFile(DataPath(name)));
    for (const Writer& writer : AllWriters()) {
        const Specimen specimen(writer);
        const Extracted values = specimen.Read();
        values.Set(writer.text, u"New");
        values.Set(Property::TrackNumber, 1234);
        for (const DoubleProperty fraction :
             {Property::ReplayGainTrackGain, Property::ReplayGainAlbumPeak, Property::Exif::FNumber,
              Property::FocalLength, Property::Exif::GPSLatitude, Property::Exif::GPSLongitude}) {
            values.Set(fraction, 12.625);
        }
        EXPECT_EQ(specimen.Save(values), S_OK) << writer.label;
        AddFacts(all, writer.label, specimen.Read());
        for (const auto& [name, bytes] : FilesIn(specimen.Folder())) all[writer.label + (' ' + name)] = AsText(bytes);
    }
    return all;
}

TEST(Locale, ADecimalCommaChangesNothing) {
    const Facts usual = ReadAndWriteEverything();
    const CommaLocale locale;
    ASSERT_TRUE(CommaLocale::IsInForce());
    EXPECT_TRUE(AreSame(ReadAndWriteEverything(), usual));
    EXPECT_TRUE(CommaLocale::IsInForce());
}

}  // namespace
}  // namespace KvMetaData::Testing
