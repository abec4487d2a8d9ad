// The tag library's streams over a file and over a host's stream, and its temporary files.
#pragma once

#include <optional>
#include <string>

#include "mp4tags/lib4pm/Streams.h"
#include "platform/File.h"

namespace KvMetaData {

class lib4pm_callback_impl final : public lib4pm::file_reader_writer {
public:
    explicit lib4pm_callback_impl(CFile file) : m_file(std::move(file)) {}

    size_t read(MutableBytes buffer) override;
    void write(Bytes bytes) override;
    uint64_t get_position() override { return m_position; }
    void seek(uint64_t position) override { m_position = position; }
    uint64_t get_size() override;
    void set_size(uint64_t size) override;

    void flush() { m_file.Flush(); }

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

/// Holds at most one file, and deletes it at the end.
class lib4pm_tempfile_server_impl final : public lib4pm::temporary_file_server {
public:
    lib4pm_tempfile_server_impl() = default;
    lib4pm_tempfile_server_impl(const lib4pm_tempfile_server_impl&) = delete;
    ~lib4pm_tempfile_server_impl() override { discard_file(); }

    void run_with_temporary_file(const lib4pm::temporary_file_receiver& receiver) override;

    /// Null when none was asked for.
    lib4pm::file_reader_writer* file() { return m_file ? &*m_file : nullptr; }
    /// Leaves the file on the disk for good.
    void keep_file();

private:
    void discard_file();

    std::optional<lib4pm_callback_impl> m_file;
    std::string m_path;
};

}  // namespace KvMetaData
