/*
 * Moves bytes for Io through a C stream or a block of memory. Stdio needs a successful Open before
 * other calls, and turns the C library's results into Status. MemStream works on whichever bytes
 * Contents() selects, and its Seek keeps the position inside them, which Read and Write rely on.
 */
#include "mp4container/IoCallbacks.h"

#include <algorithm>

#include "base/Copy.h"

namespace KvMetaData::Mp4 {
namespace {

// std::fseek takes a long, which has only 32 bits on some platforms, Windows among them.
constexpr uint64_t kLastStdioPosition = 0x7FFFFFFF;

Status IoResult(bool succeeded) {
    return succeeded ? Status::Ok : Status::IoFailure;
}

}  // namespace

Status Stdio::Open(ContainerMode mode) {
    // The mode's number is the index, so this order must match the enum's values.
    constexpr const char* kStdioModes[] = {"rb", "rb", "wb", "r+b"};
    if (m_path.empty() || size_t(mode) >= std::size(kStdioModes)) return Status::BadArgument;
    m_file.reset(std::fopen(m_path.c_str(), kStdioModes[size_t(mode)]));
    return IoResult(m_file != nullptr);
}

Status Stdio::Close() {
    if (!m_file) return Status::BadArgument;
    // Released first, so that the deleter does not close the stream again. fclose flushes, so a
    // late write failure shows here.
    return IoResult(std::fclose(m_file.release()) == 0);
}

Status Stdio::Seek(uint64_t position) {
    if (!m_file || position > kLastStdioPosition) return Status::BadArgument;
    return IoResult(std::fseek(m_file.get(), long(position), SEEK_SET) == 0);
}

Status Stdio::Tell(uint64_t& position) {
    if (!m_file) return Status::BadArgument;
    const long told = std::ftell(m_file.get());
    if (told >= 0) position = uint64_t(told);
    return IoResult(told >= 0);
}

Status Stdio::GetSize(uint64_t& size) {
    uint64_t position = 0;
    if (const Status status = Tell(position); Failed(status)) return status;
    // The steps run left to right and stop at the first failure; the last one restores the
    // caller's position.
    return IoResult(std::fseek(m_file.get(), 0, SEEK_END) == 0 && !Failed(Tell(size)) &&
                    std::fseek(m_file.get(), long(position), SEEK_SET) == 0);
}

Status Stdio::Read(std::span<uint8_t> buffer) {
    if (!m_file) return Status::BadArgument;
    // A short read fails as a whole, though it may have moved the stream and filled part of the
    // buffer.
    return IoResult(buffer.empty() || std::fread(buffer.data(), 1, buffer.size(), m_file.get()) == buffer.size());
}

Status Stdio::Write(Bytes bytes) {
    if (!m_file) return Status::BadArgument;
    return IoResult(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) == bytes.size());
}

Status MemStream::Open(ContainerMode mode) {
    m_writable = mode == ContainerMode::Create;
    m_owned.clear();
    m_position = 0;
    return Status::Ok;
}

Status MemStream::Seek(uint64_t position) {
    // Seeking to 500 in 200 bytes stops at 200, which keeps the subspan in Read valid.
    m_position = std::min<uint64_t>(position, Contents().size());
    return Status::Ok;
}

Status MemStream::Tell(uint64_t& position) {
    position = m_position;
    return Status::Ok;
}

Status MemStream::GetSize(uint64_t& size) {
    size = Contents().size();
    return Status::Ok;
}

Status MemStream::Read(std::span<uint8_t> buffer) {
    const Bytes rest = Contents().subspan(m_position);
    if (buffer.size() > rest.size()) return Status::IoFailure;
    CopyBytes(rest.first(buffer.size()), buffer.data());
    m_position += buffer.size();
    return Status::Ok;
}

Status MemStream::Write(Bytes bytes) {
    if (!m_writable) return Status::BadArgument;
    // Only grows: with 100 bytes held, 20 written at 90 make 110, while 20 written at 10 leave
    // 100.
    m_owned.resize(std::max(m_owned.size(), m_position + bytes.size()));
    CopyBytes(bytes, m_owned.data() + m_position);
    m_position += bytes.size();
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
