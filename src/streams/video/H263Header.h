// The picture header with which a raw H.263 stream begins.
#pragma once

#include <cstdint>

#include "KvMetaData/Stream.h"
#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr size_t kH263HeaderSize = 16;

struct H263PictureInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t aspectNum = 0;  // of the whole picture; 0 when not given
    uint32_t aspectDen = 0;
};

bool ParseH263PictureHeader(Bytes data, H263PictureInfo& info);

/// Reads where the stream stands.
bool ReadH263PictureHeader(IStream* stream, H263PictureInfo& info);

}  // namespace KvMetaData
