// What a fuzzer's bytes stand for: a file, and how a host treats it.
#pragma once

#include <string>

#include "base/Bytes.h"

namespace KvMetaData::Fuzz {

/// Any file is an input as it stands. Near its end may come a trailer that is not part of the file: "@@kv", a byte of
/// option bits, a byte that picks the edit, and then an extension (".mp3"), a whole file name ("VTS_01_1.VOB", for
/// readers that look for files beside it) or a MIME type to preset. A trailer without any of these stands for a stream
/// that has no name, as a host may hand over one in memory.
struct Input {
    explicit Input(Bytes bytes);

    Bytes file;
    uint8_t options = 0;
    uint8_t edit = 0;
    std::string fileName = "file";
    /// Only streams in memory can be nameless; a file on disk is still called `fileName`.
    bool named = true;
    std::string mimeType;
};

}  // namespace KvMetaData::Fuzz
