// kvbench [--benchmark_...] FILE...: times extracting and writing each file, making a handler, and sharing one among
// eight threads for each file. The counters are per file: the library's calls to the stream, and the bytes it asks
// for or writes.

#include <KvMetaData/Host.h>
#include <KvMetaData/KvMetaData.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace KvMetaData;
namespace fs = std::filesystem;

/// Passes calls on to a file stream and counts them. It lives on the stack, so references are not counted.
class CountingStream final : public IStream {
public:
    bool Open(const fs::path& path, FileAccess access) {
        return SUCCEEDED(OpenFileStream(FileNameToText(path.native()), access, m_file.Put()));
    }
    void Close() { m_file.Reset(); }

    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        m_bytesRead += size;
        return File().Read(buffer, size, read);
    }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
        m_bytesWritten += size;
        return File().Write(buffer, size, written);
    }
    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override {
        return File().Seek(distance, origin, position);
    }
    HRESULT SetSize(uint64_t size) override { return File().SetSize(size); }
    HRESULT Stat(STATSTG* status, DWORD flags) override { return File().Stat(status, flags); }

    void Report(benchmark::State& state) const {
        state.counters["calls"] = {double(m_calls), benchmark::Counter::kAvgIterations};
        state.counters["read"] = {double(m_bytesRead), benchmark::Counter::kAvgIterations};
        if (m_bytesWritten > 0)
            state.counters["written"] = {double(m_bytesWritten), benchmark::Counter::kAvgIterations};
    }

private:
    IStream& File() {
        ++m_calls;
        return *m_file;
    }

    Ref<IStream> m_file;
    uint64_t m_calls = 0;
    uint64_t m_bytesRead = 0;
    uint64_t m_bytesWritten = 0;
};

void Extract(benchmark::State& state, IMetaDataHandler* handler, const fs::path& path) {
    CountingStream stream;
    for (auto _ : state) {
        if (!stream.Open(path, FileAccess::Read)) return state.SkipWithError("cannot open the file");
        handler->Extract(nullptr, &stream, Ref(CreateMetaDataContainer()).Get());
    }
    stream.Report(state);
    state.SetItemsProcessed(state.iterations());
}

/// What a host does to change a title; false when no writer succeeds.
bool Retitle(IMetaDataHandler& handler, CountingStream& stream, const fs::path& path, const char16_t* title) {
    const Ref file(CreateMetaDataContainer());
    Ref<IPropertyContainer> properties;
    if (!stream.Open(path, FileAccess::ReadWrite) || FAILED(file->GetProperties(properties.Put()))) return false;
    handler.Extract(nullptr, &stream, file.Get());
    properties->SetString(Property::Title, title);
    const HRESULT byStream = handler.WriteToStream(&stream, file.Get());
    stream.Close();
    return handler.WriteToUri(FileNameToText(path.native()).c_str(), file.Get()) == S_OK || byStream == S_OK;
}

/// Titles of one length take turns, so each edit fits where the last one was.
void Write(benchmark::State& state, IMetaDataHandler* handler, const fs::path& copy) {
    CountingStream stream;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        if (!Retitle(*handler, stream, copy, odd ? u"One" : u"Two")) return state.SkipWithError("the write failed");
    }
    stream.Report(state);
}

void MakeHandler(benchmark::State& state) {
    for (auto _ : state) ReleaseMetaDataHandler2(GetMetaDataHandler2());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::SetDefaultTimeUnit(benchmark::kMicrosecond);
    const std::vector<fs::path> files(argv + 1, argv + argc);
    const fs::path copies = fs::temp_directory_path() / ("kvbench-" + std::to_string(getpid()));
    fs::create_directory(copies);
    IMetaDataHandler* handler = GetMetaDataHandler2();

    benchmark::RegisterBenchmark("handler", MakeHandler);
    for (const fs::path& file : files) {
        const std::string name = file.filename();
        benchmark::RegisterBenchmark(("extract/" + name).c_str(), Extract, handler, file);

        const fs::path copy = copies / name;
        CountingStream trial;
        if (fs::copy_file(file, copy, fs::copy_options::skip_existing) && Retitle(*handler, trial, copy, u"Two")) {
            benchmark::RegisterBenchmark(("write/" + name).c_str(), Write, handler, copy);
        }
    }
    // One handler serves them all, as in a host that scans with a pool of threads.
    for (const fs::path& file : files) {
        const std::string name = "threads/" + file.filename().string();
        benchmark::RegisterBenchmark(name.c_str(), Extract, handler, file)->Threads(1)->Threads(8)->UseRealTime();
    }

    benchmark::RunSpecifiedBenchmarks();
    ReleaseMetaDataHandler2(handler);
    fs::remove_all(copies);
}
