// A file that another program puts in the place of the one that a write reads, while the write is under way.

#include <filesystem>

#include "module/FailingDisk.h"
#include "module/Writers.h"
#include "platform/FileReplacement.h"

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

class ReplacedMeanwhile : public testing::TestWithParam<Writer> {};

// Whichever way the writer changes the file, in place or whole, through the stream or by path, and whether or not the
// file has a second name: once the write has begun to read, another program's file that takes the name stays as it
// is, under the name, and the write is refused for it.
TEST_P(ReplacedMeanwhile, TheOtherFileKeepsTheName) {
    const Writer& writer = GetParam();
    for (const bool linked : {false, true}) {
        for (const std::u16string& text : {std::u16string(u"Short"), kLongText}) {
            SCOPED_TRACE(std::string(linked ? "with a second name, " : "") + std::to_string(text.size()));
            const Specimen specimen(writer);
            // The file that the writer writes, which is the side-car for a writer of side-cars.
            const std::string target =
                writer.sideCar ? fs::path(specimen.Path()).replace_extension(".xmp").string() : specimen.Path();
            if (linked) fs::create_hard_link(target, specimen.Folder().Path() + "/second");
            const Extracted values = specimen.Read();
            values.Set(writer.text, text);
            // Another copy of the same file, which a reader could not tell from the first by its content.
            const ByteVector theirs = LoadFile(target);
            const std::string placed = specimen.Folder().Put("theirs", theirs);
            const auto others = FileIdentity::At(placed);
            disk.beforeWriterReads = [&] { fs::rename(placed, target); };

            const HRESULT result = specimen.RunWriter(values);
            const bool reached = !disk.beforeWriterReads;
            disk = {};
            ASSERT_TRUE(reached);
            EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_FILE_REPLACED));
            EXPECT_EQ(FileIdentity::At(target), others);
            EXPECT_TRUE(LoadFile(target) == theirs);
            for (const auto& entry : fs::directory_iterator(specimen.Folder().Path())) {
                EXPECT_FALSE(entry.path().filename().string().starts_with(".kv")) << entry.path();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ReplacedMeanwhile, testing::ValuesIn(AllWriters()), testing::PrintToStringParamName());

}  // namespace
}  // namespace KvMetaData::Testing
