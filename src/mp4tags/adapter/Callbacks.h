// The tag library's streams over a file and over a host's stream, and its temporary files.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mp4tags/lib4pm/Streams.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"

namespace KvMetaData {

/// A call on a file of our own that failed, with the system's reason, such as a full disk.
struct exception_file : qrt::fixed_exception {
    exception_file(const char* message, HRESULT reason) : fixed_exception(message), reason(reason) {}
    HRESULT reason;
};

/// Takes no ownership of the file.
class lib4pm_callback_impl final : public lib4pm::file_reader_writer {
public:
    explicit lib4pm_callback_impl(const CFile& file) : m_file(file) {}

    size_t read(MutableBytes buffer) override;
    void write(Bytes bytes) override;
    uint64_t get_position() override { return m_position; }
    void seek(uint64_t position) override { m_position = position; }
    uint64_t get_size() override;
    void set_size(uint64_t size) override;

private:
    const CFile& m_file;
    uint64_t m_position = 0;
};

/// Throws `exception_file` with the message when the call failed.
void RequireOfFile(HRESULT result, const char* failure);

/// A private file of our own in the temporary folder, which has no name, so that nothing is left of it once it is
/// closed, also when the process is killed; with the tag library's stream over it.
class TemporaryFile {
public:
    TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;

    lib4pm_callback_impl& stream() { return m_stream; }
    const CFile& file() const { return m_file; }
    /// Leaves the file in the temporary folder for good, under a name that begins with `prefix`, and returns that.
    std::string keep(std::string_view prefix) const;

private:
    CFile m_file;
    lib4pm_callback_impl m_stream{m_file};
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

/// A rewrite needs a new file, and none can be had beside the old one. Thrown before a byte is written.
struct needs_writing_over : std::exception {};

/// Hands out the file itself, for a rewrite that reads the old content from a copy of it.
class lib4pm_overwrite_server final : public lib4pm::temporary_file_server {
public:
    explicit lib4pm_overwrite_server(const CFile& file) : m_output(file) {}

    void run_with_temporary_file(const lib4pm::temporary_file_receiver& receiver) override;
    bool used() const { return m_used; }

private:
    lib4pm_callback_impl m_output;
    bool m_used = false;
};

/// Hands out the one file that a rewrite goes into: where it can, a new one that is to take the written file's place
/// by a rename, and otherwise a temporary one, to be copied over it, which is gone with the server unless it is kept.
class lib4pm_tempfile_server_impl final : public lib4pm::temporary_file_server {
public:
    using replacement_maker = std::function<std::unique_ptr<CReplacementFile>()>;

    /// `beside` makes the new file, or gives null where none can be had; then `needs_writing_over` is thrown.
    explicit lib4pm_tempfile_server_impl(replacement_maker beside = {}) : m_beside(std::move(beside)) {}

    void run_with_temporary_file(const lib4pm::temporary_file_receiver& receiver) override;

    /// Null when none was handed out.
    CReplacementFile* replacement() { return m_replacement.get(); }
    TemporaryFile* file() { return m_file ? &*m_file : nullptr; }
    /// Whether the disk had no room for the new file beside the written one.
    bool ran_out_of_room() const { return m_ranOutOfRoom; }

private:
    replacement_maker m_beside;
    std::unique_ptr<CReplacementFile> m_replacement;
    std::optional<TemporaryFile> m_file;
    bool m_ranOutOfRoom = false;
};

}  // namespace KvMetaData
