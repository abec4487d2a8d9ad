#include "Library.h"

#include <cstdio>
#include <ctime>

namespace Sample {
namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsBefore1970 = 11'644'473'600;
constexpr char kTimeStampFormat[] = "%Y-%m-%dT%H:%M:%SZ";

// The system error codes that opening a file gives most often.
constexpr DWORD kFileNotFound = 2;
constexpr DWORD kPathNotFound = 3;
constexpr DWORD kSharingViolation = 32;

std::string Reason(HRESULT result) {
    if (result == HRESULT_FROM_WIN32(kFileNotFound) || result == HRESULT_FROM_WIN32(kPathNotFound)) {
        return "no such file";
    }
    if (result == HRESULT_FROM_WIN32(kSharingViolation)) return "it is being written by another program";
    if (result == E_ACCESSDENIED) return "no permission, or not a regular file";
    char code[24];
    std::snprintf(code, sizeof code, "error 0x%08X", unsigned(result));
    return code;
}

}  // namespace

void Failure::Report() const {
    std::fprintf(stderr, "kvmeta: %s\n", what());
}

Handler MakeHandler(const std::vector<std::string>& options) {
    Handler handler(GetMetaDataHandler2(), ReleaseMetaDataHandler2);
    if (!handler) throw std::bad_alloc();
    const Ref container(CreatePropertyContainer());
    for (const std::string& option : options) container->SetString(FromUtf8(option).c_str(), Option::On);
    handler->SetOptions(container.Get());
    return handler;
}

OpenFile ExtractFile(IMetaDataHandler& handler, const std::string& path, FileAccess access) {
    // With "./" in front, a name such as "C:" is not taken for a drive.
    const std::u16string name = FileNameToText(path.find(':') != path.npos && path[0] != '/' ? "./" + path : path);
    OpenFile file{.metaData = Ref(CreateMetaDataContainer())};
    HRESULT result = OpenFileStream(name, access, file.stream.Put());
    if (FAILED(result)) throw Failure(kExitFailure, "cannot open " + path + ": " + Reason(result));
    result = handler.Extract(nullptr, file.stream.Get(), file.metaData.Get());
    if (FAILED(result)) throw Failure(kExitFailure, "cannot read " + path + ": " + Reason(result));
    file.metaData->GetProperties(file.properties.Put());
    return file;
}

std::optional<PropertyType> TypeOfProperty(const char16_t* name) {
    uint32_t id = 0;
    uint32_t type = 0;
    if (FAILED(Name2PropertyId(name, &id)) || FAILED(Id2PropertyType(id, &type))) return std::nullopt;
    return PropertyType(type);
}

std::string TimeStampText(FILETIME time) {
    const time_t seconds = time_t(time.Ticks() / kTicksPerSecond) - kSecondsBefore1970;
    tm calendar{};
    gmtime_r(&seconds, &calendar);
    char text[32];
    return {text, std::strftime(text, sizeof text, kTimeStampFormat, &calendar)};
}

std::optional<FILETIME> ParseTimeStamp(const std::string& text) {
    tm calendar{};
    if (!strptime(text.c_str(), kTimeStampFormat, &calendar)) return std::nullopt;
    const auto time = FILETIME::FromTicks(uint64_t(timegm(&calendar) + kSecondsBefore1970) * kTicksPerSecond);
    // A date that does not exist, such as 30 February, comes back as another.
    if (TimeStampText(time) != text) return std::nullopt;
    return time;
}

}  // namespace Sample
