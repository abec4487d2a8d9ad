// Publishes what the headers of one logical Ogg stream say.
#pragma once

#include "lib/Properties.h"
#include "streams/ogg/StreamInfo.h"

namespace KvMetaData {

struct OggStreamDuration {
    int64_t rounded = 0;  // seconds
    double precise = 0;
};

/// All but the comments. Returns the duration, or zeros when there is none. `loneFileSize` is the size of a file
/// that has no other stream.
OggStreamDuration DescribeOggStream(const OggStreamInfo& stream, const Properties& target,
                                    std::optional<int64_t> loneFileSize);

}  // namespace KvMetaData
