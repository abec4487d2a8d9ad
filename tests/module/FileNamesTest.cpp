// Any name that the file system allows leads to its own file and to no other.

#include <filesystem>

#include "module/Writers.h"

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

// A specimen is stored under the stem plus whatever ending its format needs. A mistake takes the
// place of the stem alone, so the decoy made from it keeps that ending.
struct OddName {
    std::string stem;
    std::vector<std::string> mistakes;  // what careless decoding, cutting or splitting would make of it
};

// The third name loses its tail when "?" or "#" is read as part of a URL. The last is not valid
// UTF-8: replacing each bad byte gives two U+FFFD before the "z" and three after it.
const OddName kOddNames[] = {
    {" a b ", {"a b", "%20a%20b%20"}},
    {"a%20b%2Fc%", {"a b/c%", "a b%2Fc%"}},
    {"a#b?c", {"a", "a#b"}},
    {"a\\..\\b", {"b", "a/b"}},
    {"音楽/曲😀", {"音楽/曲"}},
    {"a\xFF\xC3z\xED\xA0\x80", {"a\uFFFD\uFFFDz\uFFFD\uFFFD\uFFFD", "a\u00FF\u00C3z"}},
};

std::string FileUrl(const std::string& path) {
    std::string url = "file://";
    for (const char c : path) {
        char escaped[4];
        // The cast matters where char is signed: a byte such as 0xFF would otherwise be widened to
        // a negative int and print as more than two digits.
        std::snprintf(escaped, sizeof escaped, "%%%02X", uint8_t(c));
        url += c == '/' ? "/" : escaped;
    }
    return url;
}

// Must run before the write under test, since the decoys are copies of the untouched specimen. For
// the stem " a b ", a file " a b .mp3" gives "a b.mp3" and "%20a%20b%20.mp3".
Files PutDecoys(const Specimen& specimen, const OddName& name) {
    const Files own = FilesIn(specimen.Folder());
    Files decoys;
    for (const auto& [file, bytes] : own) {
        for (const std::string& mistake : name.mistakes) decoys[mistake + file.substr(name.stem.size())] = bytes;
    }
    for (const auto& [file, bytes] : decoys) specimen.Folder().Put(file, bytes);
    return decoys;
}

class FileNames : public testing::TestWithParam<Writer> {
protected:
    // The working folder belongs to the whole process, so a test that moved into its specimen's
    // folder would leave the later tests there.
    void TearDown() override { fs::current_path(usualFolder); }

    const Writer& writer = GetParam();
    const fs::path usualFolder = fs::current_path();
};

TEST_P(FileNames, ReachTheirOwnFileAlone) {
    for (const OddName& name : kOddNames) {
        const Specimen specimen(writer, name.stem);
        const Files decoys = PutDecoys(specimen, name);
        const size_t fileCount = FilesIn(specimen.Folder()).size();
        // Needed for the relative path below, which is worked out from, and later resolved
        // against, the working folder.
        fs::current_path(specimen.Folder().Path());

        int32_t round = 0;
        for (const std::string& uri :
             {specimen.Path(), FileUrl(specimen.Path()), fs::relative(specimen.Path()).string()}) {
            SCOPED_TRACE(uri);
            // Each round writes a different text, "Text 1" to "Text 3", so a value left by the
            // round before cannot pass for a new one.
            const std::u16string text = u"Text " + FromUtf8(std::to_string(++round));
            const Extracted values = specimen.Read();
            values.Set(writer.text, text);
            EXPECT_EQ(WriteByPath(uri, values), S_OK);
            EXPECT_EQ(ToUtf8(specimen.Read().Get(writer.text)), ToUtf8(text));
        }
        const Files files = FilesIn(specimen.Folder());
        EXPECT_EQ(files.size(), fileCount);
        // Compares names together with bytes: a decoy that was written to counts as missing, just
        // like one that was deleted.
        EXPECT_TRUE(std::ranges::includes(files, decoys));
    }
}

// Short and long, so that formats which are copied to grow are copied.
TEST_P(FileNames, AllNamesOfOneFileSeeTheChange) {
    const Specimen specimen(writer);
    const auto linkAs = [&](const std::string& extension) {
        const std::string& folder = specimen.Folder().Path();
        fs::create_hard_link(folder + "/sample" + extension, folder + "/other" + extension);
        return folder + "/other" + extension;
    };
    const std::string other = linkAs(fs::path(specimen.Path()).extension().string());
    // The second media name looks for a side-car of its own name, so the side-car gets a second
    // link as well.
    if (writer.sideCar) linkAs(".xmp");
    const size_t fileCount = FilesIn(specimen.Folder()).size();
    for (const std::u16string& text : {std::u16string(u"Short"), kLongText}) {
        const Extracted values = specimen.Read();
        values.Set(writer.text, text);
        EXPECT_EQ(WriteByPath(specimen.Path(), values), S_OK);
        EXPECT_EQ(ToUtf8(ExtractFile(other, {.mimeType = writer.mimeType}).Get(writer.text)), ToUtf8(text));
        // A writer that renamed a new file over one name would leave the other on the old content,
        // and the two would no longer be the same file.
        EXPECT_TRUE(fs::equivalent(specimen.Path(), other));
        EXPECT_EQ(FilesIn(specimen.Folder()).size(), fileCount);
    }
}

// Keeps the writers for which WritesToStream is false.
std::vector<Writer> WritersByPath() {
    std::vector<Writer> writers;
    std::ranges::remove_copy_if(AllWriters(), std::back_inserter(writers), &Writer::WritesToStream);
    return writers;
}

INSTANTIATE_TEST_SUITE_P(, FileNames, testing::ValuesIn(WritersByPath()), testing::PrintToStringParamName());

// The decoded or shortened name must not be used: "a#b?c.bmp" has to get "a#b?c.xmp" beside it,
// not "a.xmp".
TEST(NewSideCar, TakesTheNameOfItsMediaFile) {
    for (const OddName& name : kOddNames) {
        const TempFolder folder;
        const std::string path = folder.Put(name.stem + ".bmp", DataFile("images/tiny.bmp"));
        const Extracted values = ExtractFile(path);
        values.Set(Property::Title, u"New");
        EXPECT_EQ(WriteByPath(path, values, {.options = {Option::CreateXMPSideCar}}), S_OK) << name.stem;
        const Files files = FilesIn(folder);
        EXPECT_TRUE(files.size() == 2 && files.contains(name.stem + ".xmp")) << name.stem;
    }
}

}  // namespace
}  // namespace KvMetaData::Testing
