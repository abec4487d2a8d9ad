// The ID3v1 tag: 128 bytes of fixed fields at the very end of a file.
#pragma once

#include <string>

#include "audio/id3/Genres.h"
#include "base/Bytes.h"

namespace KvMetaData::Id3 {

inline constexpr size_t kId3v1Size = 128;
inline constexpr std::string_view kId3v1Signature = "TAG";

/// Empty texts and zeros stand for absent values.
struct Id3v1Tag {
    std::u16string title;
    std::u16string artist;
    std::u16string album;
    std::u16string comment;
    int32_t year = 0;
    int32_t track = 0;
    uint8_t genre = kNoGenre;
};

/// Whether the last 128 bytes of a file are a tag.
bool IsId3v1Tag(Bytes block);
Id3v1Tag ParseId3v1Tag(Bytes block);
/// Cuts the texts and leaves out the numbers that do not fit. No bytes when nothing remains.
ByteVector BuildId3v1Tag(const Id3v1Tag& tag);

}  // namespace KvMetaData::Id3
