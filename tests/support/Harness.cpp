/*
 * Runs extractions and writes through either a whole handler or a lone factory, and turns the
 * resulting properties into comparable text. Each call builds a fresh Rig from its How, so options
 * do not carry over between calls. The overloads for bytes and paths wrap their input in a stream,
 * except WriteByPath, which hands the path to the writer. FactsOf flattens the properties into a
 * map, and Holds compares that map with the expected entries.
 */
#include "support/Harness.h"

#include <filesystem>
#include <fstream>

#include "lib/Extractor.h"

namespace KvMetaData::Testing {
namespace {

/// A handler with the options, and the lone factory if there is one.
struct Rig {
    explicit Rig(const How& how) {
        const Properties options = Properties::Create();
        for (const char16_t* option : how.options) options.Set(StringProperty{option}, Option::On);
        handler.SetOptions(&options.Container());
        if (how.factory) factory = Ref<IMetaDataFactory>::Adopt(how.factory(&handler));
    }

    // The operation is a generic lambda because handler and factory are different types. For a
    // lone factory, old access flags are cleared first and tracking is on only during the write,
    // so that reads made by the test before or after it do not count.
    template <class Operation>
    HRESULT RunWrite(const Description& values, Operation write) {
        if (!factory) return write(handler);
        values.Container().ResetAccessFlags();
        values.Container().SetAccessTracking(true);
        const HRESULT result = write(*factory);
        values.Container().SetAccessTracking(false);
        return result;
    }

    CMetaDataExtractor handler;
    // Declared after the handler so that it is released first, as it was created with a pointer to
    // that handler.
    Ref<IMetaDataFactory> factory;
};

}  // namespace

Extracted Extract(IStream& stream, const How& how) {
    Rig rig(how);
    const Description file = Description::Create();
    if (!how.mimeType.empty()) file.Set(Property::MimeType, how.mimeType);
    // The copy of `file` is made before the extraction runs, so this relies on copies of a
    // Description sharing one container. The properties come back even when the result is a
    // failure.
    return {file, rig.factory ? rig.factory->Extract(nullptr, &stream, &file.MetaData())
                              : rig.handler.Extract(nullptr, &stream, &file.MetaData())};
}

Extracted Extract(Bytes bytes, const How& how) {
    return Extract(*MakeRef<TestStream>(bytes, how.name), how);
}

Extracted ExtractFile(const std::string& path, const How& how) {
    Ref<IStream> stream;
    if (FAILED(OpenFileStream(FileNameToText(path), FileAccess::Read, stream.Put()))) {
        throw std::runtime_error("cannot open " + path);
    }
    return Extract(*stream, how);
}

HRESULT Write(IStream& stream, const Description& values, const How& how) {
    return Rig(how).RunWrite(values, [&](auto& writer) { return writer.WriteToStream(&stream, &values.MetaData()); });
}

HRESULT Write(ByteVector& bytes, const Description& values, const How& how) {
    const auto stream = MakeRef<TestStream>(bytes, how.name);
    const HRESULT result = Write(*stream, values, how);
    // Copied back after a failure too, so a test can see what a broken write left behind.
    bytes = stream->Contents();
    return result;
}

HRESULT WriteByPath(const std::string& path, const Description& values, const How& how) {
    const std::u16string uri = FileNameToText(path);
    return Rig(how).RunWrite(values, [&](auto& writer) { return writer.WriteToUri(uri.c_str(), &values.MetaData()); });
}

Facts FactsOf(const Properties& properties) {
    // "TAVO.UserData." has the same 14 characters, so one length serves both prefixes. Names
    // without "TAVO." stay whole, and two names that differ only in the prefix share one entry,
    // where the later wins.
    constexpr size_t kPrefixSize = std::string_view("TAVO.MetaData.").size();
    Facts facts;
    int32_t index = 0;
    for (const std::u16string& name : properties.Names()) {
        // The index must advance with each name, since the text is fetched by position and the
        // binary value by name.
        CStringReceiver text;
        properties.Container().GetValueAsText(index++, &text);
        const size_t size = properties.Get(BinaryProperty{name.c_str()}).size();
        facts[ToUtf8(name.substr(name.starts_with(u"TAVO.") ? kPrefixSize : 0))] =
            size > 0 ? std::to_string(size) + " bytes" : ToUtf8(text);
    }
    return facts;
}

testing::AssertionResult Holds(const Properties& properties, const Facts& expected) {
    const Facts actual = FactsOf(properties);
    std::string differences;
    for (const auto& [name, wanted] : expected) {
        const auto found = actual.find(name);
        // A missing property reads as kAbsent, so expecting kAbsent passes exactly when the name
        // is not there or its text is the same. All differences are gathered before failing.
        const std::string got = found == actual.end() ? kAbsent : found->second;
        if (got != wanted) differences += "\n  " + name + " is " + got + ", not " + wanted;
    }
    return differences.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << differences;
}

TempFolder::TempFolder()
    : m_path(std::filesystem::canonical(std::filesystem::temp_directory_path()) / "kvmeta-XXXXXX") {
    // mkdtemp replaces the six X characters in place, so m_path then holds the real name.
    if (!mkdtemp(m_path.data())) throw std::runtime_error("cannot make " + m_path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::Put(const std::string& name, Bytes bytes) const {
    const std::filesystem::path path = m_path + '/' + name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << AsText(bytes);
    return path;
}

}  // namespace KvMetaData::Testing
