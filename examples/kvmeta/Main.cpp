// kvmeta: shows and changes the properties of media files. An example of a host to read and copy.

#include <malloc.h>

#include <cstdio>

#include "Library.h"

namespace Sample {
namespace {

constexpr char kUsage[] =
    "usage: kvmeta show [--json] [--option NAME[=VALUE]]... FILE...\n"
    "       kvmeta set  [--option NAME[=VALUE]]... [--remove NAME]... FILE [NAME=VALUE]...\n"
    "With --json, each byte of a file name that is not part of UTF-8 is written as the escape \\udc80 to \\udcff\n"
    "for the bytes 0x80 to 0xFF, so that the line stays UTF-8 and the name's bytes can be had back.\n";

Arguments ParseArguments(const std::vector<std::string>& words) {
    const bool showing = words[0] == "show";
    Arguments arguments;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            arguments.operands.insert(arguments.operands.end(), words.begin() + ptrdiff_t(i) + 1, words.end());
            break;
        }
        if (word == "--json" && showing) {
            arguments.json = true;
        } else if (word == "--option" || (word == "--remove" && !showing)) {
            if (++i == words.size()) throw Failure(kExitUsage, word + " needs a name");
            (word == "--option" ? arguments.options : arguments.removals).push_back(words[i]);
        } else if (word.starts_with("--")) {
            throw Failure(kExitUsage, words[0] + " has no argument " + word);
        } else {
            arguments.operands.push_back(word);
        }
    }
    if (arguments.operands.empty()) throw Failure(kExitUsage, words[0] + " needs a file");
    return arguments;
}

/// By default the C library gives a file's cover art and tables back to the system as soon as they are freed, and
/// faults them in again for the next file. Any host that scans many files gains by letting it keep them.
void KeepFreedMemory() {
    constexpr int kKeptBytes = 16 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
}

int Run(const std::vector<std::string>& words) {
    if (words.empty() || words[0] == "--help") {
        std::fputs(kUsage, words.empty() ? stderr : stdout);
        return words.empty() ? kExitUsage : 0;
    }
    if (words[0] == "show") return Show(ParseArguments(words));
    if (words[0] == "set") return Set(ParseArguments(words));
    throw Failure(kExitUsage, "unknown command " + words[0] + "; try --help");
}

}  // namespace
}  // namespace Sample

int main(int argc, char** argv) {
    Sample::KeepFreedMemory();
    try {
        return Sample::Run({argv + 1, argv + argc});
    } catch (const Sample::Failure& failure) {
        failure.Report();
        return failure.status;
    } catch (const std::exception& error) {
        Sample::Failure(Sample::kExitFailure, error.what()).Report();
        return Sample::kExitFailure;
    }
}
