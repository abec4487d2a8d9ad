// Loading and unloading the shared library. In the preset "sanitize", memory left behind fails the test at its exit.

#include <dlfcn.h>

#include <filesystem>

#include "KvMetaData/KvMetaData.h"
#include "module/Samples.h"

namespace KvMetaData::Testing {
namespace {

// The iterator's own descriptor is open while it counts, so each result is one higher and a
// comparison of two counts is not affected.
ptrdiff_t OpenFileCount() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

// The entry points come from dlsym, so the code that runs is that of the library just loaded. The
// handler's code lives there too, which is why it is released here, before the caller's dlclose.
void ExtractAllSamplesWith(void* library) {
    const auto create = reinterpret_cast<decltype(&GetMetaDataHandler2)>(dlsym(library, "GetMetaDataHandler2"));
    const auto release =
        reinterpret_cast<decltype(&ReleaseMetaDataHandler2)>(dlsym(library, "ReleaseMetaDataHandler2"));
    IMetaDataHandler* handler = create();
    for (const std::string& name : SampleNames()) {
        const auto stream = MakeRef<TestStream>(DataFile(name), FileNameToText(DataPath(name)));
        const Description file = Description::Create();
        EXPECT_EQ(handler->Extract(nullptr, stream.Get(), &file.MetaData()), S_OK) << name;
        // The result is not checked: the write only has to run, so that what it leaves open can be
        // noticed.
        handler->WriteToStream(stream.Get(), &file.MetaData());
    }
    EXPECT_EQ(release(handler), S_OK);
}

TEST(Unloading, LeavesNothingBehind) {
    const ptrdiff_t openFiles = OpenFileCount();
    for (int round = 0; round < 3; ++round) {
        void* library = dlopen(KV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(library) << dlerror();
        ExtractAllSamplesWith(library);
        ASSERT_EQ(dlclose(library), 0);
        // RTLD_NOLOAD loads nothing and gives a handle only while the library is still resident,
        // so null shows that dlclose really unloaded it.
        ASSERT_FALSE(dlopen(KV_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) << "still loaded";
    }
    EXPECT_EQ(OpenFileCount(), openFiles);
}

}  // namespace
}  // namespace KvMetaData::Testing
