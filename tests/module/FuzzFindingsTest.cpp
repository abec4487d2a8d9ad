// Replays the inputs with which the fuzzers once found a fault, and the seeds that they start from.

#include <filesystem>

#include "fuzz/Exercises.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

TEST(FuzzFindings, StayMended) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KV_FUZZ_INPUTS)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path());
        const ByteVector input = LoadFile(entry.path());
        const auto folder = entry.path().parent_path().filename();
        if (folder == "pieces") {
            EXPECT_NO_THROW(Fuzz::ParsePiece(input));
        } else if (folder == "short-of-memory") {
            EXPECT_NO_THROW(Fuzz::ShortOfMemory(input));
        } else {
            EXPECT_NO_THROW(Fuzz::Extract(input));
            EXPECT_NO_THROW(Fuzz::WriteToStream(input));
            EXPECT_NO_THROW(Fuzz::WriteByPath(input));
        }
        ++count;
    }
    EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace KvMetaData::Testing
