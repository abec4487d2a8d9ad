// The procedural interface between the MP4 factory and the tag library. No exception leaves it.
//
// An operation with an error buffer returns 0, or 1 with the reason in that buffer (which may be null). A search
// returns -1 and a getter 0, null or false when it fails. Texts are UTF-8; a returned one stays valid until its entry
// changes. Edits change only memory until `Mp4TagSave`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "KvMetaData/Stream.h"
#include "mp4tags/lib4pm/Box.h"
#include "mp4tags/lib4pm/Fields.h"

namespace KvMetaData {

struct Mp4TagHandle;

constexpr size_t kMp4TagErrorSize = 64;

enum Mp4TagMode : int32_t { kMp4TagRead = 0, kMp4TagReadWrite = 1 };
enum Mp4CoverType : uint32_t { kMp4FrontCover = 0, kMp4BackCover = 1, kMp4Booklet = 2 };

/// In seconds: the record's key negated, 0, and then its values; the rest is 0.
using Mp4IndexMapRecord = std::array<double, 100>;

/// The stream must outlive the handle, and so must the movie box, if the caller has loaded it already.
int32_t Mp4TagOpenStream(Mp4TagHandle** handle, IStream* stream, int32_t mode, char* error,
                         lib4pm::placed_payload loadedMovie = {});
int32_t Mp4TagOpenFile(Mp4TagHandle** handle, const char16_t* path, int32_t mode, char* error);
int32_t Mp4TagOpenFileA(Mp4TagHandle** handle, const char* path, int32_t mode, char* error);
void Mp4TagClose(Mp4TagHandle* handle);

struct Mp4TagCloser {
    void operator()(Mp4TagHandle* handle) const { Mp4TagClose(handle); }
};
using Mp4TagHandleHolder = std::unique_ptr<Mp4TagHandle, Mp4TagCloser>;

/// With `coverOption` 1 the maker's box gets the current pictures; otherwise it keeps its own. With `allowRewrite` 1
/// a file below 128 MiB, or a fragmented one, may be written anew: beside itself and renamed over the old one where
/// the file allows, and else into a temporary file that is copied over it, while the old content is kept in the
/// temporary folder as "asl-", the file's name, "-" and digits. A failed save leaves the file as it was; only when that
/// cannot be done does the new content stay in the temporary folder under such a name.
int32_t Mp4TagSave(Mp4TagHandle* handle, int32_t coverOption, int32_t allowRewrite, char* error);

/// The reason of the last operation on this thread that failed: a system error from a file of the adapter's own,
/// HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT) for a file that is damaged or cut short, KV_E_KEPT_COPY when a failed save
/// could not put the file back, E_OUTOFMEMORY, or else E_FAIL.
HRESULT Mp4TagLastFailure();

// The file's tags as they were read.
uint32_t Mp4TagGetEntryCount(const Mp4TagHandle* handle);
const char* Mp4TagGetEntryName(const Mp4TagHandle* handle, uint32_t entry);
int32_t Mp4TagFindEntry(const Mp4TagHandle* handle, const char* name);
uint32_t Mp4TagGetValueCount(const Mp4TagHandle* handle, uint32_t entry);
const char* Mp4TagGetValue(const Mp4TagHandle* handle, uint32_t entry, uint32_t value);
bool Mp4TagIsUserTag(const Mp4TagHandle* handle, uint32_t entry);

// The tags of each chapter. Set 0 always exists, and its edits are edits of the file's tags.
uint32_t Mp4TagGetChapterCount(const Mp4TagHandle* handle);
double Mp4TagGetChapterDuration(const Mp4TagHandle* handle, uint32_t chapter);
uint32_t Mp4TagGetChapterEntryCount(Mp4TagHandle* handle, uint32_t chapter);
const char* Mp4TagGetChapterEntryName(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry);
int32_t Mp4TagFindChapterEntry(Mp4TagHandle* handle, uint32_t chapter, const char* name);
uint32_t Mp4TagGetChapterValueCount(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry);
const char* Mp4TagGetChapterValue(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry, uint32_t value);
bool Mp4TagIsChapterUserTag(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry);
int32_t Mp4TagSetChapterValue(Mp4TagHandle* handle, uint32_t chapter, const char* name, const char* value,
                              uint32_t reserved, char* error);
int32_t Mp4TagSetChapterTechnicalValue(Mp4TagHandle* handle, uint32_t chapter, const char* name, const char* value,
                                       uint32_t reserved, char* error);
int32_t Mp4TagAddValue(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry, const char* value, char* error);
int32_t Mp4TagRemoveChapterEntry(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry, char* error);
int32_t Mp4TagClearChapter(Mp4TagHandle* handle, uint32_t chapter, char* error);

/// Copies as much as fits and reports both full sizes, so that a first call with sizes of 0 learns them.
int32_t Mp4TagGetCover(const Mp4TagHandle* handle, const char* name, uint32_t page, uint8_t* image, uint32_t bufferSize,
                       uint32_t* imageSize, char* mimeType, uint32_t* mimeSize, char* error);
int32_t Mp4TagGetCoverByType(const Mp4TagHandle* handle, uint32_t type, uint32_t page, uint8_t* image,
                             uint32_t bufferSize, uint32_t* imageSize, char* mimeType, uint32_t* mimeSize, char* error);
int32_t Mp4TagRemoveCover(Mp4TagHandle* handle, const char* name, uint32_t page, char* error);
int32_t Mp4TagRemoveCoverByType(Mp4TagHandle* handle, uint32_t type, uint32_t page, char* error);
/// The picture goes to the end of the list.
int32_t Mp4TagSetCover(Mp4TagHandle* handle, const char* name, uint32_t page, const uint8_t* image, uint32_t size,
                       const char* mimeType, char* error);
int32_t Mp4TagSetCoverByType(Mp4TagHandle* handle, uint32_t type, uint32_t page, const uint8_t* image, uint32_t size,
                             const char* mimeType, char* error);

/// The whole list, to read and change without copying a picture.
lib4pm::cover_list& Mp4TagCovers(Mp4TagHandle* handle);
bool Mp4TagHasMakerCovers(const Mp4TagHandle* handle);
/// False for a file whose brand asks for the msmeta box alone.
bool Mp4TagStoresCovers(const Mp4TagHandle* handle);

uint32_t Mp4TagGetXmpSize(const Mp4TagHandle* handle);
/// Copies nothing, and still succeeds, when the buffer is too small.
int32_t Mp4TagGetXmp(const Mp4TagHandle* handle, uint8_t* buffer, uint32_t size, char* error);
int32_t Mp4TagSetXmp(Mp4TagHandle* handle, const uint8_t* packet, uint32_t size, char* error);
/// The packet without a copy, valid until it is set.
Bytes Mp4TagXmp(const Mp4TagHandle* handle);

int32_t Mp4TagGetIndexMap(const Mp4TagHandle* handle, uint32_t chapter, Mp4IndexMapRecord* record, char* error);
int32_t Mp4TagSetIndexMap(Mp4TagHandle* handle, uint32_t chapter, const Mp4IndexMapRecord* record, char* error);

}  // namespace KvMetaData
