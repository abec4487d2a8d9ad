// The byte file under the Matroska library: the host's stream when reading, a file opened by path when writing.
#pragma once

#include <cstdint>

namespace KvMetaData::Matroska {

class iFile {
public:
    enum class Origin : uint32_t { Start, Current, End };

    virtual ~iFile() = default;

    /// Both give the number of bytes transferred, 0 on failure.
    virtual int32_t Read(void* buffer, uint32_t count) = 0;
    virtual int32_t Write(const void* buffer, uint32_t count) = 0;
    /// The size at the time of opening.
    virtual int64_t GetSize() = 0;
    /// Gives the new position, -1 on failure.
    virtual int64_t Seek(int64_t offset, Origin origin) = 0;
    virtual int64_t Tell() { return Seek(0, Origin::Current); }
    /// Cuts the file back after an attempt to grow it has failed.
    virtual bool Truncate(uint64_t size) = 0;
    /// Makes what was written so far, before the writes that rely on it.
    virtual bool Flush() { return true; }
};

}  // namespace KvMetaData::Matroska
