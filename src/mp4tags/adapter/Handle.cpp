// Opening, saving and closing a tag handle.
#include "mp4tags/adapter/Handle.h"

#include "KvMetaData/Host.h"
#include "base/Text.h"
#include "mp4tags/adapter/Callbacks.h"
#include "mp4tags/lib4pm/FilePatch.h"
#include "platform/FileName.h"
#include "platform/FileStream.h"
#include "platform/Folder.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

using Source = std::unique_ptr<lib4pm::file_reader_writer>;

constexpr uint64_t kRewriteLimit = 128 * MiB;

thread_local HRESULT t_lastFailure = S_OK;
constexpr uint32_t kWriteAllBoxes =
    lib4pm::kWriteItemList | lib4pm::kWriteMakerTags | lib4pm::kWriteMsmeta | lib4pm::kWrite3gpp;

struct NoRewriteAllowed final : lib4pm::temporary_file_server {
    void run_with_temporary_file(const lib4pm::temporary_file_receiver&) override {
        throw std::runtime_error("a fragmented file needs a full rewrite");
    }
};

Source OpenTagFile(Mp4TagHandle& handle, int32_t mode) {
    if (FAILED(handle.file.Open(handle.path, mode == kMp4TagRead ? CFile::Mode::Read : CFile::Mode::Update))) {
        throw std::runtime_error("Could not open file");
    }
    return std::make_unique<lib4pm_callback_impl>(handle.file);
}

/// The file's name without its folder, which the copies in the temporary folder take.
std::string NameOf(const Mp4TagHandle& handle) {
    std::u16string path = handle.path;
    STATSTG status{};
    if (handle.stream) RequireOfFile(handle.stream->Stat(&status, STATFLAG_DEFAULT), "get size error");
    if (status.pwcsName) {
        path = status.pwcsName;
        CoTaskMemFree(status.pwcsName);
    }
    return TextToFileName(LastComponentOf(path));
}

template <typename MakeSource>
int32_t Open(Mp4TagHandle** result, int32_t mode, char* error, lib4pm::placed_payload loadedMovie, IStream* stream,
             std::u16string_view path, MakeSource makeSource) {
    *result = nullptr;
    return Mp4TagStatus(error, [&] {
        if (mode != kMp4TagRead && mode != kMp4TagReadWrite) throw std::runtime_error("invalid parameters");
        auto handle = std::make_unique<Mp4TagHandle>();
        handle->stream = stream;
        handle->path = path;
        handle->source = makeSource(*handle);
        handle->source->seek(0);
        handle->model.open(*handle->source, true, lib4pm::kReadEverything, loadedMovie);
        handle->fileEntries = FlattenEntries(handle->model.get_global_tags());
        handle->chapterSets.resize(handle->model.get_chapter_count());
        *result = handle.release();
    });
}

void CommitFileTags(const Mp4ChapterSet& set, lib4pm::mp4_file& model) {
    lib4pm::entry_map tags = model.get_global_tags();
    for (const std::string& name : set.editedNames) {
        if (const Mp4TagEntry* edited = FindEntry(set.entries, name))
            tags[edited->name] = edited->entry;
        else
            tags.erase(name);
    }
    model.set_global_tags(std::move(tags));
}

lib4pm::mp4_file CommitModel(const Mp4TagHandle& handle) {
    lib4pm::mp4_file model = handle.model;
    if (handle.chapterSets.size() != model.get_chapter_count()) throw qrt::exception_bug_check();
    if (handle.chapterSets.front()) CommitFileTags(*handle.chapterSets.front(), model);
    for (size_t chapter = 1; chapter < handle.chapterSets.size(); ++chapter) {
        const auto& set = handle.chapterSets[chapter];
        if (!set) continue;
        for (const std::string& name : set->editedNames) {
            const Mp4TagEntry* edited = FindEntry(set->entries, name);
            model.set_chapter_entry(chapter, name, edited ? &edited->entry : nullptr);
        }
    }
    return model;
}

void CopyRange(lib4pm::file_reader& from, lib4pm::file_reader_writer& to, uint64_t begin, uint64_t end) {
    from.seek(begin);
    to.seek(begin);
    lib4pm::stream_copier().copy_stream_exact(from, to, end - begin);
}

/// Of the file that the handle's stream or path has open, where it has one, for the names of its copies.
std::optional<FileIdentity> IdentityOf(Mp4TagHandle& handle) {
    IReplaceableStream* stream = handle.stream ? ReplaceableStreamOf(*handle.stream) : nullptr;
    const CFile* file = handle.stream ? (stream ? stream->FileBelow(nullptr) : nullptr) : &handle.file;
    return file ? FileIdentity::Of(*file) : std::nullopt;
}

/// Makes what was written durable, where the stream can tell its disk to.
void Sync(Mp4TagHandle& handle) {
    const HRESULT result = handle.stream ? handle.stream->Commit(0) : handle.file.Flush();
    if (result != E_NOTIMPL && result != STG_E_INVALIDFUNCTION) RequireOfFile(result, "write error");
}

/// Whether the old content, kept in `saved`, is back in the target as it was, and on the disk.
bool PutBack(lib4pm::file_reader& saved, Mp4TagHandle& handle, uint64_t oldSize) noexcept {
    try {
        lib4pm::file_reader_writer& target = *handle.source;
        CopyRange(saved, target, 0, oldSize);
        if (target.get_size() != oldSize) target.set_size(oldSize);
        Sync(handle);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// A name in the temporary folder for a copy that a process killed meanwhile must leave, and only for that long.
class NameWhileNeeded {
public:
    explicit NameWhileNeeded(std::string path) : m_path(std::move(path)) {}
    NameWhileNeeded(const NameWhileNeeded&) = delete;
    ~NameWhileNeeded() { RemoveTree(FileNameToText(m_path)); }

private:
    std::string m_path;
};

/// The rewritten film goes over the old one. Before the first old byte changes, the old film is whole on the disk in
/// the temporary folder, under the name that a kept copy has, so that a process killed halfway leaves it there; once
/// the new one is in the file and on the disk, that name goes. A failure halfway puts the old bytes back. Only when
/// they cannot be put back does the rewritten copy stay, under a name, as the one whole film left.
void CopyBack(TemporaryFile& rewritten, Mp4TagHandle& handle) {
    lib4pm::file_reader_writer& target = *handle.source;
    const uint64_t oldSize = target.get_size();
    const uint64_t newSize = rewritten.stream().get_size();
    const std::string prefix = KeptCopyPrefix(NameOf(handle), IdentityOf(handle));
    TemporaryFile saved;
    CopyRange(target, saved.stream(), 0, oldSize);
    RequireOfFile(saved.file().Flush(), "write error");
    const NameWhileNeeded savedName(saved.keep(prefix));

    if (newSize > oldSize)
        lib4pm::grow_or_restore(target, oldSize, [&] { CopyRange(rewritten.stream(), target, oldSize, newSize); });
    try {
        CopyRange(rewritten.stream(), target, 0, std::min(oldSize, newSize));
        if (newSize < oldSize) target.set_size(newSize);
        Sync(handle);
    } catch (const std::exception&) {
        if (PutBack(saved.stream(), handle, oldSize)) throw;
        throw exception_copy_kept(rewritten.keep(prefix));
    }
}

std::unique_ptr<CReplacementFile> BeginReplacement(const Mp4TagHandle& handle) {
    if (!handle.stream) return RenamedReplacementOf(handle.file, handle.path);
    IReplaceableStream* stream = ReplaceableStreamOf(*handle.stream);
    return stream ? stream->BeginReplacement() : nullptr;
}

void EndReplacement(Mp4TagHandle& handle, CReplacementFile& replacement) {
    if (handle.stream) {
        RequireOfFile(ReplaceableStreamOf(*handle.stream)->EndReplacement(replacement), "rename error");
    } else {
        RequireOfFile(replacement.TakePlace(), "rename error");
        handle.file = replacement.TakeFile();
    }
}

/// Puts the rewritten film where it belongs, if the rewrite made one.
void PlaceRewritten(lib4pm_tempfile_server_impl& server, Mp4TagHandle& handle) {
    if (server.replacement()) EndReplacement(handle, *server.replacement());
    if (server.file()) CopyBack(*server.file(), handle);
}

/// Rewrites the film over itself, from a copy of the old one that is kept meanwhile, so that the temporary folder holds
/// one film at most. False where the stream has no file to write so.
bool RewriteOver(lib4pm::mp4_file& model, Mp4TagHandle& handle, uint32_t mask) {
    std::exception_ptr failure;
    const auto write = [&](const CFile& old, const CFile& file) -> HRESULT {
        try {
            lib4pm_callback_impl source(old);
            lib4pm_overwrite_server server(file);
            model.rewrite_file(source, server, mask);
            return server.used() ? S_OK : E_UNEXPECTED;  // else it changed the copy
        } catch (const exception_file& error) {
            return error.reason;
        } catch (const std::exception&) {
            failure = std::current_exception();
            return E_FAIL;
        }
    };
    IReplaceableStream* stream = handle.stream ? ReplaceableStreamOf(*handle.stream) : nullptr;
    const HRESULT result = handle.stream ? (stream ? stream->WriteOverWhole(write) : E_NOTIMPL)
                                         : WriteOverKeepingOld(handle.file, NameOf(handle), write);
    if (result == E_NOTIMPL) return false;
    if (failure && result == E_FAIL) std::rethrow_exception(failure);
    RequireOfFile(result, "write error");
    return true;
}

/// The rewritten film is best made beside the old one, to take its place in one rename, so that the name never leads
/// to a half-written film. That needs the file's name, no other names, and room for a second film on its disk; where
/// one of them is missing, it is written over the old one, which is kept meanwhile.
void Rewrite(lib4pm::mp4_file& model, Mp4TagHandle& handle, uint32_t mask) {
    {
        lib4pm_tempfile_server_impl beside([&] { return BeginReplacement(handle); });
        try {
            model.rewrite_file(*handle.source, beside, mask);
            return PlaceRewritten(beside, handle);
        } catch (const exception_file&) {
            if (!beside.ran_out_of_room()) throw;
        } catch (const needs_writing_over&) {
        }
    }  // and with it the part of a film that filled the disk
    if (RewriteOver(model, handle, mask)) return;
    lib4pm_tempfile_server_impl copies;
    model.rewrite_file(*handle.source, copies, mask);
    PlaceRewritten(copies, handle);
}

void Write(lib4pm::mp4_file& model, Mp4TagHandle& handle, uint32_t mask, bool allowRewrite) {
    lib4pm::file_reader_writer& file = *handle.source;
    if (allowRewrite && (model.is_fragmented() || file.get_size() < kRewriteLimit)) {
        Rewrite(model, handle, mask);
    } else if (model.is_fragmented()) {
        NoRewriteAllowed server;
        model.rewrite_file(file, server, mask);
    } else {
        model.write_in_place(file, mask);
    }
}

}  // namespace

void NoteMp4TagFailure(const std::exception& failure) noexcept {
    if (dynamic_cast<const exception_copy_kept*>(&failure)) {
        t_lastFailure = KV_E_KEPT_COPY;
    } else if (const auto* file = dynamic_cast<const exception_file*>(&failure)) {
        t_lastFailure = file->reason;
    } else if (dynamic_cast<const lib4pm::exception*>(&failure) ||
               dynamic_cast<const lib4pm::exception_truncation*>(&failure) ||
               dynamic_cast<const lib4pm::exception_no_movie*>(&failure)) {
        t_lastFailure = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    } else {
        t_lastFailure = dynamic_cast<const std::bad_alloc*>(&failure) ? E_OUTOFMEMORY : E_FAIL;
    }
}

HRESULT Mp4TagLastFailure() {
    return t_lastFailure;
}

int32_t Mp4TagOpenStream(Mp4TagHandle** handle, IStream* stream, int32_t mode, char* error,
                         lib4pm::placed_payload loadedMovie) {
    return Open(handle, mode, error, loadedMovie, stream, {},
                [&](Mp4TagHandle&) -> Source { return std::make_unique<lib4pm_callback_istream_impl>(*stream); });
}

int32_t Mp4TagOpenFile(Mp4TagHandle** handle, const char16_t* path, int32_t mode, char* error) {
    return Open(handle, mode, error, {}, nullptr, ViewOf(path),
                [&](Mp4TagHandle& opened) { return OpenTagFile(opened, mode); });
}

int32_t Mp4TagOpenFileA(Mp4TagHandle** handle, const char* path, int32_t mode, char* error) {
    const std::u16string text = FileNameToText(qrt::view_of(path));
    return Open(handle, mode, error, {}, nullptr, text,
                [&](Mp4TagHandle& opened) { return OpenTagFile(opened, mode); });
}

void Mp4TagClose(Mp4TagHandle* handle) {
    const std::unique_ptr<Mp4TagHandle> closing(handle);
}

int32_t Mp4TagSave(Mp4TagHandle* handle, int32_t coverOption, int32_t allowRewrite, char* error) {
    return Mp4TagStatus(error, [&] {
        // On a copy, so that after a failure the handle still describes the file as it is.
        lib4pm::mp4_file model = CommitModel(*handle);
        const uint32_t mask = coverOption == 1 ? kWriteAllBoxes : kWriteAllBoxes | lib4pm::kKeepMakerCovers;
        Write(model, *handle, mask, allowRewrite == 1);
        handle->model = std::move(model);
    });
}

}  // namespace KvMetaData
