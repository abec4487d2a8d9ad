// What both commands need of the library: a handler, an extracted file, and values of any type.
#pragma once

#include <KvMetaData/Host.h>
#include <KvMetaData/KvMetaData.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace Sample {

using namespace KvMetaData;

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

/// A one-line message and the exit status that goes with it.
struct Failure : std::runtime_error {
    Failure(int status, const std::string& message) : std::runtime_error(message), status(status) {}
    void Report() const;

    int status;
};

struct Arguments {
    bool json = false;
    std::vector<std::string> options;
    std::vector<std::string> removals;
    std::vector<std::string> operands;
};

int Show(const Arguments& arguments);
int Set(const Arguments& arguments);

using Handler = std::unique_ptr<IMetaDataHandler, decltype(&ReleaseMetaDataHandler2)>;
Handler MakeHandler(const std::vector<std::string>& options);

struct OpenFile {
    Ref<IStream> stream;
    Ref<IMetaDataContainer> metaData;
    Ref<IPropertyContainer> properties;
};

/// What a failure code says, for a message: empty for the plain failure, which says nothing.
std::string Reason(HRESULT result);
/// The message, and after a colon the reason where the code gives one.
std::string WithReason(const std::string& message, HRESULT result);

OpenFile ExtractFile(IMetaDataHandler& handler, const std::string& path, FileAccess access);

/// Nothing for a name that the property table does not have.
std::optional<PropertyType> TypeOfProperty(const char16_t* name);

/// Time stamps as "2020-01-02T03:04:05Z".
std::string TimeStampText(FILETIME time);
std::optional<FILETIME> ParseTimeStamp(const std::string& text);

}  // namespace Sample
