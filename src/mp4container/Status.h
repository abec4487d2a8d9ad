// The status codes and open modes that the whole container library shares.
#pragma once

#include <cstdint>

namespace KvMetaData::Mp4 {

enum class ContainerStatus {
    Ok = 0,
    BadArgument = 1,
    OutOfMemory = 2,  // from ContainerReadSample: the caller's buffer is too small
    IoFailure = 3,
    UnknownFormat = 4,
    Malformed = 6,
    AlreadyPresent = 7,
    UnsupportedCompression = 8,
    InflateFailed = 9,
    NotFound = 10,
    WrongState = 11,
    Aborted = 12,
    NoSamples = 14,
    End = 15,
};

using Status = ContainerStatus;

constexpr bool Failed(Status status) {
    return status != Status::Ok;
}

enum class ContainerMode {
    Read = 0,         // the whole structure, with a sample cursor for each track
    ReadHeaders = 1,  // no sample tables; the only mode that takes ASF files
    Create = 2,
    Update = 3,
};

constexpr bool IsWriteMode(ContainerMode mode) {
    return mode == ContainerMode::Create || mode == ContainerMode::Update;
}

}  // namespace KvMetaData::Mp4
