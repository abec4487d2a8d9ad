// The tables that the root directory of a WTV recording names: its time index, its events and its attributes.
#pragma once

#include <string>
#include <vector>

#include "containers/ByteSource.h"

namespace KvMetaData {

enum class WtvStatus {
    Ok = 0,
    ReadFailed = 2,
    Malformed = 4,
    AttributeNotFound = 5,
    NoSuchStream = 7,
    DirectoryNotLoaded = 8,
};

struct WtvTableRecord {
    uint64_t first = 0;  // in the time index, a time in 100-nanosecond units
    uint64_t second = 0;
};

/// Other types occur, and are kept as bytes.
enum class WtvAttributeType : uint32_t { Number = 0, Text = 1 };

struct WtvAttribute {
    WtvAttributeType type{};
    std::u16string name;
    ByteVector value;
};

struct WtvDirectory {
    std::vector<WtvTableRecord> events;
    std::vector<WtvTableRecord> times;
    std::vector<WtvAttribute> attributes;
};

/// The only layout in which the directory is read.
inline constexpr uint32_t kWtvSectorSize = 4096;
inline constexpr uint32_t kWtvDirectorySector = 17;

WtvStatus WtvReadDirectory(ByteSource& source, uint64_t fileSize, WtvDirectory& directory);

}  // namespace KvMetaData
