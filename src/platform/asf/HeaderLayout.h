// Lays out a Header Object anew around changed attribute objects.
#pragma once

#include "platform/asf/HeaderInfo.h"

namespace KvMetaData::Asf {

/// As long as the old header when padding can make it so; otherwise with room for later changes. All other objects
/// are carried over as they are, but for the file size. Nothing when the Header Extension would outgrow its size field.
std::optional<ByteVector> LayOutHeader(const Header& header, std::span<const ObjectChange> changes);

}  // namespace KvMetaData::Asf
