// Opening, saving and closing a tag handle.
#include "mp4tags/adapter/Handle.h"

#include "KvMetaData/Host.h"
#include "base/Text.h"
#include "mp4tags/adapter/Callbacks.h"
#include "mp4tags/lib4pm/FilePatch.h"
#include "platform/FileName.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

using Source = std::unique_ptr<lib4pm::file_reader_writer>;

constexpr uint64_t kRewriteLimit = 128 * MiB;
constexpr std::string_view kKeptCopyPrefix = "asl-";

thread_local HRESULT t_lastFailure = S_OK;
constexpr uint32_t kWriteAllBoxes =
    lib4pm::kWriteItemList | lib4pm::kWriteMakerTags | lib4pm::kWriteMsmeta | lib4pm::kWrite3gpp;

struct NoRewriteAllowed final : lib4pm::temporary_file_server {
    void run_with_temporary_file(const lib4pm::temporary_file_receiver&) override {
        throw std::runtime_error("a fragmented file needs a full rewrite");
    }
};

Source OpenTagFile(std::u16string_view path, int32_t mode) {
    CFile file;
    if (FAILED(file.Open(path, mode == kMp4TagRead ? CFile::Mode::Read : CFile::Mode::Update))) {
        throw std::runtime_error("Could not open file");
    }
    return std::make_unique<lib4pm_callback_impl>(std::move(file));
}

/// The file's name without its folder, asked of the stream only when it is needed.
std::string NameOf(const Mp4TagHandle& handle) {
    std::u16string path = handle.path;
    STATSTG status{};
    if (handle.stream && SUCCEEDED(handle.stream->Stat(&status, STATFLAG_DEFAULT)) && status.pwcsName) {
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
        handle->source = makeSource();
        handle->stream = stream;
        handle->path = path;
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

/// Whether the old content, kept in `saved`, is back in the target as it was.
bool PutBack(lib4pm::file_reader& saved, lib4pm::file_reader_writer& target, uint64_t oldSize) noexcept {
    try {
        CopyRange(saved, target, 0, oldSize);
        if (target.get_size() != oldSize) target.set_size(oldSize);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// The rewritten file goes over the old one, whose bytes are kept first in a file without a name, so that a failure
/// halfway can put them back. The room is claimed before any old byte is lost. Only when the old content cannot be
/// put back does the rewritten copy stay, under a name, as the one whole copy left.
void CopyBack(lib4pm_tempfile_server_impl& server, lib4pm::file_reader_writer& target, const Mp4TagHandle& handle) {
    lib4pm::file_reader& rewritten = *server.file();
    const uint64_t oldSize = target.get_size();
    const uint64_t newSize = rewritten.get_size();
    lib4pm_callback_impl saved = lib4pm_callback_impl::temporary();
    CopyRange(target, saved, 0, oldSize);

    if (newSize > oldSize)
        lib4pm::grow_or_restore(target, oldSize, [&] { CopyRange(rewritten, target, oldSize, newSize); });
    try {
        CopyRange(rewritten, target, 0, std::min(oldSize, newSize));
        if (newSize < oldSize) target.set_size(newSize);
    } catch (const std::exception&) {
        if (PutBack(saved, target, oldSize)) throw;
        throw exception_copy_kept(server.keep_file(std::string(kKeptCopyPrefix) + NameOf(handle) + '-'));
    }
}

void Write(lib4pm::mp4_file& model, const Mp4TagHandle& handle, uint32_t mask, bool allowRewrite) {
    lib4pm::file_reader_writer& file = *handle.source;
    if (allowRewrite && (model.is_fragmented() || file.get_size() < kRewriteLimit)) {
        lib4pm_tempfile_server_impl server;
        model.rewrite_file(file, server, mask);
        if (server.file()) CopyBack(server, file, handle);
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
                [&]() -> Source { return std::make_unique<lib4pm_callback_istream_impl>(*stream); });
}

int32_t Mp4TagOpenFile(Mp4TagHandle** handle, const char16_t* path, int32_t mode, char* error) {
    return Open(handle, mode, error, {}, nullptr, ViewOf(path), [&] { return OpenTagFile(ViewOf(path), mode); });
}

int32_t Mp4TagOpenFileA(Mp4TagHandle** handle, const char* path, int32_t mode, char* error) {
    const std::u16string text = FileNameToText(qrt::view_of(path));
    return Open(handle, mode, error, {}, nullptr, text, [&] { return OpenTagFile(text, mode); });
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
