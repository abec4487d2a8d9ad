#include "Library.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace Sample {
namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsBefore1970 = 11'644'473'600;
constexpr char kTimeStampFormat[] = "%Y-%m-%dT%H:%M:%SZ";

// The system error codes that opening and writing a file give most often.
constexpr DWORD kFileNotFound = 2;
constexpr DWORD kPathNotFound = 3;
constexpr DWORD kTooManyOpenFiles = 4;
constexpr DWORD kWriteFault = 29;
constexpr DWORD kNotSupported = 50;
constexpr DWORD kSharingViolation = 32;
constexpr DWORD kDeviceGone = 55;
constexpr DWORD kDiskFull = 112;
constexpr DWORD kTimedOut = 121;
constexpr DWORD kFileNameTooLong = 206;
constexpr DWORD kTagsTooLarge = 223;
constexpr DWORD kInputOutput = 1117;
constexpr DWORD kReplacedMeanwhile = 1006;
constexpr DWORD kDamaged = 1392;
constexpr DWORD kXmlParseError = 1465;
constexpr DWORD kUnsupportedData = 1630;
constexpr DWORD kTooManyLinks = 1921;

struct ReasonRow {
    HRESULT result;
    const char* text;
};

constexpr ReasonRow kReasons[] = {
    {HRESULT_FROM_WIN32(kFileNotFound), "no such file"},
    {HRESULT_FROM_WIN32(kPathNotFound), "no such file"},
    {HRESULT_FROM_WIN32(kTooManyOpenFiles), "too many files are open"},
    {HRESULT_FROM_WIN32(kSharingViolation), "it is being written by another program"},
    {HRESULT_FROM_WIN32(kDeviceGone), "the disk is no longer there"},
    {HRESULT_FROM_WIN32(kDiskFull), "the disk is full"},
    {HRESULT_FROM_WIN32(kTimedOut), "the disk did not answer in time"},
    {HRESULT_FROM_WIN32(kFileNameTooLong), "file name too long"},
    {HRESULT_FROM_WIN32(kTagsTooLarge), "its tags would outgrow the room that its format gives them"},
    {HRESULT_FROM_WIN32(kInputOutput), "input/output error"},
    {HRESULT_FROM_WIN32(kWriteFault), "the disk refused to change it"},
    {HRESULT_FROM_WIN32(kNotSupported), "files of its kind are only read"},
    {HRESULT_FROM_WIN32(kReplacedMeanwhile), "another program moved or replaced it meanwhile"},
    {HRESULT_FROM_WIN32(kDamaged), "the file is damaged or cut short"},
    {HRESULT_FROM_WIN32(kXmlParseError), "its XMP packet does not parse, as where it holds a property twice"},
    {HRESULT_FROM_WIN32(kUnsupportedData), "it holds data of a size that cannot be known, which a write would lose"},
    {HRESULT_FROM_WIN32(kTooManyLinks), "too many levels of symbolic links"},
    {KV_E_KEPT_COPY, "it could not be put back as it was, and its new content is kept in the temporary folder"},
    {KV_E_KEPT_OLD_COPY, "it could not be put back as it was, and the old file is kept whole in the temporary folder"},
    {KV_E_LATER_TAGS_CHANGED,
     "it could not be put back as it was: its tag that readers take first is as it was, but its other tags (ID3v1, "
     "APE) "
     "were changed"},
    {E_INVALIDARG, "the values given cannot all be stored as they are given"},
    {E_ACCESSDENIED, "no permission, a read-only disk, or not a regular file"},
    {STG_E_ACCESSDENIED, "no permission, a read-only disk, or not a regular file"},
    {STG_E_MEDIUMFULL, "the disk is full"},
    {E_OUTOFMEMORY, "out of memory"},
    {E_NOTIMPL, "a value changed that the file's own tags hold, and they are only read"},
};

/// Asked after an extraction, the stream has the first byte at hand and needs no system call to tell. Leaves the
/// stream at the start, where the extraction left it.
bool IsEmpty(IStream& stream) {
    uint8_t first = 0;
    ULONG count = 0;
    const bool empty =
        SUCCEEDED(stream.Seek(0, STREAM_SEEK_SET, nullptr)) && SUCCEEDED(stream.Read(&first, 1, &count)) && count == 0;
    stream.Seek(0, STREAM_SEEK_SET, nullptr);
    return empty;
}

}  // namespace

std::string Reason(HRESULT result) {
    if (result == E_FAIL) return "";  // the library's plain failure, which gives no reason
    for (const auto& [code, text] : kReasons) {
        if (code == result) return text;
    }
    char code[24];
    std::snprintf(code, sizeof code, "error 0x%08X", unsigned(result));
    return code;
}

std::string WithReason(const std::string& message, HRESULT result) {
    const std::string reason = Reason(result);
    return reason.empty() ? message : message + ": " + reason;
}

void Failure::Report() const {
    std::fprintf(stderr, "kvmeta: %s\n", what());
}

Handler MakeHandler(const std::vector<std::string>& options) {
    Handler handler(GetMetaDataHandler2(), ReleaseMetaDataHandler2);
    if (!handler) throw std::bad_alloc();
    const Ref container(CreatePropertyContainer());
    // NAME alone is "on"; NAME=VALUE gives the value, such as "off".
    for (const std::string& option : options) {
        const size_t equals = option.find('=');
        const std::u16string value = equals == option.npos ? Option::On : FromUtf8(option.substr(equals + 1));
        container->SetString(FromUtf8(option.substr(0, equals)).c_str(), value.c_str());
    }
    handler->SetOptions(container.Get());
    return handler;
}

OpenFile ExtractFile(IMetaDataHandler& handler, const std::string& path, FileAccess access) {
    // With "./" in front, a name such as "C:" is not taken for a drive.
    const std::u16string name = FileNameToText(path.find(':') != path.npos && path[0] != '/' ? "./" + path : path);
    OpenFile file{.metaData = Ref(CreateMetaDataContainer())};
    HRESULT result = OpenFileStream(name, access, file.stream.Put());
    if (FAILED(result)) throw Failure(kExitFailure, WithReason("cannot open " + path, result));
    result = handler.Extract(nullptr, file.stream.Get(), file.metaData.Get());
    // Nothing can be said of no bytes but the file system's time stamps, and no writer adds tags to them.
    if (IsEmpty(*file.stream)) throw Failure(kExitFailure, "cannot read " + path + ": the file is empty");
    if (FAILED(result)) throw Failure(kExitFailure, WithReason("cannot read " + path, result));
    file.metaData->GetProperties(file.properties.Put());
    return file;
}

std::optional<PropertyType> TypeOfProperty(const char16_t* name) {
    uint32_t id = 0;
    uint32_t type = 0;
    if (FAILED(Name2PropertyId(name, &id)) || FAILED(Id2PropertyType(id, &type))) return std::nullopt;
    return PropertyType(type);
}

/// As `kTimeStampFormat` gives it: the year as it is, the other fields in two digits. Written by hand, since every
/// file has time stamps and the general formatter takes many times longer.
std::string TimeStampText(FILETIME time) {
    const time_t seconds = time_t(time.Ticks() / kTicksPerSecond) - kSecondsBefore1970;
    tm calendar{};
    gmtime_r(&seconds, &calendar);
    char text[32];
    char* end = std::to_chars(text, std::end(text), calendar.tm_year + 1900).ptr;
    const auto append = [&end](char separator, int field) {
        *end++ = separator;
        *end++ = char('0' + field / 10 % 10);
        *end++ = char('0' + field % 10);
    };
    append('-', calendar.tm_mon + 1);
    append('-', calendar.tm_mday);
    append('T', calendar.tm_hour);
    append(':', calendar.tm_min);
    append(':', calendar.tm_sec);
    *end++ = 'Z';
    return {text, end};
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
