// Writes that are killed halfway, in a child process that dies at a chosen call on the disk.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "containers/Factories.h"
#include "images/Factories.h"
#include "matroska/Factories.h"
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

/// What the file reads as, but for the times of the file itself, which a write changes whenever it ends, and its bit
/// rate, which is counted from its size, and so changes as soon as a write has appended what it makes current later.
Facts TagsOf(const Specimen& specimen) {
    Facts facts = FactsOf(specimen.Read());
    for (const char* measure : {"CreationTime", "ModificationTime", "AccessTime", "BitRate"}) facts.erase(measure);
    return facts;
}

bool HoldsCopyOf(const TempFolder& folder, const ByteVector& bytes) {
    return std::ranges::any_of(FilesIn(folder), [&](const auto& file) { return file.second == bytes; });
}

/// The writers whose changes are made through one stream that holds them until the end: all those by stream, and
/// Matroska's.
bool IsStaged(const Writer& writer) {
    return writer.WritesToStream() || writer.factory == CreateMetaDataFactoryMatroska;
}

/// The writers by path that make a whole new file of their own for tags that outgrow their room: MP4 films, ASF files
/// and the formats of the XMP Toolkit.
bool RewritesWhole(const Writer& writer) {
    constexpr FactoryCreator kWriters[] = {CreateMetaDataFactoryMP4, CreateMetaDataFactoryAsf,
                                           CreateMetaDataFactoryXMPFiles};
    return std::ranges::find(kWriters, writer.factory) != std::end(kWriters);
}

// Killed at any call, a write leaves a whole file: the old one or the new one in the file, or, while the file holds
// neither, the old one kept in the temporary folder. A change that moves the media (a long title) makes a whole new
// file: with one name, beside the old one and renamed over it, so the file never holds neither; with a second name,
// copied over the old one once the old one is kept. One that moves no media is made in place, where a kill may leave
// bytes appended or some of the old ones changed, but the file reads as the old one or the new one. A film whose tags
// outgrow their room is rewritten whole by its own writer, in the same two ways.
TEST(KilledWrite, LeavesAWholeFile) {
    for (const Writer& writer : AllWriters()) {
        if (!IsStaged(writer) && !RewritesWhole(writer)) continue;
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(std::string(writer.label) + (linked ? ", with a second name" : ""));
            const Specimen specimen(writer);
            const TempFolder temporaries;
            const std::string usualTemporaries = fs::temp_directory_path();
            setenv("TMPDIR", temporaries.Path().c_str(), 1);
            const std::string second = specimen.Folder().Path() + "/second";
            const Extracted values = specimen.Read();
            for (const std::u16string& text : {kLongText, std::u16string(u"Short")}) {
                SCOPED_TRACE(text.size());
                const ByteVector before = LoadFile(specimen.Path());
                const auto restore = [&] {
                    fs::remove(second);
                    specimen.Folder().Put(fs::path(specimen.Path()).filename(), before);
                    if (linked) fs::create_hard_link(specimen.Path(), second);
                };
                values.Set(writer.text, text);
                restore();
                const Facts readBefore = TagsOf(specimen);
                ASSERT_TRUE(SUCCEEDED(specimen.RunWriter(values)));
                const ByteVector after = LoadFile(specimen.Path());
                const Facts readAfter = TagsOf(specimen);

                size_t keptOld = 0;
                for (size_t call = 1;; ++call) {
                    restore();
                    for (const auto& kept : fs::directory_iterator(temporaries.Path())) fs::remove(kept);
                    const bool ended = RunsToTheEnd(specimen, values, call);
                    const ByteVector file = LoadFile(specimen.Path());
                    if (file != before && file != after && !(linked && HoldsCopyOf(temporaries, before))) {
                        const Facts read = TagsOf(specimen);
                        EXPECT_TRUE(read == readBefore || read == readAfter) << "killed at call " << call;
                    }
                    if (linked && HoldsCopyOf(temporaries, before)) ++keptOld;
                    if (!linked) {
                        EXPECT_TRUE(FilesIn(temporaries).empty()) << "killed at call " << call;
                    }
                    if (ended) {
                        EXPECT_EQ(file, after);
                        EXPECT_TRUE(FilesIn(temporaries).empty());
                        break;
                    }
                }
                // The kills reached the copy over the file, where there was one.
                if (RewritesWhole(writer) && text == kLongText) {
                    EXPECT_EQ(keptOld > 0, linked);
                }
                restore();
                ASSERT_TRUE(SUCCEEDED(specimen.RunWriter(values)));  // the next write starts from the new file
            }
            setenv("TMPDIR", usualTemporaries.c_str(), 1);
        }
    }
}

}  // namespace
}  // namespace KvMetaData::Testing
