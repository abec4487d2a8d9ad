// Which MIME types are names of one format. Nothing here allocates.
#pragma once

#include "mime/MimeTypeTables.h"

namespace KvMimeType {

/// The group that holds the type in any letter case, or null.
const MimeAliasGroup* FindAliasGroup(std::u16string_view mimeType);

/// Whether two texts, neither null, are equal but for case or stand in one group.
bool AreEquivalent(const char16_t* a, const char16_t* b);

}  // namespace KvMimeType
