// Opening, saving and closing a tag handle.
#include "mp4tags/adapter/Handle.h"

#include "KvMetaData/Host.h"
#include "base/Text.h"
#include "mp4tags/adapter/Callbacks.h"
#include "mp4tags/lib4pm/FilePatch.h"

namespace KvMetaData {
namespace {

using Source = std::unique_ptr<lib4pm::file_reader_writer>;

constexpr uint64_t kRewriteLimit = 128 * MiB;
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

template <typename MakeSource>
int32_t Open(Mp4TagHandle** result, int32_t mode, char* error, lib4pm::placed_payload loadedMovie,
             MakeSource makeSource) {
    *result = nullptr;
    return Mp4TagStatus(error, [&] {
        if (mode != kMp4TagRead && mode != kMp4TagReadWrite) throw std::runtime_error("invalid parameters");
        auto handle = std::make_unique<Mp4TagHandle>();
        handle->source = makeSource();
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

/// The room is claimed before any old byte is lost. Should overwriting fail all the same, the temporary file is the
/// only whole copy left, and stays.
void CopyBack(lib4pm_tempfile_server_impl& server, lib4pm::file_reader_writer& target) {
    lib4pm::file_reader& rewritten = *server.file();
    const uint64_t oldSize = target.get_size();
    const uint64_t newSize = rewritten.get_size();
    lib4pm::stream_copier copier;
    const auto copy = [&](uint64_t begin, uint64_t end) {
        rewritten.seek(begin);
        target.seek(begin);
        copier.copy_stream_exact(rewritten, target, end - begin);
    };

    if (newSize > oldSize) lib4pm::grow_or_restore(target, oldSize, [&] { copy(oldSize, newSize); });
    try {
        copy(0, std::min(oldSize, newSize));
        if (newSize < oldSize) target.set_size(newSize);
    } catch (const std::exception&) {
        server.keep_file();
        throw;
    }
}

void Write(lib4pm::mp4_file& model, lib4pm::file_reader_writer& file, uint32_t mask, bool allowRewrite) {
    if (allowRewrite && (model.is_fragmented() || file.get_size() < kRewriteLimit)) {
        lib4pm_tempfile_server_impl server;
        model.rewrite_file(file, server, mask);
        if (server.file()) CopyBack(server, file);
    } else if (model.is_fragmented()) {
        NoRewriteAllowed server;
        model.rewrite_file(file, server, mask);
    } else {
        model.write_in_place(file, mask);
    }
}

}  // namespace

int32_t Mp4TagOpenStream(Mp4TagHandle** handle, IStream* stream, int32_t mode, char* error,
                         lib4pm::placed_payload loadedMovie) {
    return Open(handle, mode, error, loadedMovie,
                [&]() -> Source { return std::make_unique<lib4pm_callback_istream_impl>(*stream); });
}

int32_t Mp4TagOpenFile(Mp4TagHandle** handle, const char16_t* path, int32_t mode, char* error) {
    return Open(handle, mode, error, {}, [&] { return OpenTagFile(ViewOf(path), mode); });
}

int32_t Mp4TagOpenFileA(Mp4TagHandle** handle, const char* path, int32_t mode, char* error) {
    return Open(handle, mode, error, {}, [&] { return OpenTagFile(FileNameToText(qrt::view_of(path)), mode); });
}

void Mp4TagClose(Mp4TagHandle* handle) {
    const std::unique_ptr<Mp4TagHandle> closing(handle);
}

int32_t Mp4TagSave(Mp4TagHandle* handle, int32_t coverOption, int32_t allowRewrite, char* error) {
    return Mp4TagStatus(error, [&] {
        // On a copy, so that after a failure the handle still describes the file as it is.
        lib4pm::mp4_file model = CommitModel(*handle);
        const uint32_t mask = coverOption == 1 ? kWriteAllBoxes : kWriteAllBoxes | lib4pm::kKeepMakerCovers;
        Write(model, *handle->source, mask, allowRewrite == 1);
        handle->model = std::move(model);
    });
}

}  // namespace KvMetaData
