// The small XML document that stands for a seamless-audio item.
#pragma once

#include "base/Bytes.h"
#include "platform/xml/TinyXml.h"

namespace KvMetaData {

inline constexpr size_t kLargestSeamlessDescriptor = 16 * KiB;

/// The root element; nothing for a text that is ill-formed or has another root.
std::optional<TinyXmlElement> ParseSeamlessDescriptor(Bytes text);

}  // namespace KvMetaData
