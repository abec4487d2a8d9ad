// The container library over a host's stream, for the MP4 and ASF factories.
#pragma once

#include "lib/Stream.h"
#include "mp4container/Container.h"

namespace KvMetaData {

class StreamIo final : public Mp4::ContainerIoCallbacks {
public:
    explicit StreamIo(IStream* stream) : m_source(stream) {}

    /// Rewinds the stream, and holds a reference to it until the close.
    Mp4::Status Open(Mp4::ContainerMode mode) override;
    Mp4::Status Close() override;
    Mp4::Status Seek(uint64_t position) override;
    Mp4::Status Tell(uint64_t& position) override;
    Mp4::Status GetSize(uint64_t& size) override;
    Mp4::Status Read(MutableBytes buffer) override;
    Mp4::Status Write(Bytes bytes) override;

private:
    Mp4::Status Attempt(const auto& operation) {
        if (!m_open) return Mp4::Status::BadArgument;
        return operation(*m_open) ? Mp4::Status::Ok : Mp4::Status::IoFailure;
    }

    IStream* m_source;
    std::optional<CStream> m_open;
};

/// A stream opened in the first of the given read modes that works.
class ContainerFileHolder {
public:
    ContainerFileHolder(IStream* stream, std::initializer_list<Mp4::ContainerMode> modes);

    /// Null when none did.
    Mp4::ContainerFile* Get() const { return m_file.get(); }

private:
    StreamIo m_io;
    std::unique_ptr<Mp4::ContainerFile> m_file;
};

}  // namespace KvMetaData
