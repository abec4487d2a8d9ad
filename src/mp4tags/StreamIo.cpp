/*
 * Lends a host's stream to the container library through its callback interface. The operations
 * work only between Open and Close, and Attempt turns their outcome into a status.
 */
#include "mp4tags/StreamIo.h"

namespace KvMetaData {

using Mp4::Status;

Status StreamIo::Open(Mp4::ContainerMode) {
    if (m_source) m_open.emplace(m_source);
    // A stream that cannot be rewound does not stay open. With a null source nothing was opened,
    // and Seek reports BadArgument.
    const Status status = Seek(0);
    if (Failed(status)) m_open.reset();
    return status;
}

Status StreamIo::Close() {
    // A second close finds nothing to give up and fails.
    return std::exchange(m_open, std::nullopt) ? Status::Ok : Status::BadArgument;
}

Status StreamIo::Seek(uint64_t position) {
    return Attempt([&](CStream& stream) { return stream.SeekTo(position); });
}

Status StreamIo::Tell(uint64_t& position) {
    return Attempt([&](CStream& stream) { return stream.GetPosition(&position); });
}

Status StreamIo::GetSize(uint64_t& size) {
    return Attempt([&](CStream& stream) {
        const int64_t told = stream.GetSize();
        if (told >= 0) size = uint64_t(told);
        return told >= 0;
    });
}

Status StreamIo::Read(MutableBytes buffer) {
    return Attempt([&](CStream& stream) { return stream.ReadExact(buffer); });
}

Status StreamIo::Write(Bytes bytes) {
    return Attempt([&](CStream& stream) { return stream.WriteAll(bytes); });
}

// The file gets a pointer to m_io, which is declared first and so outlives it.
ContainerFileHolder::ContainerFileHolder(IStream* stream, std::initializer_list<Mp4::ContainerMode> modes)
    : m_io(stream) {
    for (const Mp4::ContainerMode mode : modes) {
        if (!Failed(Mp4::OpenContainerFile(m_file, {.io = &m_io}, mode))) break;
    }
}

}  // namespace KvMetaData
