// The operations on what a file holds beside its entries: pictures, the XMP packet and the index map.
#include <algorithm>
#include <cmath>

#include "base/Copy.h"
#include "base/Numbers.h"
#include "mp4tags/adapter/Handle.h"

namespace KvMetaData {
namespace {

using Mp4CoverKey = lib4pm::cover_kind;

// The first two slots of a record hold reference times; the index values follow them.
constexpr size_t kFirstIndexValue = 2;

Mp4CoverKey KeyOfName(const char* name, uint32_t page) {
    return {qrt::dup_text(name), page};
}

// The page matters for booklets only; both covers ignore it. An unknown type throws, and the
// callers run this inside Mp4TagStatus.
Mp4CoverKey KeyOfType(uint32_t type, uint32_t page) {
    Mp4CoverKey key;
    switch (type) {
        case kMp4FrontCover: key.set_front_cover(); break;
        case kMp4BackCover: key.set_back_cover(); break;
        case kMp4Booklet: key.set_booklet_page(page); break;
        default: throw std::runtime_error("invalid cover type");
    }
    return key;
}

void GetCover(const Mp4TagHandle* handle, const Mp4CoverKey& key, uint8_t* image, uint32_t bufferSize,
              uint32_t* imageSize, char* mimeType, uint32_t* mimeSize) {
    // mimeSize works both ways: it brings the capacity of mimeType and takes back the size needed.
    // Null buffers are allowed with a size of 0, so a caller can ask for the sizes first.
    if (!mimeSize || (!image && bufferSize != 0) || (!mimeType && *mimeSize != 0))
        throw std::runtime_error("pointer error");
    const lib4pm::cover_list& covers = handle->model.covers();
    const auto cover = std::ranges::find(covers, key, &lib4pm::cover_art::kind);
    if (cover == covers.end()) throw std::runtime_error("no matching cover entry found");

    // A small buffer gets the beginning of the image, while imageSize still reports the full
    // length.
    CopyBytes(Slice(cover->image.view(), 0, bufferSize), image);
    if (imageSize) *imageSize = static_cast<uint32_t>(cover->image.size());
    // One byte is kept for the terminator, so a capacity of 6 turns image/png into "image". The
    // size reported afterwards is 10, terminator included.
    if (*mimeSize != 0) mimeType[cover->mime_type.copy(mimeType, *mimeSize - 1)] = '\0';
    *mimeSize = static_cast<uint32_t>(cover->mime_type.size() + 1);
}

// Removes every cover under the key; finding none is no error.
void RemoveCover(Mp4TagHandle* handle, const Mp4CoverKey& key) {
    handle->model.covers().remove_if([&](const lib4pm::cover_art& cover) { return cover.kind == key; });
}

void SetCover(Mp4TagHandle* handle, const Mp4CoverKey& key, Bytes image, const char* mimeType) {
    // Stored, it would make the whole tag box unreadable.
    if (image.size() > lib4pm::kMaxCoverSize) throw lib4pm::exception("cover art too big");
    // The new entry is built in full before the old one goes, so a failed allocation leaves the
    // old cover in place. Splicing then only relinks the node. A replaced cover moves to the end
    // of the list, and its key stays unique.
    lib4pm::cover_list added{{key, qrt::dup_text(mimeType), qrt::shared_bytes(ToVector(image))}};
    RemoveCover(handle, key);
    handle->model.covers().splice(handle->model.covers().end(), added);
}

double ToSeconds(uint64_t units) {
    // The unsigned value is read as signed, so times before the origin come out negative.
    return static_cast<double>(static_cast<int64_t>(units)) / lib4pm::kUnitsPerSecond;
}

uint64_t ToUnits(double seconds) {
    // Rounds to the nearest unit, halves upwards: 2.5 units become 3 and -2.5 become -2. Negative
    // results wrap into the unsigned type, and ToSeconds undoes that.
    return static_cast<uint64_t>(Saturate<int64_t>(std::floor(seconds * lib4pm::kUnitsPerSecond + 0.5)));
}

}  // namespace

int32_t Mp4TagGetCover(const Mp4TagHandle* handle, const char* name, uint32_t page, uint8_t* image, uint32_t bufferSize,
                       uint32_t* imageSize, char* mimeType, uint32_t* mimeSize, char* error) {
    return Mp4TagStatus(
        error, [&] { GetCover(handle, KeyOfName(name, page), image, bufferSize, imageSize, mimeType, mimeSize); });
}

int32_t Mp4TagGetCoverByType(const Mp4TagHandle* handle, uint32_t type, uint32_t page, uint8_t* image,
                             uint32_t bufferSize, uint32_t* imageSize, char* mimeType, uint32_t* mimeSize,
                             char* error) {
    return Mp4TagStatus(
        error, [&] { GetCover(handle, KeyOfType(type, page), image, bufferSize, imageSize, mimeType, mimeSize); });
}

int32_t Mp4TagRemoveCover(Mp4TagHandle* handle, const char* name, uint32_t page, char* error) {
    return Mp4TagStatus(error, [&] { RemoveCover(handle, KeyOfName(name, page)); });
}

int32_t Mp4TagRemoveCoverByType(Mp4TagHandle* handle, uint32_t type, uint32_t page, char* error) {
    return Mp4TagStatus(error, [&] { RemoveCover(handle, KeyOfType(type, page)); });
}

int32_t Mp4TagSetCover(Mp4TagHandle* handle, const char* name, uint32_t page, const uint8_t* image, uint32_t size,
                       const char* mimeType, char* error) {
    return Mp4TagStatus(error, [&] { SetCover(handle, KeyOfName(name, page), {image, size}, mimeType); });
}

int32_t Mp4TagSetCoverByType(Mp4TagHandle* handle, uint32_t type, uint32_t page, const uint8_t* image, uint32_t size,
                             const char* mimeType, char* error) {
    return Mp4TagStatus(error, [&] { SetCover(handle, KeyOfType(type, page), {image, size}, mimeType); });
}

lib4pm::cover_list& Mp4TagCovers(Mp4TagHandle* handle) {
    return handle->model.covers();
}

bool Mp4TagHasMakerCovers(const Mp4TagHandle* handle) {
    return handle->model.has_maker_covers();
}

// Covers live in the user data, so they are stored exactly when the model writes it.
bool Mp4TagStoresCovers(const Mp4TagHandle* handle) {
    return handle->model.writes_user_data();
}

Bytes Mp4TagXmp(const Mp4TagHandle* handle) {
    return handle->model.get_xmp_packet().view();
}

uint32_t Mp4TagGetXmpSize(const Mp4TagHandle* handle) {
    return static_cast<uint32_t>(Mp4TagXmp(handle).size());
}

int32_t Mp4TagGetXmp(const Mp4TagHandle* handle, uint8_t* buffer, uint32_t size, char*) {
    // A buffer that is too small receives nothing and the status is still 0, so callers need the
    // size from Mp4TagGetXmpSize beforehand.
    if (size >= Mp4TagGetXmpSize(handle)) CopyBytes(Mp4TagXmp(handle), buffer);
    return 0;
}

int32_t Mp4TagSetXmp(Mp4TagHandle* handle, const uint8_t* packet, uint32_t size, char* error) {
    return Mp4TagStatus(error, [&] { handle->model.set_xmp_packet({packet, size}); });
}

// Fills the record relative to an origin of 0: the negated key goes to slot 0, slot 1 stays 0 and
// the values start at slot 2. A file without an index map is an error, as is a chapter that
// checked_at rejects.
int32_t Mp4TagGetIndexMap(const Mp4TagHandle* handle, uint32_t chapter, Mp4IndexMapRecord* record, char* error) {
    return Mp4TagStatus(error, [&] {
        const lib4pm::index_map& index = handle->model.get_index_map();
        if (index.empty()) throw std::runtime_error("no index map present in file");
        const lib4pm::index_record& stored = lib4pm::checked_at(index, chapter);
        *record = {-ToSeconds(stored.key)};
        // Values beyond the record's room are left out, and unused slots stay 0.
        for (size_t i = 0; i < std::min(stored.values.size(), record->size() - kFirstIndexValue); ++i) {
            (*record)[kFirstIndexValue + i] = ToSeconds(stored.values[i]);
        }
    });
}

int32_t Mp4TagSetIndexMap(Mp4TagHandle* handle, uint32_t chapter, const Mp4IndexMapRecord* record, char* error) {
    return Mp4TagStatus(error, [&] {
        // Everything is stored as a distance from slot 1. Slots of 8, 10 and 15 give a key of 10 -
        // 8 = 2 and one value of 15 - 10 = 5, which read back as -2, 0 and 5.
        const double origin = (*record)[1];
        lib4pm::index_record stored{.key = ToUnits(origin - (*record)[0])};
        // The first 0.0 ends the list, so values after it are not stored.
        for (size_t i = kFirstIndexValue; i < record->size() && (*record)[i] != 0.0; ++i) {
            stored.values.push_back(ToUnits((*record)[i] - origin));
        }
        handle->model.set_index_map_entry(chapter, std::move(stored));
    });
}

}  // namespace KvMetaData
