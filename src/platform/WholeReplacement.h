// Giving a file new content that was made whole in a file of its own, so that a process killed at any moment leaves
// the file whole.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/File.h"
#include "platform/FileReplacement.h"

namespace KvMetaData {

/// Where a writer makes the new content of `target`: a folder of ours beside it, from where a rename can put the new
/// file in place, or else one in the temporary folder. Its path is empty when neither could be made.
std::unique_ptr<PrivateFolder> WorkFolderFor(const std::string& target);

/// Puts the finished file at `replacement` in the place of `target`, and removes it. At every moment the target's name
/// leads to the whole old file or the whole new one, or the old one is whole in the temporary folder under a name that
/// begins with "asl-", the file's name and "-":
/// - a file with one name, whose owner and group the new one can be given and whose folder holds it, takes the new
///   one, synced and with its mode, owner and attributes, by a rename; the folder is then synced;
/// - any other has its old content copied to the temporary folder, synced and named there, before the new content is
///   written over it and synced; then that copy goes. Where the old content cannot be put back after a failure, the
///   copy stays, and the answer is KV_E_KEPT_OLD_COPY.
HRESULT PutWholeInPlace(const std::string& replacement, const std::string& target);

/// Copies `count` bytes of `from`, from `begin` on, into `to` at `at`.
HRESULT CopyStreamRange(IStream& from, uint64_t begin, uint64_t count, const CFile& to, uint64_t at);

/// Writes the new content of `target` through `fill` into an empty file of its own, and puts that in place as
/// `PutWholeInPlace` does.
HRESULT RewriteWhole(const std::string& target, const std::function<HRESULT(const CFile&)>& fill);

}  // namespace KvMetaData
