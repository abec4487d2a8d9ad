/*
 * Inserts a zero byte behind each 0xFF that needs one, and takes such zeros out again. All but the
 * length mapping walk the input in runs that end at a 0xFF, so that only the byte after a run has
 * to be examined. Counting and applying use the same two conditions and must change together.
 */
#include "audio/id3/Unsynchronisation.h"

#include <cstring>

namespace KvMetaData::Id3 {
namespace {

constexpr uint8_t kSyncByte = 0xFF;
constexpr uint8_t kSyncBits = 0xE0;

// Takes the bytes up to and including the next 0xFF, or all of them, off the front of `rest`, which is not empty.
Bytes TakeRun(Bytes& rest) {
    const auto* sync = static_cast<const uint8_t*>(std::memchr(rest.data(), kSyncByte, rest.size()));
    const Bytes run = sync ? rest.first(size_t(sync - rest.data()) + 1) : rest;
    rest = rest.subspan(run.size());
    return run;
}

bool IsFalseSync(Bytes run, Bytes rest) {
    // A 0xFF at the very end counts too, because the byte that will follow it is unknown here.
    return run.back() == kSyncByte && (rest.empty() || rest.front() >= kSyncBits);
}

// A zero that really belongs to the data needs an escape as well, or removal would drop it: FF 00
// is stored as FF 00 00.
bool LooksEscaped(Bytes run, Bytes rest) {
    return run.back() == kSyncByte && !rest.empty() && rest.front() == 0;
}

}  // namespace

ByteVector RemoveUnsynchronisation(Bytes bytes) {
    ByteVector out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Bytes run = TakeRun(bytes);
        out.insert(out.end(), run.begin(), run.end());
        if (LooksEscaped(run, bytes)) bytes = bytes.subspan(1);
    }
    return out;
}

size_t StoredLength(Bytes stored, size_t length) {
    size_t at = 0;
    // Each turn yields one unescaped byte and also passes the zero behind a 0xFF. For the stored
    // bytes FF 00 E0, a length of 1 gives 2, and a length of 2 gives 3.
    for (size_t taken = 0; taken < length && at < stored.size(); ++taken) {
        const bool mayBeEscaped = stored[at++] == kSyncByte;
        if (mayBeEscaped && at < stored.size() && stored[at] == 0) ++at;
    }
    return at;
}

bool NeedsUnsynchronisation(Bytes bytes) {
    while (!bytes.empty()) {
        const Bytes run = TakeRun(bytes);
        if (IsFalseSync(run, bytes)) return true;
    }
    return false;
}

size_t CountUnsynchronisationBytes(Bytes bytes) {
    size_t count = 0;
    while (!bytes.empty()) {
        const Bytes run = TakeRun(bytes);
        if (IsFalseSync(run, bytes) || LooksEscaped(run, bytes)) ++count;
    }
    return count;
}

ByteVector ApplyUnsynchronisation(Bytes bytes) {
    ByteVector out;
    out.reserve(bytes.size() + CountUnsynchronisationBytes(bytes));
    while (!bytes.empty()) {
        const Bytes run = TakeRun(bytes);
        out.insert(out.end(), run.begin(), run.end());
        if (IsFalseSync(run, bytes) || LooksEscaped(run, bytes)) out.push_back(0);
    }
    return out;
}

}  // namespace KvMetaData::Id3
