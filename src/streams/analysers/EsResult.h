// The result codes of the elementary-stream analysers, their splitters and their header readers.
#pragma once

#include <cstdint>

namespace KvMetaData {

enum EsResult : uint32_t {
    EsOk = 0,
    EsBadArgument = 1,
    EsNotThisFormat = 2,  // the bytes contradict the format
    EsNoMemory = 3,       // also: more bytes pushed at once than the splitter may hold
    EsNeedMoreData = 4,   // the bytes end before the structure does, or the stream is not recognised yet
    EsUnsupported = 5,    // an unknown kind, a refused feature, or two formats recognised at once
};

}  // namespace KvMetaData
