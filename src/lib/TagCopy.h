// Copies of all tags and cover art between containers. Each walks the whole list and gives E_FAIL when a value could
// not be copied.
#pragma once

#include "lib/Properties.h"

namespace KvMetaData {

/// The target loses what the source lacks.
HRESULT CopyAllCoverArt(const Properties& source, const Properties& target);
HRESULT CopyAllTags(const Properties& source, const Properties& target);

/// For a tag embedded in another format: the target gets the editable tags that no writer has handled yet and loses
/// the other editable ones. The source's tracking must be off.
HRESULT CopyUnhandledTags(const Properties& source, const Properties& target);
/// What a writer handled in `written` counts as handled in `caller` too, whose tracking must be on.
void MarkHandledTags(const Properties& written, const Properties& caller);

/// Tags that the target has already stay as they are.
HRESULT CopyMissingTags(const Properties& source, const Properties& target);

}  // namespace KvMetaData
