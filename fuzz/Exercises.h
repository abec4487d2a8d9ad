// What is done to each input, by the fuzzers and by the test that replays their findings.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData::Fuzz {

// Each takes the bytes of an `Input`, and throws `std::logic_error` when the library breaks a promise.

void Extract(Bytes bytes);
/// Extract, edit, write and extract again: a refused write must leave the bytes alone, any other a file that reads.
void WriteToStream(Bytes bytes);
void WriteByPath(Bytes bytes);
/// Extract and write to a stream while memory runs out, after as many allocations as the first two bytes say, and the
/// next two for the write; the rest is an `Input`. Each may fail, but must give up cleanly: the file as it was.
void ShortOfMemory(Bytes bytes);
/// The readers that a file alone does not lead to: a DVD's title-set file (read from beside the video), CD-Text (read
/// from the drive, then edited and built again, also as memory runs out), the analysers of elementary streams whose
/// container names no format, and the Exif engine's calls that no factory makes. The first byte picks one and the
/// rest is its input.
void ParsePiece(Bytes bytes);

}  // namespace KvMetaData::Fuzz
