// The tag library's streams over a file and over a host's stream, and its temporary files.
#pragma once

#include <optional>
#include <string>

#include "mp4tags/lib4pm/Streams.h"
#include "platform/File.h"

namespace KvMetaData {

/// A call on a file of our own that failed, with the system's reason, such as a full disk.
struct exception_file : qrt::fixed_exception {
    exception_file(const char* message, HRESULT reason) : fixed_exception(message), reason(reason) {}
    HRESULT reason;
};

class lib4pm_callback_impl final : public lib4pm::file_reader_writer {
public:
    explicit lib4pm_callback_impl(CFile file) : m_file(std::move(file)) {}

    /// One in the temporary folder that has no name, so that nothing is left of it once it is closed.
    static lib4pm_callback_impl temporary();

    size_t read(MutableBytes buffer) override;
    void write(Bytes bytes) override;
    uint64_t get_position() override { return m_position; }
    void seek(uint64_t position) override { m_position = position; }
    uint64_t get_size() override;
    void set_size(uint64_t size) override;

    const CFile& file() const { return m_file; }

private:
    CFile m_file;
    uint64_t m_position = 0;
};

/// Takes no reference to the stream.
class lib4pm_callback_istream_impl final : public lib4pm::file_reader_writer {
public:
    explicit lib4pm_callback_istream_impl(IStream& stream) : m_stream(stream) {}

    size_t read(MutableBytes buffer) override;
    /// Also beyond the end.
    uint64_t skip(uint64_t count) override;
    void write(Bytes bytes) override;
    uint64_t get_position() override;
    void seek(uint64_t position) override;
    uint64_t get_size() override;
    void set_size(uint64_t size) override;

private:
    IStream& m_stream;
};

/// Holds at most one file, which has no name and is gone with the server, unless it is kept.
class lib4pm_tempfile_server_impl final : public lib4pm::temporary_file_server {
public:
    void run_with_temporary_file(const lib4pm::temporary_file_receiver& receiver) override;

    /// Null when none was asked for.
    lib4pm::file_reader_writer* file() { return m_file ? &*m_file : nullptr; }
    /// Leaves the file in the temporary folder for good, under a name that begins with `prefix`, and returns that.
    std::string keep_file(std::string_view prefix) const;

private:
    std::optional<lib4pm_callback_impl> m_file;
};

}  // namespace KvMetaData
