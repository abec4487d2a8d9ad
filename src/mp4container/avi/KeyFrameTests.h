// Telling a key frame from a delta frame by a video chunk's own bytes, for AVI files read without their index.
#pragma once

#include "base/Bytes.h"
#include "base/FourCc.h"

namespace KvMetaData::Mp4 {

struct KeyFrameTest {
    bool (*isKeyFrame)(Bytes payload, uint16_t bitCount);
    size_t bytesNeeded;  // a longer payload may be cut to this
};

/// By the compression code in either case; null for a codec without a test.
const KeyFrameTest* FindKeyFrameTest(FourCC compression);

}  // namespace KvMetaData::Mp4
