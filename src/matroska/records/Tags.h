// The records of the Tags element. They are the only ones that are written back, so they lose no child.
#pragma once

#include <string_view>
#include <vector>

#include "matroska/ebml/Walk.h"
#include "matroska/ebml/Writer.h"

namespace KvMetaData::Matroska {

/// The children that no field holds, in file order: unknown ones, empty ones and those replaced by a later occurrence.
/// Void and CRC-32 are not among them; they would be stale after a rewrite.
using OtherChildren = std::vector<EbmlBinaryElement>;

struct MkvSimpleTag : EbmlMaster<0x67C8> {
    static constexpr uint32_t kMaxLevel = 64;

    /// Nested SimpleTags are appended to `owner`.
    bool Parse(EbmlReader& reader, std::vector<MkvSimpleTag>& owner);

    /// Nested SimpleTags describe their parent and not the file, so they answer to no name.
    bool IsTopLevel(std::string_view tagName) const { return level == 0 && name.Text() == tagName; }
    /// Makes `text` the only value; the language and everything else stay.
    void SetText(std::string_view text);

    EbmlStringElement name{0x45A3};
    EbmlStringElement language{0x447A};
    EbmlUIntElement isDefault{0x4484};
    EbmlStringElement string{0x4487};
    EbmlBinaryElement binary{0x4485};
    OtherChildren others;
    uint32_t level = 0;  // 0 directly inside a Tag
};

struct MkvTargets : EbmlMaster<0x63C0> {
    bool Parse(EbmlReader& reader);

    EbmlUIntElement typeValue{0x68CA};
    EbmlStringElement type{0x63CA};
    EbmlUIntElement trackUid{0x63C5};
    EbmlUIntElement editionUid{0x63C9};
    EbmlUIntElement chapterUid{0x63C4};
    EbmlUIntElement attachmentUid{0x63C6};
    OtherChildren others;
};

bool MatroskaTargetsHaveNoUid(const MkvTargets& targets);

struct MkvTag : EbmlMaster<0x7373> {
    bool Parse(EbmlReader& reader);

    /// Whether the Tag describes the whole file at that level. An absent TargetTypeValue is no level.
    bool IsGlobal(uint32_t targetTypeValue) const {
        return uint32_t(targets.typeValue.value) == targetTypeValue && MatroskaTargetsHaveNoUid(targets);
    }

    MkvTargets targets;
    std::vector<MkvSimpleTag> simpleTags;  // of all levels; each stands behind those nested in it
    OtherChildren others;
};

struct MkvTags : EbmlMaster<0x1254C367> {
    bool Parse(EbmlReader& reader);
    /// The element's data, without its header.
    EbmlWriteBuffer Serialize() const;

    EbmlCrc32Element crc32;
    std::vector<MkvTag> tags;
    OtherChildren others;
};

/// The SimpleTag that gives a global tag its value, which is the last of that name; null when there is none.
const MkvSimpleTag* FindGlobalSimpleTag(const std::vector<MkvTags>& list, std::string_view name,
                                        uint32_t targetTypeValue);
MkvSimpleTag* FindGlobalSimpleTag(std::vector<MkvTags>& list, std::string_view name, uint32_t targetTypeValue);

}  // namespace KvMetaData::Matroska
