// Copying blocks of bytes.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData {

/// Use this for anything larger than a header: with GCC 12, `std::ranges::copy` from constant bytes goes one by one.
inline void CopyBytes(Bytes source, void* target) {
    if (!source.empty()) std::memmove(target, source.data(), source.size());
}

}  // namespace KvMetaData
