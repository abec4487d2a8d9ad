#include "audio/seamless/Descriptor.h"

namespace KvMetaData {

std::optional<TinyXmlElement> ParseSeamlessDescriptor(Bytes text) {
    constexpr std::string_view kRootName = "KelvraScalableAudio";

    // Detection asks this of every file that nothing else has recognised.
    if (AsText(text).find(kRootName) == std::string_view::npos) return std::nullopt;
    TinyXmlDocument document = ParseTinyXml(AsText(text));
    std::vector<TinyXmlElement>& roots = document.top.children;
    if (!document.wellFormed || roots.empty() || roots.front().name != kRootName) return std::nullopt;
    return std::move(roots.front());
}

}  // namespace KvMetaData
