// Finding a MIME type in a table whose rows each say how strictly it is compared.
#pragma once

#include "base/Text.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {

/// The first row whose `mimeType` fits by its `match`, which is `Exact` or `Equivalent`; null when none does.
template <class Row, size_t kCount>
const Row* FindFormatRow(const Row (&rows)[kCount], const char16_t* mimeType) {
    for (const Row& row : rows) {
        if (row.match == MimeMatch::Equivalent ? IsEquivalentMimeType(mimeType, row.mimeType)
                                               : ViewOf(mimeType) == row.mimeType) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace KvMetaData
