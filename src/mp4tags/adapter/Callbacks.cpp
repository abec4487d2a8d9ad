/*
 * Connects files and host streams to the callbacks of the tag library, and turns failed results
 * into exceptions. The file version keeps a position of its own and passes it along with each
 * access, while the stream version relies on the stream's pointer. The two servers choose where
 * rewritten data goes: into a given output, or into a replacement or temporary file. Both leave a
 * note of what happened in a member.
 */
#include "mp4tags/adapter/Callbacks.h"

#include "platform/FileReplacement.h"
#include "platform/StreamBase.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kTemporaryPrefix = "asl";

void Require(bool succeeded, const char* failure) {
    if (!succeeded) throw qrt::fixed_exception(failure);
}

bool Seek(IStream& stream, uint64_t distance, DWORD origin, uint64_t* position = nullptr) {
    // A larger distance would turn negative in the signed offset.
    return distance <= INT64_MAX && SUCCEEDED(stream.Seek(static_cast<int64_t>(distance), origin, position));
}

}  // namespace

void RequireOfFile(HRESULT result, const char* failure) {
    // The exception carries the result along, which lets run_with_temporary_file recognise a full
    // disk.
    if (FAILED(result)) throw exception_file(failure, result);
}

size_t lib4pm_callback_impl::read(MutableBytes buffer) {
    size_t total = 0;
    // A single read may deliver less than asked, so it repeats until the buffer is full or a read
    // brings nothing. The count starts at 1 just to enter the loop. The position moves only once
    // all reads have succeeded.
    for (size_t count = 1; total < buffer.size() && count > 0; total += count) {
        RequireOfFile(m_file.ReadAt(m_position + total, buffer.subspan(total), count), "read error");
    }
    m_position += total;
    return total;
}

void lib4pm_callback_impl::write(Bytes bytes) {
    RequireOfFile(m_file.WriteAt(m_position, bytes), "write error");
    m_position += bytes.size();
}

uint64_t lib4pm_callback_impl::get_size() {
    STATSTG status;
    RequireOfFile(m_file.Stat(status), "seek error");
    return status.cbSize;
}

void lib4pm_callback_impl::set_size(uint64_t size) {
    RequireOfFile(m_file.SetSize(size), "truncation error");
    // A position past the new end is pulled back to it.
    m_position = std::min(m_position, size);
}

size_t lib4pm_callback_istream_impl::read(MutableBytes buffer) {
    size_t count = 0;
    Require(SUCCEEDED(ReadFully(m_stream, buffer, count)), "read error");
    return count;
}

uint64_t lib4pm_callback_istream_impl::skip(uint64_t count) {
    Require(Seek(m_stream, count, STREAM_SEEK_CUR), "skip error");
    return count;
}

void lib4pm_callback_istream_impl::write(Bytes bytes) {
    size_t count = 0;
    // A short write is a failure even when the stream reports success.
    Require(SUCCEEDED(WriteFully(m_stream, bytes, count)) && count == bytes.size(), "write error");
}

uint64_t lib4pm_callback_istream_impl::get_position() {
    uint64_t position = 0;
    Require(Seek(m_stream, 0, STREAM_SEEK_CUR, &position), "get position error");
    return position;
}

void lib4pm_callback_istream_impl::seek(uint64_t position) {
    Require(Seek(m_stream, position, STREAM_SEEK_SET), "seek error");
}

uint64_t lib4pm_callback_istream_impl::get_size() {
    const auto size = SizeOf(m_stream);
    Require(size.has_value(), "get size error");
    return *size;
}

/// The cut comes last, so that nothing can fail once bytes are gone.
void lib4pm_callback_istream_impl::set_size(uint64_t size) {
    // A pointer inside the remaining bytes stays where it is.
    if (get_position() > size) seek(size);
    Require(SUCCEEDED(m_stream.SetSize(size)), "set size error");
}

TemporaryFile::TemporaryFile() {
    RequireOfFile(m_file.OpenTemporary(kTemporaryPrefix), "Could not create file");
}

std::string TemporaryFile::keep(std::string_view prefix) const {
    std::string path;
    RequireOfFile(KeepAsTemporary(m_file, prefix, path), "Could not keep file");
    return path;
}

void lib4pm_overwrite_server::run_with_temporary_file(const lib4pm::temporary_file_receiver& receiver) {
    // Set before the receiver runs, so it holds even when the receiver throws.
    m_used = true;
    receiver(m_output);
}

void lib4pm_tempfile_server_impl::run_with_temporary_file(const lib4pm::temporary_file_receiver& receiver) {
    // Three cases follow: without m_beside the output is a temporary file, an m_beside that
    // returns null demands writing over the original, and otherwise the replacement takes the
    // output.
    m_replacement = m_beside ? m_beside() : nullptr;
    if (m_beside && !m_replacement) throw needs_writing_over();
    if (!m_replacement) {
        // Each run starts with a new file, which stays in m_file after the receiver returns.
        m_file.reset();
        return receiver(m_file.emplace().stream());
    }
    lib4pm_callback_impl output(m_replacement->File());
    try {
        receiver(output);
    } catch (const exception_file& failure) {
        // Notes whether a full disk was the reason, then lets the failure travel on.
        m_ranOutOfRoom = failure.reason == HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        throw;
    }
}

}  // namespace KvMetaData
