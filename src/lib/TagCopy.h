// Copies of all tags and cover art between containers. Each walks the whole list and gives E_FAIL when a value could
// not be copied.
#pragma once

#include "lib/Properties.h"

namespace KvMetaData {

/// The target loses what the source lacks.
HRESULT CopyAllCoverArt(const Properties& source, const Properties& target);
HRESULT CopyAllTags(const Properties& source, const Properties& target);

/// What the file's own tags hold beside an embedded tag: after their writer ran, and as a read gave them to the host.
struct NativeTags {
    const Properties& now;
    const Properties& given;
};

/// For a tag embedded in another format (the target holds what it has now): the target gets the editable tags that no
/// writer has handled yet, and loses those the source lacks. One that a writer handled leaves the target only where
/// the file's own tags now hold the target's value, or the value to which the host changed it; otherwise the target
/// keeps its value, which no other place may hold. Without `native`, the source stands for what the file's own tags
/// hold. The source's tracking must be off.
HRESULT CopyUnhandledTags(const Properties& source, const Properties& target, const NativeTags* native = nullptr);
/// What a writer handled in `written` counts as handled in `caller` too, whose tracking must be on.
void MarkHandledTags(const Properties& written, const Properties& caller);

/// Tags that the target has already stay as they are.
HRESULT CopyMissingTags(const Properties& source, const Properties& target);

}  // namespace KvMetaData
