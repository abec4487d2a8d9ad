// Copies of all tags and cover art between containers. Each walks the whole list and gives E_FAIL when a value could
// not be copied.
#pragma once

#include "lib/Properties.h"

namespace KvMetaData {

/// The target loses what the source lacks.
HRESULT CopyAllCoverArt(const Properties& source, const Properties& target);
HRESULT CopyAllTags(const Properties& source, const Properties& target);

/// What the file's own tags, beside an embedded tag, held before their writer ran and what they hold after it, each as
/// a read gives them. Where `before` lacks a value, the host was given the embedded tag's.
struct NativeTags {
    Properties before = Properties::Create();
    Properties after = Properties::Create();
};

/// Names from the list of tags.
using TagNames = std::vector<std::u16string_view>;

/// For a tag embedded in another format (the target holds what it has now). A value that the target holds changes, or
/// goes, only where the host changed or removed it, or where no writer handled it and the file's own tags no longer
/// hold it; otherwise it stays as it is, even where those tags hold the same. The target gains the editable tags that
/// it lacks and that no writer has handled yet. Without `native`, the host is taken to have been given the target's
/// values. The rating in per cent goes with the stars. With `native`, `changed` receives the tags that the host
/// changed from what it was given, or removed: a value of theirs that the embedded tag holds but does not give is old
/// too. The source's tracking must be off.
HRESULT CopyUnhandledTags(const Properties& source, const Properties& target, const NativeTags* native = nullptr,
                          TagNames* changed = nullptr);
/// What a rating in per cent says when a rating in stars changes.
int32_t RatingPercentOf(double stars);
/// What a writer handled in `written` counts as handled in `caller` too, whose tracking must be on.
void MarkHandledTags(const Properties& written, const Properties& caller);

/// Tags that the target has already stay as they are.
HRESULT CopyMissingTags(const Properties& source, const Properties& target);

}  // namespace KvMetaData
