// Writes that are killed halfway, in a child process that dies at a chosen call on the disk.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "containers/Factories.h"
#include "images/Factories.h"
#include "module/FailingDisk.h"
#include "module/Writers.h"
#include "mp4tags/Factories.h"

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

/// Whether the write ran to its end in a child killed at the disk's call `call`.
bool RunsToTheEnd(const Specimen& specimen, const Description& values, size_t call) {
    const pid_t child = fork();
    if (child == 0) {
        disk = {.killingCall = call};
        _exit(SUCCEEDED(specimen.RunWriter(values)) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "call " << call;
    return !WIFSIGNALED(status);
}

bool HoldsCopyOf(const TempFolder& folder, const ByteVector& bytes) {
    return std::ranges::any_of(FilesIn(folder), [&](const auto& file) { return file.second == bytes; });
}

/// Whether the writer makes a whole new file for tags that outgrow their room: MP4 films, ASF files and the formats
/// of the XMP Toolkit.
bool RewritesWhole(const Writer& writer) {
    constexpr FactoryCreator kWriters[] = {CreateMetaDataFactoryMP4, CreateMetaDataFactoryAsf,
                                           CreateMetaDataFactoryXMPFiles};
    return std::ranges::find(kWriters, writer.factory) != std::end(kWriters);
}

// Tags that outgrow their room make a whole new file. Killed at any call, the write leaves a whole file: the old one or
// the new one, or, while the file holds neither, the old one kept in the temporary folder. A file with one name gets
// the new one by a rename and never holds neither; one with a second name is copied over.
TEST(KilledWrite, LeavesAWholeFile) {
    for (const Writer& writer : AllWriters()) {
        if (!RewritesWhole(writer)) continue;
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(std::string(writer.label) + (linked ? ", with a second name" : ""));
            const Specimen specimen(writer);
            const TempFolder temporaries;
            const std::string usualTemporaries = fs::temp_directory_path();
            setenv("TMPDIR", temporaries.Path().c_str(), 1);
            const ByteVector before = LoadFile(specimen.Path());
            const std::string second = specimen.Folder().Path() + "/second";
            const auto restore = [&] {
                fs::remove(second);
                specimen.Folder().Put(fs::path(specimen.Path()).filename(), before);
                if (linked) fs::create_hard_link(specimen.Path(), second);
            };
            const Extracted values = specimen.Read();
            values.Set(Property::Title, kLongText);
            restore();
            ASSERT_EQ(specimen.RunWriter(values), S_OK);
            const ByteVector after = LoadFile(specimen.Path());

            size_t keptOld = 0;
            for (size_t call = 1;; ++call) {
                restore();
                for (const auto& kept : fs::directory_iterator(temporaries.Path())) fs::remove(kept);
                const bool ended = RunsToTheEnd(specimen, values, call);
                const ByteVector file = LoadFile(specimen.Path());
                if (file != before && file != after) {
                    EXPECT_TRUE(linked && HoldsCopyOf(temporaries, before)) << "killed at call " << call;
                    ++keptOld;
                }
                if (!linked) {
                    EXPECT_TRUE(FilesIn(temporaries).empty()) << "killed at call " << call;
                }
                if (ended) {
                    EXPECT_EQ(file, after);
                    EXPECT_TRUE(FilesIn(temporaries).empty());
                    break;
                }
            }
            EXPECT_EQ(keptOld > 0, linked);  // the kills reached the copy over the file
            setenv("TMPDIR", usualTemporaries.c_str(), 1);
        }
    }
}

}  // namespace
}  // namespace KvMetaData::Testing
