// What the container library asks of the file under it, and the two built-in kinds of file: stdio and memory.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "base/Bytes.h"
#include "mp4container/Status.h"

namespace KvMetaData::Mp4 {

class ContainerIoCallbacks {
public:
    virtual ~ContainerIoCallbacks() = default;

    virtual Status Open(ContainerMode mode) = 0;
    virtual Status Close() = 0;
    virtual Status Seek(uint64_t position) = 0;
    virtual Status Tell(uint64_t& position) = 0;
    virtual Status GetSize(uint64_t& size) = 0;
    // These two succeed only when every byte was transferred.
    virtual Status Read(std::span<uint8_t> buffer) = 0;
    virtual Status Write(Bytes bytes) = 0;
};

// A file opened by path. It seeks only within the first 2 GiB.
class Stdio final : public ContainerIoCallbacks {
public:
    explicit Stdio(std::string path) : m_path(std::move(path)) {}

    Status Open(ContainerMode mode) override;
    Status Close() override;
    Status Seek(uint64_t position) override;
    Status Tell(uint64_t& position) override;
    Status GetSize(uint64_t& size) override;
    Status Read(std::span<uint8_t> buffer) override;
    Status Write(Bytes bytes) override;

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::string m_path;
    std::unique_ptr<std::FILE, Closer> m_file;
};

// A read-only view of the caller's bytes or, opened in the create mode, a growing buffer of its own.
class MemStream final : public ContainerIoCallbacks {
public:
    explicit MemStream(Bytes source = {}) : m_source(source) {}

    Status Open(ContainerMode mode) override;
    Status Close() override { return Status::Ok; }
    Status Seek(uint64_t position) override;
    Status Tell(uint64_t& position) override;
    Status GetSize(uint64_t& size) override;
    Status Read(std::span<uint8_t> buffer) override;
    Status Write(Bytes bytes) override;

    Bytes Contents() const { return m_writable ? Bytes(m_owned) : m_source; }

private:
    Bytes m_source;
    ByteVector m_owned;
    bool m_writable = false;
    size_t m_position = 0;
};

}  // namespace KvMetaData::Mp4
