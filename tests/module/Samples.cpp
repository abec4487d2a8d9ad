/*
 * Flattens what is known of a file into one map from name to text, so that two readings can be
 * compared as a whole. AllFacts fills the map from the file and its streams, and AreSame reports
 * the entries in which two such maps differ. SampleNames supplies the files to read.
 */
#include "module/Samples.h"

#include <filesystem>

namespace KvMetaData::Testing {
namespace {

void AddFacts(Facts& all, const std::string& prefix, const Properties& properties) {
    for (const auto& [name, text] : FactsOf(properties)) all[prefix + name] = text;
    for (const std::u16string& name : properties.Names()) {
        const ByteVector bytes = properties.Get(BinaryProperty{name.c_str()});
        // The standard promises equal hashes only within one run of the program, so digests must
        // not be stored as expected values.
        if (!bytes.empty()) all[prefix + ToUtf8(name)] = std::to_string(std::hash<std::string_view>()(AsText(bytes)));
    }
}

std::string Shown(const Facts& facts, const std::string& name) {
    return facts.contains(name) ? facts.at(name).substr(0, 60) : kAbsent;
}

}  // namespace

std::vector<std::string> SampleNames() {
    const std::string root = DataPath("");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md") {
            names.push_back(entry.path().string().substr(root.size()));
        }
    }
    // Directories are listed in no specified order.
    std::ranges::sort(names);
    return names;
}

Facts AllFacts(const Description& file) {
    Facts all;
    AddFacts(all, "", file);
    for (uint32_t i = 0; i < file.StreamCount(); ++i) AddFacts(all, std::to_string(i) + '/', file.Stream(i));
    for (const char* time : {"CreationTime", "CreationTimeTicks", "ModificationTime"}) all.erase(time);
    return all;
}

testing::AssertionResult AreSame(const Facts& actual, const Facts& expected) {
    Facts differing;
    // A changed value differs on both sides, but the map keeps one entry per name, so it is
    // reported once.
    std::ranges::set_symmetric_difference(actual, expected, std::inserter(differing, differing.end()));
    if (differing.empty()) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    for (const auto& [name, text] : differing) {
        failure << "\n  " << name << " is " << Shown(actual, name) << ", not " << Shown(expected, name);
    }
    return failure;
}

}  // namespace KvMetaData::Testing
