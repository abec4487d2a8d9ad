/*
 * Reads the Tags element into records, finds and changes single values in them, and turns them
 * back into bytes. While parsing, KeepChild sends each child either to its field or to the
 * `others` list of its record, and WriteChildren later merges the two again. SimpleTags are nested
 * in the file but lie in one flat list per Tag, each behind those nested in it and marked with its
 * level. ReadSimpleTag creates that order and WriteSimpleTags relies on it to rebuild the nesting,
 * so code that edits the list must preserve it.
 */
#include "matroska/records/Tags.h"

#include <algorithm>

namespace KvMetaData::Matroska {
namespace {

ByteVector DataOf(const EbmlUIntElement& element) {
    EbmlWriteBuffer data;
    // Encodes the number at the width it had in the file: a 5 stored in two bytes becomes 00 05
    // again.
    EbmlWriteUIntBE(data, element.value, unsigned(element.dataSize));
    return ToVector(data.Data());
}

template <class Element>
ByteVector DataOf(const Element& element) {
    return {element.value.begin(), element.value.end()};
}

// Moves the value that a repeated child is about to replace to the other children.
template <class Leaf>
void SetAside(Leaf& field, OtherChildren& others) {
    if (field.IsPresent()) others.emplace_back(field.id).value = DataOf(field);
    // Starts the field afresh, so that an empty new occurrence does not leave the old value in
    // place.
    field = Leaf(field.id);
}

// Like ReadChild, but what ends up in no field is kept in `others`.
template <class... Leaves>
bool KeepChild(const EbmlElementHead& child, EbmlReader& reader, OtherChildren& others, Leaves&... fields) {
    if (child.id == EbmlVoidElement::kId || child.id == EbmlCrc32Element::kId) return EbmlSkipElement(child, reader);
    if constexpr (sizeof...(fields) > 0) {
        // The fold stops at the first field with the child's ID, and sets that field's value aside
        // before ReadChild overwrites it.
        if ((... || (child.id == fields.id && (SetAside(fields, others), true)))) {
            if (!ReadChild(child, reader, fields...)) return false;
            // An empty child goes on to the line below and is kept in `others`, while its field
            // stays reset.
            if (child.IsPresent()) return true;
        }
    }
    return reader.AllowRecord(sizeof(EbmlBinaryElement)) && ReadField(others.emplace_back(), child, reader);
}

bool ReadSimpleTag(const EbmlElementHead& head, EbmlReader& reader, uint32_t level, std::vector<MkvSimpleTag>& owner) {
    MkvSimpleTag simpleTag;
    EbmlCopyHead(simpleTag, head);
    simpleTag.level = level;
    // The level is checked before Parse, which calls this function again for nested tags, so this
    // is what bounds the recursion.
    if (level > MkvSimpleTag::kMaxLevel || !reader.AllowRecord(sizeof simpleTag)) return false;
    // Parse appends the nested tags to `owner` first, which puts children before their parent. The
    // tag stays a local until then because a reference into `owner` would dangle when the vector
    // grows.
    if (!simpleTag.Parse(reader, owner)) return false;
    owner.push_back(std::move(simpleTag));
    return true;
}

void WriteValue(EbmlWriteBuffer& out, const EbmlUIntElement& element) {
    if (element.IsPresent()) EbmlWriteUIntElement(out, element.id, element.value);
}

void WriteValue(EbmlWriteBuffer& out, const EbmlStringElement& element) {
    if (element.IsPresent()) EbmlWriteBinaryElement(out, element.id, AsBytes(element.value));
}

void WriteValue(EbmlWriteBuffer& out, const EbmlBinaryElement& element) {
    EbmlWriteBinary(out, element);
}

// Each field is written behind its earlier occurrences, so that it reads back as the last; unknown children follow.
template <class... Leaves>
void WriteChildren(EbmlWriteBuffer& out, const OtherChildren& others, const Leaves&... fields) {
    const auto writeOthers = [&](auto wanted) {
        for (const EbmlBinaryElement& other : others) {
            if (wanted(other.id)) EbmlWriteBinaryElement(out, other.id, other.value);
        }
    };
    [[maybe_unused]] const auto writeField = [&](const auto& field) {
        writeOthers([&](uint32_t id) { return id == field.id; });
        WriteValue(out, field);
    };
    (writeField(fields), ...);
    // Without any fields the fold over && is true, so every child in `others` is written.
    writeOthers([&]([[maybe_unused]] uint32_t id) { return (... && (id != fields.id)); });
}

void WriteTargets(EbmlWriteBuffer& out, const MkvTargets& targets) {
    EbmlWriteBuffer data;
    WriteChildren(data, targets.others, targets.typeValue, targets.type, targets.trackUid, targets.editionUid,
                  targets.chapterUid, targets.attachmentUid);
    EbmlWriteBinaryElement(out, MkvTargets::kId, data.Data());
}

// Rebuilds the nesting in one pass. For levels 1, 1, 0 the first two tags gather in levels[1]; the
// third takes them into its own data, the resize drops levels[1], and the finished parent goes to
// levels[0].
void WriteSimpleTags(EbmlWriteBuffer& out, const std::vector<MkvSimpleTag>& simpleTags) {
    std::vector<EbmlWriteBuffer> levels(1);  // the finished elements of each level that still wait for their parent
    for (const MkvSimpleTag& tag : simpleTags) {
        // A copy, so that writing the default out does not change the record.
        EbmlUIntElement isDefault = tag.isDefault;
        if (!isDefault.IsPresent()) EbmlSetUInt(isDefault, 1);

        EbmlWriteBuffer data;
        WriteChildren(data, tag.others, tag.name, tag.string, tag.binary, tag.language, isDefault);
        if (levels.size() > tag.level + 1) data.Append(levels[tag.level + 1].Data());
        levels.resize(tag.level + 1);
        EbmlWriteBinaryElement(levels.back(), MkvSimpleTag::kId, data.Data());
    }
    out.Append(levels.front().Data());
}

// Goes through all lists without stopping early, because a later match replaces an earlier one.
// The result points into the list and is valid only until the vectors there change.
template <class List>
auto* LastGlobalSimpleTag(List& list, std::string_view name, uint32_t targetTypeValue) {
    // The operand of decltype is never evaluated, so an empty list does no harm here. It yields a
    // pointer to const exactly when the list is const.
    decltype(list.data()->tags.data()->simpleTags.data()) last = nullptr;
    for (auto& tags : list) {
        for (auto& tag : tags.tags) {
            if (!tag.IsGlobal(targetTypeValue)) continue;
            for (auto& simpleTag : tag.simpleTags) {
                if (simpleTag.IsTopLevel(name)) last = &simpleTag;
            }
        }
    }
    return last;
}

}  // namespace

bool MkvSimpleTag::Parse(EbmlReader& reader, std::vector<MkvSimpleTag>& owner) {
    ChildWalk walk(*this, reader);
    for (EbmlElementHead child; walk.Next(child);) {
        const bool read = child.id == kId ? ReadSimpleTag(child, reader, level + 1, owner)
                                          : KeepChild(child, reader, others, name, language, isDefault, string, binary);
        if (!read) return false;
    }
    return true;
}

void MkvSimpleTag::SetText(std::string_view text) {
    EbmlSetString(string, text);
    if (string.IsPresent()) binary = EbmlBinaryElement(binary.id);  // the format allows only one of the two
    // Earlier occurrences kept in `others` would be written back next to the new text.
    std::erase_if(others,
                  [&](const EbmlBinaryElement& other) { return other.id == string.id || other.id == binary.id; });
}

bool MkvTargets::Parse(EbmlReader& reader) {
    ChildWalk walk(*this, reader);
    for (EbmlElementHead child; walk.Next(child);) {
        if (!KeepChild(child, reader, others, typeValue, type, trackUid, editionUid, chapterUid, attachmentUid)) {
            return false;
        }
    }
    return true;
}

bool MatroskaTargetsHaveNoUid(const MkvTargets& targets) {
    return !targets.trackUid.IsPresent() && !targets.editionUid.IsPresent() && !targets.chapterUid.IsPresent() &&
           !targets.attachmentUid.IsPresent();
}

bool MkvTag::Parse(EbmlReader& reader) {
    const auto read = [&](const EbmlElementHead& child) {
        switch (child.id) {
            case MkvTargets::kId: return ReadField(targets, child, reader);
            case MkvSimpleTag::kId: return ReadSimpleTag(child, reader, 0, simpleTags);
            default: return KeepChild(child, reader, others);
        }
    };
    ChildWalk walk(*this, reader);
    for (EbmlElementHead child; walk.Next(child);) {
        if (!read(child)) return false;
    }
    return true;
}

bool MkvTags::Parse(EbmlReader& reader) {
    ChildWalk walk(*this, reader);
    for (EbmlElementHead child; walk.Next(child);) {
        // Only these two have a place in MkvTags. KeepChild gets no fields here, so it puts all
        // other children except Void into `others`.
        const bool known = child.id == MkvTag::kId || child.id == EbmlCrc32Element::kId;
        if (!(known ? ReadChild(child, reader, crc32, tags) : KeepChild(child, reader, others))) return false;
    }
    return true;
}

// Each Tag is built in a buffer of its own, as its size has to stand in front of its data. Targets
// come first, even when they are empty, then the SimpleTags and the unknown children, so the order
// within a Tag can differ from the file that was read.
EbmlWriteBuffer MkvTags::Serialize() const {
    EbmlWriteBuffer out;
    for (const MkvTag& tag : tags) {
        EbmlWriteBuffer data;
        WriteTargets(data, tag.targets);
        WriteSimpleTags(data, tag.simpleTags);
        WriteChildren(data, tag.others);
        EbmlWriteBinaryElement(out, MkvTag::kId, data.Data());
    }
    WriteChildren(out, others);
    return out;
}

const MkvSimpleTag* FindGlobalSimpleTag(const std::vector<MkvTags>& list, std::string_view name,
                                        uint32_t targetTypeValue) {
    return LastGlobalSimpleTag(list, name, targetTypeValue);
}

MkvSimpleTag* FindGlobalSimpleTag(std::vector<MkvTags>& list, std::string_view name, uint32_t targetTypeValue) {
    return LastGlobalSimpleTag(list, name, targetTypeValue);
}

}  // namespace KvMetaData::Matroska
